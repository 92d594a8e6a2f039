/*
 * Stores each call at slot count % CAPACITY, so once more than CAPACITY calls are logged, each
 * append overwrites the oldest call; read never starts before the oldest call still held.
 */
#include "call_log.h"

#include <cstring>

namespace tarvex::sim {

tarvex_sim_call& CallLog::append() {
    uint64_t slot = count_ % CAPACITY;
    std::unique_ptr<Block>& block = blocks_[slot / BLOCK_CALLS];
    // Left uninitialised: each slot is zeroed when it is taken.
    if (block == nullptr) block.reset(new Block);
    tarvex_sim_call& call = (*block)[slot % BLOCK_CALLS];
    std::memset(&call, 0, sizeof call);
    ++count_;
    return call;
}

uint32_t CallLog::read(uint64_t first, tarvex_sim_call* out, uint32_t max) const {
    // Indices below count - CAPACITY have been overwritten by later calls, so a `first` below that
    // is moved up to it.
    uint64_t oldest = count_ > CAPACITY ? count_ - CAPACITY : 0;
    if (first < oldest) first = oldest;
    uint32_t copied = 0;
    for (uint64_t i = first; i < count_ && copied < max; ++i) out[copied++] = at(i);
    return copied;
}

}  // namespace tarvex::sim
