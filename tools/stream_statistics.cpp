/*
 * Adds up each frame as it is taken, and replaces the transfer and failure counts with the
 * grabber's totals once it has stopped.
 */
#include "stream_statistics.h"

#include "tarvex.hpp"

namespace tarvex_tool {

void StreamStatistics::count(const tarvex::Frame& frame) {
    // The conditional picks which counter the increment applies to.
    ++(frame.complete() ? frames : shortFrames);
    bytes += frame.bytes();
    lostByCamera += frame.lostByCamera();
    lostByPool += frame.lostByPool();
}

void StreamStatistics::takeTransfers(const tarvex_grab_stats& grabbed) {
    transfers = grabbed.transfers;
    failures.clear();
    // Kinds with a zero count are skipped; a result listed twice is summed under one key.
    for (const tarvex_grab_failure_count& kind : grabbed.failures)
        if (kind.count != 0) failures[kind.result] += kind.count;
}

uint64_t StreamStatistics::failed() const {
    uint64_t count = 0;
    for (const auto& [status, times] : failures) count += times;
    return count;
}

}  // namespace tarvex_tool
