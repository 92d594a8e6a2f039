// A fuzzer's input read as a stream of choices: bytes, small numbers and
// picks from lists. Past its end every read gives 0, so that any input, the
// empty one too, makes a complete run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace tarvex_fuzz {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool done() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(byte() | byte() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
    uint32_t below(uint32_t bound) { return bound == 0 ? 0 : byte() % bound; }
    bool chance(uint32_t outOf) { return below(outOf) == 0; }
    template <typename T>
    T pick(std::initializer_list<T> values) {
        return values.begin()[below(static_cast<uint32_t>(values.size()))];
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace tarvex_fuzz
