// Device-control calls and the two ways the library judges them.
#pragma once

#include <cstdint>

#include "platform/win32.h"

namespace tarvex {

// One device-control call, made on the caller's thread; it returns when the
// driver has completed the request, also one the driver held for a while.
// Returns whether it succeeded; the byte count the driver reported goes to
// *bytesReturned.
bool callDriver(HANDLE device, DWORD code, const void* input, DWORD inputSize, void* output, DWORD outputSize,
                DWORD* bytesReturned);

// A call with a 4-byte signed status as output: succeeds when the call
// succeeded and the status is not negative (the byte count is ignored).
bool callDriverForStatus(HANDLE device, DWORD code, const void* input, DWORD inputSize);

// The same with a 32-bit value as input.
bool callDriverWithValue(HANDLE device, DWORD code, uint32_t value);

// A call that must return exactly `outputSize` bytes.
bool callDriverExact(HANDLE device, DWORD code, const void* input, DWORD inputSize, void* output,
                     DWORD outputSize);

#if defined(_WIN32)
// Each thread waits for its requests on an event of its own, kept in a
// thread-local slot: made when the library is attached to a process, the
// thread's event closed when the thread ends, the slot freed when the
// library is detached.
void attachCallEvents();
void releaseThreadCallEvent();
void detachCallEvents();
#endif

}  // namespace tarvex
