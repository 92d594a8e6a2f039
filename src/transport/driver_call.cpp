#include "transport/driver_call.h"

namespace tarvex {

#if defined(_WIN32)

namespace {

// The thread-local slot that holds each thread's call event.
DWORD eventSlot = TLS_OUT_OF_INDEXES;

// The calling thread's event, made at its first call and kept for the next
// ones, so that the per-frame path makes none. Null when it cannot be kept.
HANDLE keptCallEvent() {
    if (eventSlot == TLS_OUT_OF_INDEXES) return nullptr;
    auto event = static_cast<HANDLE>(TlsGetValue(eventSlot));
    if (event != nullptr) return event;
    event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (event != nullptr && !TlsSetValue(eventSlot, event)) {
        CloseHandle(event);
        event = nullptr;
    }
    return event;
}

}  // namespace

void attachCallEvents() {
    eventSlot = TlsAlloc();
}

void releaseThreadCallEvent() {
    if (eventSlot == TLS_OUT_OF_INDEXES) return;
    auto event = static_cast<HANDLE>(TlsGetValue(eventSlot));
    if (event == nullptr) return;
    CloseHandle(event);
    TlsSetValue(eventSlot, nullptr);
}

void detachCallEvents() {
    releaseThreadCallEvent();
    if (eventSlot != TLS_OUT_OF_INDEXES) TlsFree(eventSlot);
    eventSlot = TLS_OUT_OF_INDEXES;
}

// The driver may hold any request (pend it) and complete it later. The handle
// is opened for overlapped I/O, so each call carries an OVERLAPPED with an
// event of its own and waits for that request's completion: the call returns
// exactly when its own request has completed, with its own byte count and
// status, whatever other threads do on the same handle meanwhile. A request
// the driver completes at once returns at once, as before.
bool callDriver(HANDLE device, DWORD code, const void* input, DWORD inputSize, void* output, DWORD outputSize,
                DWORD* bytesReturned) {
    HANDLE kept = keptCallEvent();
    HANDLE event = kept != nullptr ? kept : CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) return false;  // nothing sent; the last error says why
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    BOOL done = DeviceIoControl(device, code, const_cast<void*>(input), inputSize, output, outputSize,
                                bytesReturned, &overlapped);
    if (!done && GetLastError() == ERROR_IO_PENDING) {
        done = GetOverlappedResult(device, &overlapped, bytesReturned, TRUE);
    }
    if (event != kept) {
        DWORD error = GetLastError();
        CloseHandle(event);
        SetLastError(error);
    }
    return done != FALSE;
}

#else

// Linux's device namespace answers every call before it returns: there is no
// pending request, and no OVERLAPPED.
bool callDriver(HANDLE device, DWORD code, const void* input, DWORD inputSize, void* output, DWORD outputSize,
                DWORD* bytesReturned) {
    return DeviceIoControl(device, code, const_cast<void*>(input), inputSize, output, outputSize,
                           bytesReturned, nullptr) != FALSE;
}

#endif

bool callDriverForStatus(HANDLE device, DWORD code, const void* input, DWORD inputSize) {
    int32_t status = 0;
    DWORD bytes = 0;
    bool succeeded = callDriver(device, code, input, inputSize, &status, sizeof status, &bytes);
    return succeeded && status >= 0;
}

bool callDriverWithValue(HANDLE device, DWORD code, uint32_t value) {
    return callDriverForStatus(device, code, &value, sizeof value);
}

bool callDriverExact(HANDLE device, DWORD code, const void* input, DWORD inputSize, void* output,
                     DWORD outputSize) {
    DWORD bytes = 0;
    return callDriver(device, code, input, inputSize, output, outputSize, &bytes) && bytes == outputSize;
}

}  // namespace tarvex
