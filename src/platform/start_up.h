// The system services the library runs on, brought up in the order its
// start needs them: the system itself, then its drivers. The cameras are
// counted after both (discovery/process_attach.cpp).
#pragma once

namespace tarvex::platform {

#if defined(_WIN32)
// Windows is up, and its kernel drivers run, before any program starts; a
// DLL's process attach (under the loader lock) must not load anything anyway.
inline void startSystem() {}
inline void startDrivers() {}
#else
// The Linux stand-in takes its settings from the environment.
void startSystem();
// Loads and enters the driver modules (the stand-in for installed kernel
// drivers): the drivers folder beside the library, then TARVEX_DRIVERS.
void startDrivers();
#endif

}  // namespace tarvex::platform
