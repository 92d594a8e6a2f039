// What the sequence fuzzers do when a check fails, and the test of a result
// against the set a function's documentation lists. A failed check aborts,
// so that libFuzzer keeps the input that made it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace tarvex_fuzz {

[[noreturn]] inline void fail(const char* what, int32_t result) {
    std::fprintf(stderr, "fuzzer check failed: %s (result %d)\n", what, static_cast<int>(result));
    std::abort();
}

inline void require(bool condition, const char* what, int32_t result = 0) {
    if (!condition) fail(what, result);
}

inline bool oneOf(int32_t result, std::initializer_list<int32_t> documented) {
    for (int32_t value : documented)
        if (result == value) return true;
    return false;
}

}  // namespace tarvex_fuzz
