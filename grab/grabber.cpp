#include "grabber.h"

#include <chrono>
#include <system_error>

#include "camera_claims.h"
#include "monotonic_clock.h"

namespace tarvex::grab {

Grabber::Grabber(CameraHandle camera, const tarvex_grab_config& config)
    : camera_(camera), config_(config), pool_(config.mode == TARVEX_GRAB_LATEST_ONLY) {}

Grabber::~Grabber() {
    stop();
    std::lock_guard control(control_);
    joinThreads();
}

void Grabber::allocateBuffers(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        // Not value-initialised: the driver writes every byte of a frame.
        std::unique_ptr<uint8_t[]> memory(new uint8_t[frameBytes()]);
        void* data = memory.get();
        std::lock_guard guard(lock_);
        pool_.add(data, frameBytes(), nullptr, std::move(memory));
    }
}

int32_t Grabber::addBuffer(void* data, uint32_t capacity, void* user) {
    if (data == nullptr || capacity < frameBytes()) return TARVEX_GRAB_E_INVALID;
    std::lock_guard guard(lock_);
    int32_t index = static_cast<int32_t>(pool_.add(data, capacity, user, nullptr));
    bufferFreed_.notify_one();
    return index;
}

bool Grabber::onDeliveryThread() const {
    std::lock_guard guard(lock_);
    return deliveryThreadId_ == std::this_thread::get_id();
}

void Grabber::joinThreads() {
    if (grabThread_.joinable() && grabThread_.get_id() != std::this_thread::get_id()) grabThread_.join();
    if (deliveryThread_.joinable() && deliveryThread_.get_id() != std::this_thread::get_id()) {
        deliveryThread_.join();
    }
}

int32_t Grabber::start() {
    if (onDeliveryThread()) return TARVEX_GRAB_E_STATE;
    std::lock_guard control(control_);
    {
        std::lock_guard guard(lock_);
        if (running_ || pool_.size() == 0) return TARVEX_GRAB_E_STATE;
    }
    joinThreads();
    if (!claimCamera(camera_)) return TARVEX_GRAB_E_STATE;
    // The window fixes the frame size at the start: every buffer holds it.
    int32_t result = TarvexSetOutputWindow(camera_, config_.x, config_.y, static_cast<int32_t>(config_.width),
                                           static_cast<int32_t>(config_.height));
    if (result == 0) {
        result = TarvexStartSnap(camera_);
        // Every step of a failed start was sent: bring the camera to rest.
        if (result != 0) TarvexStopSnap(camera_);
    }
    if (result != 0) {
        releaseCamera(camera_);
        return result;
    }
    {
        std::lock_guard guard(lock_);
        pool_.restart();
        stats_ = tarvex_grab_stats{};
        sequence_ = 0;
        waitedForBuffer_ = false;
        stopRequested_ = false;
        started_ = true;
        running_ = true;
        deliveryThreadId_ = std::thread::id();
    }
    try {
        grabThread_ = std::thread(&Grabber::grabLoop, this);
    } catch (const std::system_error&) {
        {
            std::lock_guard guard(lock_);
            running_ = false;
            stats_.end_result = TARVEX_GRAB_E_STOPPED;
        }
        TarvexStopSnap(camera_);
        releaseCamera(camera_);
        return TARVEX_GRAB_E_NO_MEMORY;
    }
    if (config_.callback != nullptr) {
        try {
            deliveryThread_ = std::thread(&Grabber::deliveryLoop, this);
        } catch (const std::system_error&) {
            // The stream ends as if stopped at once.
            {
                std::lock_guard guard(lock_);
                stopRequested_ = true;
                bufferFreed_.notify_all();
            }
            TarvexStopSnap(camera_);
            grabThread_.join();
            return TARVEX_GRAB_E_NO_MEMORY;
        }
    }
    return 0;
}

int32_t Grabber::stop() {
    // From the callback: the delivery thread finishes after the callback
    // returns, and whoever starts or destroys the grabber next joins it.
    if (onDeliveryThread()) return requestStop();
    std::lock_guard control(control_);
    int32_t result = requestStop();
    joinThreads();
    return result;
}

int32_t Grabber::requestStop() {
    {
        std::lock_guard guard(lock_);
        if (!running_ || stopRequested_) return 0;
        stopRequested_ = true;
        bufferFreed_.notify_all();
    }
    // The stop sequence also fails a read the driver holds for its frame.
    return TarvexStopSnap(camera_);
}

PoolBuffer* Grabber::bufferToFill(Guard& guard) {
    for (;;) {
        if (stopRequested_) return nullptr;
        PoolBuffer* buffer = pool_.takeForFilling();
        if (buffer != nullptr) return buffer;
        // Frames the camera drops from now on found no buffer: the pool lost them.
        waitedForBuffer_ = true;
        waitingForBuffer_ = true;
        bufferFreed_.wait(guard);
        waitingForBuffer_ = false;
    }
}

void Grabber::grabLoop() {
    Guard guard(lock_);
    bool cameraLost = false;
    for (;;) {
        PoolBuffer* buffer = bufferToFill(guard);
        if (buffer == nullptr) break;
        void* data = buffer->frame.data;
        guard.unlock();
        uint32_t bytes = 0;
        int32_t result = TarvexTransfer(camera_, data, &bytes);
        uint64_t now = monotonicNs();
        guard.lock();
        ++stats_.transfers;
        if (result >= 0) {
            finishFrame(buffer, result, bytes, now);
            // Woken after the lock is free, the consumer need not wait for it.
            guard.unlock();
            frameReady_.notify_one();
            guard.lock();
            continue;
        }
        pool_.putBackUnfilled(buffer);
        if (stopRequested_) break;  // the read that the stop cut short
        if (countFailure(result, guard)) {
            cameraLost = true;
            break;
        }
    }
    if (cameraLost) {
        // A camera that is still there comes to rest; done before the end is
        // announced, so that the application may close the camera then.
        guard.unlock();
        TarvexStopSnap(camera_);
        guard.lock();
        stats_.end_result = TARVEX_GRAB_E_CAMERA_LOST;
    } else {
        stats_.end_result = TARVEX_GRAB_E_STOPPED;
    }
    releaseCamera(camera_);
    running_ = false;
    frameReady_.notify_all();
}

void Grabber::finishFrame(PoolBuffer* buffer, int32_t status, uint32_t bytes, uint64_t timestampNs) {
    stats_.failed_in_a_row = 0;
    uint32_t lost = static_cast<uint32_t>(status);
    sequence_ += 1 + uint64_t{lost};
    tarvex_grab_frame& frame = buffer->frame;
    frame.sequence = sequence_;
    frame.timestamp_ns = timestampNs;
    frame.bytes = bytes;
    frame.width = config_.width;
    frame.height = config_.height;
    frame.status = status;
    // The driver dropped these frames while the grab thread waited for a
    // buffer, or while it was too slow to read them.
    frame.lost_by_pool = waitedForBuffer_ ? lost : 0;
    frame.lost_by_camera = waitedForBuffer_ ? 0 : lost;
    (waitedForBuffer_ ? stats_.lost_by_pool : stats_.lost_by_camera) += lost;
    waitedForBuffer_ = false;
    if (bytes < frameBytes()) ++stats_.short_frames;
    stats_.last_sequence = sequence_;
    pool_.publish(buffer);
}

bool Grabber::countFailure(int32_t result, Guard& guard) {
    ++stats_.failed;
    ++stats_.failed_in_a_row;
    stats_.end_cause = result;
    for (tarvex_grab_failure_count& kind : stats_.failures) {
        if (kind.count != 0 && kind.result != result) continue;
        kind.result = result;
        ++kind.count;
        break;
    }
    bool lost = result == TARVEX_ERR_INVALID_HANDLE;
    if (!lost) {
        // A driver that does not even answer its last-error query has lost the camera.
        guard.unlock();
        int32_t lastError = 0;
        lost = TarvexGetLastError(camera_, &lastError) != 0;
        guard.lock();
    }
    lost =
        lost || (config_.failures_to_give_up != 0 && stats_.failed_in_a_row >= config_.failures_to_give_up);
    if (!lost) stats_.end_cause = 0;
    return lost;
}

void Grabber::deliveryLoop() {
    Guard guard(lock_);
    deliveryThreadId_ = std::this_thread::get_id();
    for (;;) {
        frameReady_.wait(guard, [this] { return pool_.hasReady() || !running_; });
        PoolBuffer* buffer = pool_.takeReady();
        if (buffer == nullptr) break;
        ++stats_.delivered;
        guard.unlock();
        config_.callback(config_.callback_context, &buffer->frame, 0);
        guard.lock();
    }
    int32_t end = stats_.end_result;
    guard.unlock();
    config_.callback(config_.callback_context, nullptr, end);
    guard.lock();
    deliveryThreadId_ = std::thread::id();  // ids are used again by later threads
}

int32_t Grabber::wait(int32_t timeoutMs, const tarvex_grab_frame** frame) {
    *frame = nullptr;
    Guard guard(lock_);
    if (config_.callback != nullptr || !started_) return TARVEX_GRAB_E_STATE;
    uint64_t interrupts = interrupts_;
    auto woken = [&] { return pool_.hasReady() || !running_ || interrupts_ != interrupts; };
    if (timeoutMs < 0) {
        frameReady_.wait(guard, woken);
    } else {
        frameReady_.wait_for(guard, std::chrono::milliseconds(timeoutMs), woken);
    }
    if (PoolBuffer* buffer = pool_.takeReady()) {
        ++stats_.delivered;
        *frame = &buffer->frame;
        return 0;
    }
    if (interrupts_ != interrupts) return TARVEX_GRAB_E_INTERRUPTED;
    if (!running_) return stats_.end_result;
    return TARVEX_GRAB_E_TIMEOUT;
}

int32_t Grabber::release(const tarvex_grab_frame* frame) {
    {
        std::lock_guard guard(lock_);
        if (!pool_.release(frame)) return TARVEX_GRAB_E_INVALID;
    }
    bufferFreed_.notify_one();
    return 0;
}

void Grabber::interrupt() {
    std::lock_guard guard(lock_);
    ++interrupts_;
    frameReady_.notify_all();
}

void Grabber::statistics(tarvex_grab_stats& out) const {
    std::lock_guard guard(lock_);
    out = stats_;
    // The frames recycled unclaimed are the pool's to count.
    out.lost_by_pool += pool_.recycled();
    out.running = running_ ? 1 : 0;
    out.buffers = pool_.size();
    out.ready = pool_.count(BufferState::Ready);
    out.held = pool_.count(BufferState::Held);
    out.waiting_for_buffer = waitingForBuffer_ ? 1 : 0;
}

}  // namespace tarvex::grab
