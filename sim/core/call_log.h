// The calls a camera saw, as tarvex_sim_call records, in a ring of
// TARVEX_SIM_LOG_CAPACITY entries. The ring is made of blocks that are
// allocated when the log first reaches them, so that a camera costs log
// memory only for the calls it logged: a camera that was only counted and
// listed holds one block. Once every block exists, logging a call never
// allocates; a paused log never allocates.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "tarvex_sim.h"

namespace tarvex::sim {

class CallLog {
public:
    static constexpr uint32_t CAPACITY = TARVEX_SIM_LOG_CAPACITY;
    static constexpr uint32_t BLOCK_CALLS = 256;

    bool paused() const { return paused_; }
    void setPaused(bool paused) { paused_ = paused; }

    // The slot for the next call (its fields zeroed); counts it.
    tarvex_sim_call& append();

    // Calls logged since the last clear, dropped ones included.
    uint64_t count() const { return count_; }
    // Copies from `first` on; returns how many were copied.
    uint32_t read(uint64_t first, tarvex_sim_call* out, uint32_t max) const;
    void clear() { count_ = 0; }

private:
    using Block = std::array<tarvex_sim_call, BLOCK_CALLS>;
    static_assert(CAPACITY % BLOCK_CALLS == 0);

    const tarvex_sim_call& at(uint64_t index) const {
        uint64_t slot = index % CAPACITY;
        return (*blocks_[slot / BLOCK_CALLS])[slot % BLOCK_CALLS];
    }

    std::array<std::unique_ptr<Block>, CAPACITY / BLOCK_CALLS> blocks_;
    uint64_t count_ = 0;
    bool paused_ = false;
};

}  // namespace tarvex::sim
