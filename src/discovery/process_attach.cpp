// The library's start, when it is attached to a process, in this order: the
// system services ready, the drivers loaded and started, the cameras counted
// (which also chooses the naming scheme). On Windows the system's loader calls
// DllMain; on Linux the library's one load-time constructor plays that part.
#include "discovery/camera_detection.h"
#include "platform/start_up.h"

namespace {

void attachToProcess() {
    tarvex::platform::startSystem();
    tarvex::platform::startDrivers();
    tarvex::detectCameras();
}

}  // namespace

#if defined(_WIN32)

#include "transport/driver_call.h"

// On Windows also the events on which threads wait for their device-control
// calls: one per thread, closed when the thread ends.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            tarvex::attachCallEvents();
            attachToProcess();
            break;
        case DLL_THREAD_DETACH:
            tarvex::releaseThreadCallEvent();
            break;
        case DLL_PROCESS_DETACH:
            tarvex::detachCallEvents();
            break;
        default:
            break;
    }
    return TRUE;
}

#else

#include "platform/linux/test_switches.h"

namespace {

__attribute__((constructor)) void onLibraryLoad() {
    attachToProcess();
}

}  // namespace

extern "C" void tarvex_system_redetect(void) {
    tarvex::detectCameras();
}

#endif
