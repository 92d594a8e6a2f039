// One camera's acquisition engine: the grab thread that fetches frames into
// the pool with TarvexTransfer, the delivery thread that hands them to a
// callback, and the accounting of what each frame and the stream lost. The C
// interface (grab_api.cpp) is a thin layer over this class; the contract of
// each operation is in tarvex_grab.h.
//
// Locks: `lock_` guards the pool and every field below it; no camera call is
// made while it is held. `control_` keeps starts and stops (but one from the
// callback) apart, and with them the joining of threads. The grab and the
// delivery threads take only `lock_`.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "frame_pool.h"
#include "tarvex.h"
#include "tarvex_grab.h"

namespace tarvex::grab {

class Grabber {
public:
    Grabber(CameraHandle camera, const tarvex_grab_config& config);
    ~Grabber();
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;

    // Allocates `count` buffers of one frame each. Throws std::bad_alloc.
    void allocateBuffers(uint32_t count);
    int32_t addBuffer(void* data, uint32_t capacity, void* user);
    int32_t start();
    int32_t stop();
    int32_t wait(int32_t timeoutMs, const tarvex_grab_frame** frame);
    int32_t release(const tarvex_grab_frame* frame);
    void interrupt();
    void statistics(tarvex_grab_stats& out) const;

private:
    using Guard = std::unique_lock<std::mutex>;

    uint32_t frameBytes() const { return config_.width * config_.height; }
    void grabLoop();
    void deliveryLoop();
    // Under the lock: a buffer to fill, waiting for one if need be; null once
    // a stop was asked for.
    PoolBuffer* bufferToFill(Guard& guard);
    // Under the lock: a good transfer's frame gets its metadata and is ready
    // (the caller wakes a consumer).
    void finishFrame(PoolBuffer* buffer, int32_t status, uint32_t bytes, uint64_t timestampNs);
    // Under the lock: a failed transfer is counted; true when it shows the
    // camera is lost. May release the lock for the last-error query.
    bool countFailure(int32_t result, Guard& guard);
    // Asks the grab thread to stop and stops the camera's stream, once.
    int32_t requestStop();
    // Joins the threads of the last stream (under `control_`), except the
    // calling thread.
    void joinThreads();
    bool onDeliveryThread() const;

    const CameraHandle camera_;
    const tarvex_grab_config config_;

    std::mutex control_;
    std::thread grabThread_;
    std::thread deliveryThread_;

    mutable std::mutex lock_;
    std::condition_variable bufferFreed_;  // the grab thread waits here
    std::condition_variable frameReady_;   // consumers: a frame, the end, an interrupt
    FramePool pool_;
    std::thread::id deliveryThreadId_;
    bool started_ = false;  // a stream was started at least once
    bool running_ = false;
    bool stopRequested_ = false;
    bool waitedForBuffer_ = false;  // since the last good transfer
    bool waitingForBuffer_ = false;
    uint64_t interrupts_ = 0;
    uint64_t sequence_ = 0;
    tarvex_grab_stats stats_{};  // lost_by_pool without the frames the pool recycled
};

}  // namespace tarvex::grab
