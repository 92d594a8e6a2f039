// The pictures the viewer serves. A few slots, each big enough for a whole
// frame's JPEG, are made once; the session encodes each frame into a slot no
// browser is reading, publishes it, and every waiting request is woken. A
// request keeps its slot (a shared_ptr) until the bytes are written to its
// socket, so the picture is never copied on its way out and a slow browser
// never sees a slot change under it. When every slot is being read the
// frame is skipped.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvex_tool::view {

struct EncodedFrame {
    std::vector<uint8_t> jpeg;  // capacity for the largest frame; `size` bytes used
    size_t size = 0;
    uint64_t id = 0;           // the order of publication, from 1, over the whole run
    uint64_t sequence = 0;     // the camera's frame number in its stream
    uint64_t completedNs = 0;  // tarvex_grab_clock_ns() when the frame's transfer returned
    uint32_t width = 0;
    uint32_t height = 0;
    std::array<uint32_t, 256> histogram{};
};

// Delay from a frame's completion to its last byte handed to a browser's socket.
struct LatencySummary {
    uint64_t samples = 0;
    double p50Us = 0;
    double p99Us = 0;
};

class FrameStore {
public:
    FrameStore(size_t slots, size_t capacity);

    // A slot no request holds and not the latest, or null when all are taken.
    std::shared_ptr<EncodedFrame> freeSlot();
    // Makes `frame` the latest (gives it its id) and wakes the waiting requests.
    void publish(std::shared_ptr<EncodedFrame> frame);
    // The latest frame, or null before the first.
    std::shared_ptr<const EncodedFrame> latest() const;
    // A frame newer than id `after`, waiting up to `timeout`; null after the
    // time-out or once closed.
    std::shared_ptr<const EncodedFrame> waitNewer(uint64_t after, std::chrono::milliseconds timeout) const;
    // Wakes every wait for good (the server stops).
    void close();

    // A request wrote the whole of `frame` at `servedNs` (tarvex_grab_clock_ns()).
    void recordServed(const EncodedFrame& frame, uint64_t servedNs);
    LatencySummary latency() const;
    // Frames skipped because every slot was being read.
    uint64_t skipped() const;
    void countSkipped();

private:
    static constexpr size_t kLatencySamples = 4096;

    mutable std::mutex mutex_;
    mutable std::condition_variable published_;
    std::vector<std::shared_ptr<EncodedFrame>> slots_;
    std::shared_ptr<EncodedFrame> latest_;
    uint64_t nextId_ = 1;
    bool closed_ = false;
    uint64_t skipped_ = 0;
    // The last kLatencySamples delays in microseconds, a ring.
    std::array<uint32_t, kLatencySamples> latencyUs_{};
    uint64_t latencyCount_ = 0;
};

}  // namespace tarvex_tool::view
