/*
 * Moves buffers between a last-in-first-out free stack and a first-in-first-out ready queue, both
 * linked through each buffer's next pointer. The grab thread calls takeForFilling and then publish
 * or putBackUnfilled, while the application calls takeReady and then release. In latest-only mode,
 * ready frames displaced by newer ones are recycled, and their losses are carried into the next
 * published frame.
 */
#include "frame_pool.h"

namespace tarvex::grab {

namespace {

uint32_t saturatedSum(uint32_t a, uint64_t b) {
    // b is uint64_t, so the sum is taken in 64 bits; a = 4294967295 and b = 1 give 4294967296,
    // which is clamped to UINT32_MAX.
    uint64_t sum = a + b;
    return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

}  // namespace

uint32_t FramePool::add(void* data, uint32_t capacity, void* user, std::unique_ptr<uint8_t[]> owned) {
    auto buffer = std::make_unique<PoolBuffer>();
    buffer->frame.data = data;
    buffer->frame.user = user;
    buffer->frame.capacity = capacity;
    // The index equals the buffer's position in buffers_, and the vector is only appended to.
    buffer->frame.buffer_index = static_cast<uint32_t>(buffers_.size());
    buffer->owned = std::move(owned);
    buffers_.push_back(std::move(buffer));
    pushFree(buffers_.back().get());
    return buffers_.back()->frame.buffer_index;
}

void FramePool::pushFree(PoolBuffer* buffer) {
    buffer->state = BufferState::Free;
    buffer->next = freeTop_;
    freeTop_ = buffer;
}

PoolBuffer* FramePool::popReady() {
    PoolBuffer* buffer = readyHead_;
    if (buffer == nullptr) return nullptr;
    readyHead_ = buffer->next;
    // Emptying the queue also clears the tail, which is how publish detects an empty queue.
    if (readyHead_ == nullptr) readyTail_ = nullptr;
    buffer->next = nullptr;
    return buffer;
}

void FramePool::recycle(PoolBuffer* buffer) {
    carriedCamera_ += buffer->frame.lost_by_camera;
    // The recycled frame counts as one pool loss on top of those it carried; a frame with
    // lost_by_pool 2 adds 3.
    carriedPool_ += buffer->frame.lost_by_pool + uint64_t{1};
    ++recycled_;
}

PoolBuffer* FramePool::takeForFilling() {
    PoolBuffer* buffer = freeTop_;
    if (buffer != nullptr) {
        freeTop_ = buffer->next;
    } else if (latestOnly_ && readyHead_ != nullptr) {
        buffer = popReady();
        // The displaced frame is reused directly for filling, so it is counted as lost but never
        // pushed onto the free stack.
        recycle(buffer);
    } else {
        return nullptr;
    }
    buffer->next = nullptr;
    buffer->state = BufferState::Filling;
    return buffer;
}

void FramePool::putBackUnfilled(PoolBuffer* buffer) {
    pushFree(buffer);
}

void FramePool::publish(PoolBuffer* buffer) {
    if (latestOnly_) {
        while (PoolBuffer* older = popReady()) {
            recycle(older);
            pushFree(older);
        }
    }
    buffer->frame.lost_by_camera = saturatedSum(buffer->frame.lost_by_camera, carriedCamera_);
    buffer->frame.lost_by_pool = saturatedSum(buffer->frame.lost_by_pool, carriedPool_);
    carriedCamera_ = 0;
    carriedPool_ = 0;
    buffer->state = BufferState::Ready;
    buffer->next = nullptr;
    if (readyTail_ != nullptr) {
        readyTail_->next = buffer;
    } else {
        readyHead_ = buffer;
    }
    readyTail_ = buffer;
}

PoolBuffer* FramePool::takeReady() {
    PoolBuffer* buffer = popReady();
    if (buffer != nullptr) buffer->state = BufferState::Held;
    return buffer;
}

bool FramePool::release(const tarvex_grab_frame* frame) {
    // Found by its address: a pointer the pool did not hand out is never read.
    for (const auto& buffer : buffers_) {
        if (&buffer->frame != frame) continue;
        // A buffer that is free, filling or ready is refused, so a double release cannot corrupt
        // the free stack.
        if (buffer->state != BufferState::Held) return false;
        pushFree(buffer.get());
        return true;
    }
    return false;
}

void FramePool::restart() {
    while (PoolBuffer* buffer = popReady()) pushFree(buffer);
    carriedCamera_ = 0;
    carriedPool_ = 0;
    recycled_ = 0;
}

uint32_t FramePool::count(BufferState state) const {
    uint32_t count = 0;
    for (const auto& buffer : buffers_) count += buffer->state == state ? 1 : 0;
    return count;
}

}  // namespace tarvex::grab
