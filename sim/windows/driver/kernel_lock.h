// The driver's lock, for std::lock_guard. The system's device host hands a
// driver one request at a time, but the timer thread of held requests and the
// unload routine run beside it.
//
// Ownership is one interlocked word; a thread that finds it taken sleeps on
// an event that the owner sets when it lets go, and looks again at least
// every millisecond. The event only shortens the sleep, so a wake-up that the
// system loses costs a millisecond, never a deadlock. (Under Wine a kernel
// mutex that two threads wait for can lose its wake-up: the unload routine
// and the timer thread were seen waiting for it with nobody holding it.)
// Not recursive: no path takes it twice.
#pragma once

#include "kernel.h"

namespace tarvex::kernel {

class KernelLock {
public:
    KernelLock() { KeInitializeEvent(&released_, SynchronizationEvent, FALSE); }
    KernelLock(const KernelLock&) = delete;
    KernelLock& operator=(const KernelLock&) = delete;

    void lock() {
        if (InterlockedCompareExchange(&owned_, 1, 0) == 0) return;
        InterlockedIncrement(&waiting_);
        while (InterlockedCompareExchange(&owned_, 1, 0) != 0) {
            LARGE_INTEGER oneMillisecond;
            oneMillisecond.QuadPart = -10000;  // relative, in 100 ns units
            KeWaitForSingleObject(&released_, Executive, KernelMode, FALSE, &oneMillisecond);
        }
        InterlockedDecrement(&waiting_);
    }

    void unlock() {
        InterlockedExchange(&owned_, 0);
        if (InterlockedCompareExchange(&waiting_, 0, 0) != 0) KeSetEvent(&released_, IO_NO_INCREMENT, FALSE);
    }

private:
    volatile LONG owned_ = 0;
    volatile LONG waiting_ = 0;
    KEVENT released_;
};

}  // namespace tarvex::kernel
