#include "held_requests.h"

#include <cstring>
#include <mutex>
#include <new>

#include "core_bridge.h"
#include "system_errors.h"
#include "windows_host.h"

namespace tarvex::kernel {

// One held request: the IRP, the core's call, and a copy of the call's input
// (the input of a buffered request shares its buffer with the output).
struct HeldRequests::Held {
    LIST_ENTRY entry;
    HeldRequests* owner;
    PIRP irp;
    PFILE_OBJECT file;
    int32_t camera;
    void* handleContext;
    sim::DeviceCall call;
    uint64_t retryAtUs;
    uint8_t input[64];
    void* pooledInput;
    Held* nextSpare;
};

namespace {

// The longest the timer thread sleeps.
constexpr uint64_t IDLE_LOOK_US = 100'000;

// A wait of the timer thread, relative, in the kernel's 100 ns units.
LARGE_INTEGER relativeTimeout(uint64_t us) {
    LARGE_INTEGER timeout;
    timeout.QuadPart = -static_cast<LONGLONG>(us * 10u);
    return timeout;
}

}  // namespace

HeldRequests::HeldRequests(KernelLock& coreLock, WindowsHost& host) : coreLock_(coreLock), host_(host) {
    InitializeListHead(&held_);
    KeInitializeEvent(&wake_, SynchronizationEvent, FALSE);
}

HeldRequests::~HeldRequests() {
    while (spare_ != nullptr) {
        Held* next = spare_->nextSpare;
        delete spare_;
        spare_ = next;
    }
}

NTSTATUS HeldRequests::start() {
    NTSTATUS status =
        PsCreateSystemThread(&thread_, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, timerThread, this);
    if (!NT_SUCCESS(status)) thread_ = nullptr;
    return status;
}

void HeldRequests::stop() {
    if (thread_ == nullptr) return;
    {
        std::lock_guard<KernelLock> guard(coreLock_);
        stopping_ = true;
        KeSetEvent(&wake_, IO_NO_INCREMENT, FALSE);
    }
    ZwWaitForSingleObject(thread_, FALSE, nullptr);
    ZwClose(thread_);
    thread_ = nullptr;
}

NTSTATUS HeldRequests::call(PIRP irp, int32_t camera, void* handleContext, const ControlRequest& request) {
    sim::DeviceCall call;
    call.code = request.code();
    call.in = static_cast<const uint8_t*>(request.in());
    call.inSize = request.inSize();
    call.out = static_cast<uint8_t*>(request.out());
    call.outSize = request.outSize();
    sim::CallOutcome outcome = callCamera(camera, handleContext, call);
    // This call may have ended another one's wait (a trigger, a stop, an unplug).
    retry(UINT64_MAX);
    if (outcome.finished()) return completeRequest(irp, call.error, call.bytesReturned);

    Held* held = take();
    void* pooledInput = nullptr;
    if (held != nullptr && call.inSize > sizeof held->input) {
        pooledInput = ExAllocatePoolWithTag(NonPagedPool, call.inSize, TARVEX_POOL_TAG);
        if (pooledInput == nullptr) {
            recycle(held);
            held = nullptr;
        }
    }
    if (held == nullptr) {
        abandonCameraCall(camera, call, sim::ERROR_NOT_ENOUGH_MEMORY);
        return completeRequest(irp, sim::ERROR_NOT_ENOUGH_MEMORY, 0);
    }
    held->owner = this;
    held->irp = irp;
    held->file = IoGetCurrentIrpStackLocation(irp)->FileObject;
    held->camera = camera;
    held->handleContext = handleContext;
    held->call = call;
    held->retryAtUs = outcome.retryAtUs;
    held->pooledInput = pooledInput;
    uint8_t* input = pooledInput != nullptr ? static_cast<uint8_t*>(pooledInput) : held->input;
    if (call.inSize != 0) std::memcpy(input, call.in, call.inSize);
    held->call.in = input;

    irp->Tail.Overlay.DriverContext[0] = held;
    IoMarkIrpPending(irp);
    InsertTailList(&held_, &held->entry);
    if (!keepCancellable(held)) {
        RemoveEntryList(&held->entry);
        abandon(held);
        return STATUS_PENDING;
    }
    wakeTimerFor(held->retryAtUs);
    return STATUS_PENDING;
}

void HeldRequests::retryAll() {
    retry(UINT64_MAX);
}

// Asks the core again for each held request due by `dueByUs`. A request is
// taken out of reach of its cancel routine while the core works on it; one
// whose cancel routine is already running is left to it.
void HeldRequests::retry(uint64_t dueByUs) {
    LIST_ENTRY* next = nullptr;
    for (LIST_ENTRY* entry = held_.Flink; entry != &held_; entry = next) {
        next = entry->Flink;
        Held* held = CONTAINING_RECORD(entry, Held, entry);
        if (held->retryAtUs > dueByUs) continue;
        if (IoSetCancelRoutine(held->irp, nullptr) == nullptr) continue;
        sim::CallOutcome outcome = callCamera(held->camera, held->handleContext, held->call);
        if (outcome.finished()) {
            RemoveEntryList(entry);
            complete(held);
            continue;
        }
        held->retryAtUs = outcome.retryAtUs;
        if (!keepCancellable(held)) {
            RemoveEntryList(entry);
            abandon(held);
            continue;
        }
        wakeTimerFor(held->retryAtUs);
    }
}

void HeldRequests::cancelFile(PFILE_OBJECT file) {
    LIST_ENTRY* next = nullptr;
    for (LIST_ENTRY* entry = held_.Flink; entry != &held_; entry = next) {
        next = entry->Flink;
        Held* held = CONTAINING_RECORD(entry, Held, entry);
        if (held->file != file || IoSetCancelRoutine(held->irp, nullptr) == nullptr) continue;
        RemoveEntryList(entry);
        abandon(held);
    }
}

void HeldRequests::cancelAll() {
    LIST_ENTRY* next = nullptr;
    for (LIST_ENTRY* entry = held_.Flink; entry != &held_; entry = next) {
        next = entry->Flink;
        Held* held = CONTAINING_RECORD(entry, Held, entry);
        if (IoSetCancelRoutine(held->irp, nullptr) == nullptr) continue;
        RemoveEntryList(entry);
        abandon(held);
    }
}

// Makes a held request cancellable again. False when it was cancelled while
// it was out of reach: then it is the caller's to end.
bool HeldRequests::keepCancellable(Held* held) {
    IoSetCancelRoutine(held->irp, cancelRoutine);
    return !(held->irp->Cancel && IoSetCancelRoutine(held->irp, nullptr) != nullptr);
}

// The system cancels a held request (its caller asked, or the caller's
// thread ended). Called with the system's cancel lock, which is let go
// first: the request is ended under the core lock.
void NTAPI HeldRequests::cancelRoutine(PDEVICE_OBJECT, PIRP irp) {
    IoReleaseCancelSpinLock(irp->CancelIrql);
    auto* held = static_cast<Held*>(irp->Tail.Overlay.DriverContext[0]);
    HeldRequests* self = held->owner;
    std::lock_guard<KernelLock> guard(self->coreLock_);
    RemoveEntryList(&held->entry);
    self->abandon(held);
}

void HeldRequests::complete(Held* held) {
    held->irp->Tail.Overlay.DriverContext[0] = nullptr;
    completeRequest(held->irp, held->call.error, held->call.bytesReturned);
    recycle(held);
}

void HeldRequests::abandon(Held* held) {
    abandonCameraCall(held->camera, held->call, sim::ERROR_OPERATION_ABORTED);
    complete(held);
}

void HeldRequests::wakeTimerFor(uint64_t retryAtUs) {
    if (retryAtUs >= timerWakesAtUs_) return;
    timerWakesAtUs_ = retryAtUs;
    KeSetEvent(&wake_, IO_NO_INCREMENT, FALSE);
}

void NTAPI HeldRequests::timerThread(PVOID context) {
    static_cast<HeldRequests*>(context)->runTimer();
    PsTerminateSystemThread(STATUS_SUCCESS);
}

// Sleeps until the earliest time the core named, or until a request held
// meanwhile needs an earlier look. With nothing held it still looks now and
// then, so that a wake-up the system might lose cannot strand a request.
void HeldRequests::runTimer() {
    for (;;) {
        uint64_t waitUs = IDLE_LOOK_US;
        {
            std::lock_guard<KernelLock> guard(coreLock_);
            if (stopping_) return;
            timerWakesAtUs_ = 0;
            uint64_t now = host_.realTimeUs();
            retry(now);
            uint64_t earliest = UINT64_MAX;
            for (LIST_ENTRY* entry = held_.Flink; entry != &held_; entry = entry->Flink) {
                uint64_t at = CONTAINING_RECORD(entry, Held, entry)->retryAtUs;
                if (at < earliest) earliest = at;
            }
            timerWakesAtUs_ = earliest;
            now = host_.realTimeUs();
            if (earliest <= now) continue;
            if (earliest - now < waitUs) waitUs = earliest - now;
        }
        LARGE_INTEGER timeout = relativeTimeout(waitUs);
        KeWaitForSingleObject(&wake_, Executive, KernelMode, FALSE, &timeout);
    }
}

HeldRequests::Held* HeldRequests::take() {
    if (spare_ == nullptr) return new (std::nothrow) Held{};
    Held* held = spare_;
    spare_ = held->nextSpare;
    return held;
}

void HeldRequests::recycle(Held* held) {
    if (held->pooledInput != nullptr) ExFreePoolWithTag(held->pooledInput, TARVEX_POOL_TAG);
    held->pooledInput = nullptr;
    held->nextSpare = spare_;
    spare_ = held;
}

}  // namespace tarvex::kernel
