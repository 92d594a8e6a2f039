// The simulated camera's entry as a driver module: the library calls it once
// when it starts, before it counts the cameras, and the cameras that the
// TARVEX_SIM environment variable describes are attached here so that the
// count finds them. They run paced, as a real camera would, unless their
// description says paced=0.
#include <cstdio>
#include <cstdlib>

#include "sim_runtime.h"
#include "tarvex_device.h"

extern "C" TARVEX_DRIVER_EXPORT uint32_t tarvex_driver_entry(uint32_t interfaceVersion) {
    if (interfaceVersion < TARVEX_DEVICE_INTERFACE_VERSION) return TARVEX_DEVICE_ERROR_NOT_SUPPORTED;
    if (!tarvex::sim::simRuntime().enterOnce()) return 0;
    const char* list = std::getenv("TARVEX_SIM");
    if (list == nullptr || list[0] == 0) return 0;
    int32_t attached = tarvex::sim::attachCameraList(list, true);
    if (attached < 0) {
        std::fprintf(stderr, "TARVEX_SIM=\"%s\": no simulated camera attached (error %d)\n", list,
                     static_cast<int>(attached));
    }
    return 0;
}
