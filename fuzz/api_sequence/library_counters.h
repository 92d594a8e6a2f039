// What the API fuzzer reads of the Linux system stand-in and what it switches
// there: the live counts it checks after every call, planned allocation
// failures, and the naming scheme. The only place that reaches them, so that
// when those switches move this file is all that changes.
#pragma once

#include <cstdint>

#include "platform/linux/test_switches.h"
#include "tarvex_device.h"

namespace tarvex_fuzz {

struct LibraryCounters {
    uint32_t globalBlocks = 0;      // camera records
    uint32_t heapBlocks = 0;        // per-call allocations
    uint32_t outstandingLocks = 0;  // record locks taken and not released
    uint32_t driverHandles = 0;     // handles open on devices
};

inline LibraryCounters readLibraryCounters() {
    return {tarvex_system_live_blocks(TARVEX_ALLOC_GLOBAL), tarvex_system_live_blocks(TARVEX_ALLOC_HEAP),
            tarvex_system_live_blocks(TARVEX_ALLOC_LOCK), tarvex_device_open_handles()};
}

// Kinds: 0 the camera record, 1 per-call heap blocks, 2 locking a record.
constexpr int kAllocationKinds = 3;
inline void planAllocationFailure(int kind, uint32_t nth, uint32_t count) {
    static const int kinds[kAllocationKinds] = {TARVEX_ALLOC_GLOBAL, TARVEX_ALLOC_HEAP, TARVEX_ALLOC_LOCK};
    tarvex_system_fail_allocation(kinds[kind % kAllocationKinds], nth, count);
}

inline void cancelAllocationFailures() {
    for (int kind : {TARVEX_ALLOC_GLOBAL, TARVEX_ALLOC_HEAP, TARVEX_ALLOC_LOCK})
        tarvex_system_fail_allocation(kind, 0, 0);
}

// Numbered device names (as on Windows NT 4.0) or device-interface
// enumeration; the library detects its cameras again.
inline void useNumberedNames(bool numbered) {
    static const uint32_t current = tarvex_system_version();
    tarvex_system_set_version(numbered ? 0x05650004u : current);
    tarvex_system_redetect();
}

}  // namespace tarvex_fuzz
