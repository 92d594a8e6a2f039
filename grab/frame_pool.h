// The buffers of a grabber and where each one is: free for the grab thread,
// being filled, ready to be taken, or held by the application. The lists are
// threaded through the buffers themselves, so that moving a frame from one
// to the next allocates nothing. No lock of its own: the grabber calls it
// under its lock.
//
// The pool also carries the losses of recycled frames: a frame that is
// recycled unclaimed (latest-only mode) is lost, and it and the frames lost
// before it are added to the next frame handed out, so that each frame's
// counts always cover the gap in sequence numbers before it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tarvex_grab.h"

namespace tarvex::grab {

enum class BufferState : uint8_t { Free, Filling, Ready, Held };

struct PoolBuffer {
    tarvex_grab_frame frame{};  // what the application sees of it
    BufferState state = BufferState::Free;
    PoolBuffer* next = nullptr;        // in the free stack or the ready queue
    std::unique_ptr<uint8_t[]> owned;  // the memory, when the grabber allocated it
};

class FramePool {
public:
    explicit FramePool(bool latestOnly) : latestOnly_(latestOnly) {}

    // Adds a free buffer; returns its index. `owned` (may be null) is the
    // memory at `data` when the pool is to free it. Throws std::bad_alloc.
    uint32_t add(void* data, uint32_t capacity, void* user, std::unique_ptr<uint8_t[]> owned);

    // A buffer for the grab thread to fill: the one freed last (its memory is
    // the likeliest to be in the cache); in latest-only mode, failing that,
    // the frame waiting to be taken, which is recycled. Null when every
    // buffer is taken.
    PoolBuffer* takeForFilling();
    // A buffer whose transfer failed goes back, unfilled.
    void putBackUnfilled(PoolBuffer* buffer);
    // A filled frame becomes ready; in latest-only mode the frames still
    // waiting are recycled first. The losses carried from recycled frames
    // are added to it.
    void publish(PoolBuffer* buffer);

    bool hasReady() const { return readyHead_ != nullptr; }
    // The oldest ready frame, now held by the application.
    PoolBuffer* takeReady();
    // A held frame back to the free buffers. False (and nothing changes)
    // when `frame` is not a frame of this pool that the application holds.
    bool release(const tarvex_grab_frame* frame);

    // At a new start: ready frames of the old stream go back unclaimed and
    // uncounted, and the counters start again.
    void restart();

    // Frames recycled unclaimed since the last restart.
    uint64_t recycled() const { return recycled_; }
    uint32_t size() const { return static_cast<uint32_t>(buffers_.size()); }
    uint32_t count(BufferState state) const;

private:
    void pushFree(PoolBuffer* buffer);
    PoolBuffer* popReady();
    void recycle(PoolBuffer* buffer);

    bool latestOnly_;
    std::vector<std::unique_ptr<PoolBuffer>> buffers_;
    PoolBuffer* freeTop_ = nullptr;
    PoolBuffer* readyHead_ = nullptr;
    PoolBuffer* readyTail_ = nullptr;
    // Lost with frames recycled since the last frame was published.
    uint64_t carriedCamera_ = 0;
    uint64_t carriedPool_ = 0;
    uint64_t recycled_ = 0;
};

}  // namespace tarvex::grab
