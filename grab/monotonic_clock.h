// The clock of the frames' timestamps: the system's monotonic clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace tarvex::grab {

inline uint64_t monotonicNs() {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

}  // namespace tarvex::grab
