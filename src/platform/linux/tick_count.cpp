// GetTickCount over the installed tick source: the real monotonic clock, or
// the clock of a driver that simulates time (tarvex_device_set_tick_source).
#include <ctime>
#include <mutex>

#include "platform/win32.h"
#include "tarvex_device.h"

namespace {

struct TickSource {
    tarvex_device_tick_source read = nullptr;
    void* context = nullptr;
};

// Constant-initialised: valid before any initialiser of the library runs.
constinit std::mutex sourceLock;
constinit TickSource installed;

uint64_t realTickMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace

extern "C" void tarvex_device_set_tick_source(tarvex_device_tick_source source, void* context) {
    std::lock_guard guard(sourceLock);
    installed = TickSource{source, source != nullptr ? context : nullptr};
}

// The source runs outside the lock: it may take its driver's own locks.
extern "C" DWORD GetTickCount() {
    TickSource source;
    {
        std::lock_guard guard(sourceLock);
        source = installed;
    }
    uint64_t milliseconds = source.read != nullptr ? source.read(source.context) : realTickMilliseconds();
    return static_cast<DWORD>(milliseconds);
}
