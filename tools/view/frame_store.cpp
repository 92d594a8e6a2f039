/*
 * Keeps a fixed set of JPEG slots, sized once, that the encoding side takes with freeSlot and
 * publishes one at a time as the latest. Readers take a frame by copying the latest shared_ptr
 * under the mutex, or block in waitNewer until a higher id appears. One mutex guards the slots,
 * the latest pointer, the id counter, the closed flag, the skip count and the latency ring. The
 * condition variable is signalled on each publish and on close.
 */
#include "frame_store.h"

#include <algorithm>

namespace tarvex_tool::view {

// Each slot's buffer gets its full capacity here, so encoding into it later never has to grow it.
FrameStore::FrameStore(size_t slots, size_t capacity) {
    for (size_t i = 0; i < slots; ++i) {
        auto slot = std::make_shared<EncodedFrame>();
        slot->jpeg.resize(capacity);
        slots_.push_back(std::move(slot));
    }
}

std::shared_ptr<EncodedFrame> FrameStore::freeSlot() {
    std::lock_guard lock(mutex_);
    // Requests take a slot only by copying latest_ under this lock, so a
    // count of 1 here (the store's own) cannot grow meanwhile.
    for (const auto& slot : slots_)
        if (slot != latest_ && slot.use_count() == 1) return slot;
    return nullptr;
}

void FrameStore::publish(std::shared_ptr<EncodedFrame> frame) {
    {
        std::lock_guard lock(mutex_);
        // Ids rise by one per publish, so waitNewer with the id a reader last got returns only a
        // later frame.
        frame->id = nextId_++;
        latest_ = std::move(frame);
    }
    published_.notify_all();
}

std::shared_ptr<const EncodedFrame> FrameStore::latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

std::shared_ptr<const EncodedFrame> FrameStore::waitNewer(uint64_t after,
                                                          std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // wait_for can return on time-out with the predicate still false, which is why the check below
    // repeats it; with after = 0, any published frame returns at once.
    published_.wait_for(lock, timeout, [&] { return closed_ || (latest_ && latest_->id > after); });
    if (closed_ || !latest_ || latest_->id <= after) return nullptr;
    return latest_;
}

void FrameStore::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    published_.notify_all();
}

void FrameStore::recordServed(const EncodedFrame& frame, uint64_t servedNs) {
    // A serve time at or before completion counts as 0 µs rather than wrapping around.
    uint64_t delayUs = servedNs > frame.completedNs ? (servedNs - frame.completedNs) / 1000 : 0;
    std::lock_guard lock(mutex_);
    latencyUs_[latencyCount_ % kLatencySamples] =
        static_cast<uint32_t>(std::min<uint64_t>(delayUs, UINT32_MAX));
    ++latencyCount_;
}

LatencySummary FrameStore::latency() const {
    std::vector<uint32_t> samples;
    {
        std::lock_guard lock(mutex_);
        // Until the ring has wrapped, only its first latencyCount_ entries hold samples.
        size_t count = static_cast<size_t>(std::min<uint64_t>(latencyCount_, kLatencySamples));
        samples.assign(latencyUs_.begin(), latencyUs_.begin() + static_cast<std::ptrdiff_t>(count));
    }
    LatencySummary summary;
    summary.samples = samples.size();
    if (samples.empty()) return summary;
    auto at = [&](double fraction) {
        // Nearest rank, e.g. with 100 samples p50 takes index 50 (49.5 + 0.5) and p99 takes index
        // 98 (98.01 + 0.5, truncated).
        size_t index = static_cast<size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
        std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(index),
                         samples.end());
        return static_cast<double>(samples[index]);
    };
    summary.p50Us = at(0.50);
    summary.p99Us = at(0.99);
    return summary;
}

uint64_t FrameStore::skipped() const {
    std::lock_guard lock(mutex_);
    return skipped_;
}

void FrameStore::countSkipped() {
    std::lock_guard lock(mutex_);
    ++skipped_;
}

}  // namespace tarvex_tool::view
