// The requests the driver holds (pends): device-control calls that the
// camera core cannot answer yet - a paced frame still on its way over the
// link, a snapshot frame waiting for its trigger, a call a HOLD fault holds.
//
// The system's device host hands the driver one request at a time, so a
// dispatch routine never waits: it marks such a request pending and returns.
// The core is asked again
//  - after every other entry into it, which may have ended the wait (a
//    trigger, a stop, an unplug), and
//  - on the driver's timer thread, at the camera time the core named;
// and the request is completed as soon as the core answers it. A request
// whose caller cancels it (or whose thread ends), whose handle is closed, or
// that is still held when the driver unloads ends as cancelled (error 995).
// Every held request ends in exactly one of these ways: none is lost.
#pragma once

#include <cstdint>

#include "device_call.h"
#include "irp_buffers.h"
#include "kernel.h"
#include "kernel_lock.h"

namespace tarvex::kernel {

class WindowsHost;

class HeldRequests {
public:
    // `coreLock` is the lock every entry into the core is made under.
    HeldRequests(KernelLock& coreLock, WindowsHost& host);
    ~HeldRequests();
    HeldRequests(const HeldRequests&) = delete;
    HeldRequests& operator=(const HeldRequests&) = delete;

    // Starts the timer thread (at load) and ends it (at unload, without the
    // core lock held; the requests still held stay held).
    NTSTATUS start();
    void stop();

    // The rest with the core lock held.

    // Makes the call of `irp` on camera `camera` and completes the request,
    // or holds it when the core cannot answer yet. Returns what the dispatch
    // routine returns.
    NTSTATUS call(PIRP irp, int32_t camera, void* handleContext, const ControlRequest& request);
    // Asks the core again for every held request: after an entry into the
    // core that was not a camera call (a control request, an open).
    void retryAll();
    // Ends the requests held on `file` as cancelled: its handle is closed.
    void cancelFile(PFILE_OBJECT file);
    // Ends every held request as cancelled: the driver unloads.
    void cancelAll();

private:
    struct Held;

    static void NTAPI cancelRoutine(PDEVICE_OBJECT device, PIRP irp);
    static void NTAPI timerThread(PVOID context);
    void runTimer();

    void retry(uint64_t dueByUs);
    bool keepCancellable(Held* held);
    void complete(Held* held);
    void abandon(Held* held);
    void wakeTimerFor(uint64_t retryAtUs);
    Held* take();
    void recycle(Held* held);

    KernelLock& coreLock_;
    WindowsHost& host_;
    LIST_ENTRY held_;        // in arrival order
    Held* spare_ = nullptr;  // records kept for reuse
    KEVENT wake_;
    HANDLE thread_ = nullptr;
    bool stopping_ = false;
    // When the timer thread will next look, in camera time (0 while it looks,
    // UINT64_MAX when nothing is held).
    uint64_t timerWakesAtUs_ = UINT64_MAX;
};

}  // namespace tarvex::kernel
