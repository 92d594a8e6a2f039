// The start of the Linux stand-in: what it reads from the environment. Its
// state needs nothing else: it is constant-initialised or created on first
// use and never destroyed, so that drivers may still call in from exit-time
// code.
#include "platform/linux/system_version.h"
#include "platform/start_up.h"

namespace tarvex::platform {

void startSystem() {
    readSystemVersionSetting();
}

}  // namespace tarvex::platform
