// Switches of the Linux stand-in for the project's own tests: they reach the
// paths a real system takes only rarely (an old system version, a missing
// "setupapi.dll", failing allocations) and count what the memory services
// hold. Not installed and not exported: the unit tests link the library's
// objects and call them directly.
#pragma once

#include <cstdint>

// What LoadLibraryA("setupapi.dll") finds.
#define TARVEX_SETUPAPI_PRESENT 0
#define TARVEX_SETUPAPI_MISSING 1
#define TARVEX_SETUPAPI_NO_ENUM 2    // lacks SetupDiEnumDeviceInterfaces
#define TARVEX_SETUPAPI_NO_DETAIL 3  // lacks SetupDiGetDeviceInterfaceDetailA

// Kinds of allocation for tarvex_system_fail_allocation and tarvex_system_live_blocks.
#define TARVEX_ALLOC_GLOBAL 0  // GlobalAlloc: the camera record
#define TARVEX_ALLOC_HEAP 1    // heap: I2C frames, interface detail records
#define TARVEX_ALLOC_LOCK 2    // GlobalLock of a freshly allocated block

extern "C" {

// The value the system reports from GetVersion. The library reads the version
// when it starts (TARVEX_SYSTEM_VERSION sets it then); tests that change it
// call tarvex_system_redetect afterwards.
void tarvex_system_set_version(uint32_t version);
uint32_t tarvex_system_version(void);

// Runs the library's start-up camera detection again (naming scheme included).
void tarvex_system_redetect(void);

// One of TARVEX_SETUPAPI_*.
void tarvex_system_set_setupapi(int state);

// Makes allocations fail: the `nth` next one (1 = the very next) of `kind`,
// and the `count` after it (count 1 = only that one); nth 0 cancels.
void tarvex_system_fail_allocation(int kind, uint32_t nth, uint32_t count);

// Number of movable memory blocks and heap blocks currently allocated, or
// (TARVEX_ALLOC_LOCK) of locks taken and not released.
uint32_t tarvex_system_live_blocks(int kind);

}  // extern "C"
