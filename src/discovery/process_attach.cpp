// The library's entry notification: the naming scheme is chosen and the
// cameras are counted once, when the library is attached to a process.
#include "discovery/camera_detection.h"

#if defined(_WIN32)

#include "transport/driver_call.h"

// On Windows also the events on which threads wait for their device-control
// calls: one per thread, closed when the thread ends.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            tarvex::attachCallEvents();
            tarvex::detectCameras();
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

#include "tarvex_device.h"

namespace {

// Runs when the shared library is loaded, after the simulated cameras that
// the environment asks for have been attached.
__attribute__((constructor(200))) void onProcessAttach() {
    tarvex::detectCameras();
}

}  // namespace

extern "C" TARVEX_DEVICE_API void tarvex_system_redetect(void) {
    tarvex::detectCameras();
}

#endif
