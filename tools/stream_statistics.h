// What a stream or a recording counts: the frames taken from the grabber
// (complete and short), their bytes, the frames lost before them, the
// grabber's failed transfers by result, and the rates over the time it ran.
#pragma once

#include <cstdint>
#include <map>

#include "tarvex_grab.h"

namespace tarvex {
class Frame;
}

namespace tarvex_tool {

struct StreamStatistics {
    uint64_t transfers = 0;                // TarvexTransfer calls of the grab thread
    uint64_t frames = 0;                   // complete frames taken
    uint64_t shortFrames = 0;              // frames with fewer bytes than the window
    uint64_t bytes = 0;                    // bytes taken, short frames included
    uint64_t lostByCamera = 0;             // frames lost before those taken: read too late
    uint64_t lostByPool = 0;               // ... found no free buffer
    std::map<int32_t, uint64_t> failures;  // failed transfers by result
    double seconds = 0;

    // A frame taken from the grabber.
    void count(const tarvex::Frame& frame);
    // The grabber's transfers and failed transfers, once it has stopped.
    void takeTransfers(const tarvex_grab_stats& grabbed);

    uint64_t taken() const { return frames + shortFrames; }
    uint64_t lost() const { return lostByCamera + lostByPool; }
    uint64_t failed() const;
    double framesPerSecond() const { return seconds > 0 ? static_cast<double>(taken()) / seconds : 0; }
    double megabytesPerSecond() const { return seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0; }
};

}  // namespace tarvex_tool
