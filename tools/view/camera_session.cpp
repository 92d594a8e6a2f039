/*
 * Owns one camera for the viewer on its own session thread. run() alternates between waiting up to
 * kFrameWait for the latest frame, encoding it into the shared FrameStore, and running tasks
 * queued by request threads. Requests go through runOnSession, which queues a task with a promise,
 * wakes the grabber's wait, and blocks up to kTaskWait for the outcome. While the thread runs, the
 * camera and grabber are touched only from it. queueMutex_ guards the queue, stopping_ and
 * wakeable_; statusMutex_ guards status_. After loseCamera, run() tries openCamera again every
 * kLookForCameraEvery.
 */
#include "view/camera_session.h"

#include <stb_image_write.h>
#include <time.h>

#include <algorithm>
#include <chrono>

#include "view/jpeg_encoder.h"

namespace tarvex_tool::view {

namespace {

using std::chrono::milliseconds;

// How long the session waits for a frame before it looks at its tasks again.
constexpr milliseconds kFrameWait{100};
// How often a lost camera is looked for.
constexpr milliseconds kLookForCameraEvery{500};
// How long a request waits for the session to carry out its task.
constexpr std::chrono::seconds kTaskWait{10};
// A stream in continuous acquisition whose transfers fail this often in a row
// has lost its camera. In snapshot acquisition every transfer without a
// trigger fails after its wait: there the grabber never gives up, and an
// unplugged camera still shows (its last-error query fails too).
constexpr uint32_t kFailuresToGiveUp = 50;
// Buffers: one shown (held for a snapshot), one being filled, one waiting, one spare.
constexpr uint32_t kBuffers = 4;

// Falls back to the number when the grab library has no name for it.
std::string resultName(int32_t result) {
    const char* name = tarvex_grab_result_name(result);
    return name != nullptr ? name : "result " + std::to_string(result);
}

// CPU time of the calling thread only, so the viewer's CPU percentage covers the session thread
// alone.
uint64_t threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// 503: the request cannot be served without a camera or a picture.
Outcome noCamera(const std::string& why) {
    Outcome outcome;
    outcome.httpStatus = 503;
    outcome.message = why;
    return outcome;
}

// stb's write callback: each chunk is appended to the string passed as its context.
void appendPng(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// The encoder of the session thread: made once, used for every frame.
JpegEncoder& sessionEncoder() {
    // One encoder per thread, so the session thread reuses its encoder without locking.
    thread_local JpegEncoder encoder;
    return encoder;
}

}  // namespace

CameraSession::CameraSession(int32_t cameraIndex, FrameStore& store)
    : cameraIndex_(cameraIndex), store_(store) {
    // The index is set before any open, so the status names the camera even while it is not
    // connected.
    status_.identity.index = cameraIndex;
}

CameraSession::~CameraSession() {
    stop();
}

void CameraSession::start() {
    // The first open happens on the caller's thread, so a missing camera throws from start() and
    // no thread is started.
    openCamera();
    thread_ = std::thread([this] { run(); });
}

void CameraSession::stop() {
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
        // Interrupting the grabber's wait under the lock lets run() notice the flag within one
        // wait.
        if (wakeable_ != nullptr) tarvex_grab_interrupt(wakeable_);
    }
    queueChanged_.notify_all();
    // Joined before the stream and camera are dropped, so no two threads ever touch the grabber.
    if (thread_.joinable()) thread_.join();
    stopStream();
    camera_.reset();
    std::lock_guard lock(queueMutex_);
    // Tasks still queued get a 503 at once instead of letting their callers wait out kTaskWait.
    for (auto& queued : queue_) queued->outcome.set_value(noCamera("the viewer is stopping"));
    queue_.clear();
}

SessionStatus CameraSession::status() const {
    std::lock_guard lock(statusMutex_);
    return status_;
}

Outcome CameraSession::runOnSession(Task task) {
    auto queued = std::make_unique<QueuedTask>();
    queued->task = std::move(task);
    std::future<Outcome> outcome = queued->outcome.get_future();
    {
        std::lock_guard lock(queueMutex_);
        if (stopping_) return noCamera("the viewer is stopping");
        queue_.push_back(std::move(queued));
        // The session may be waiting for a frame: a camera in snapshot
        // acquisition without a trigger sends none.
        if (wakeable_ != nullptr) tarvex_grab_interrupt(wakeable_);
    }
    queueChanged_.notify_all();
    // After the wait runs out the task stays queued and may still run later; its outcome then goes
    // nowhere.
    if (outcome.wait_for(kTaskWait) != std::future_status::ready) {
        Outcome late;
        late.httpStatus = 504;
        late.message = "the camera did not answer in time";
        return late;
    }
    return outcome.get();
}

Outcome CameraSession::control(const ControlRequest& request) {
    return runOnSession([this, request] { return applyControl(request); });
}

Outcome CameraSession::trigger() {
    return runOnSession([this] {
        if (!camera_) return noCamera("the camera is lost");
        try {
            camera_->trigger();
            return Outcome{};
        } catch (const tarvex::Error& error) {
            return failed(error);
        }
    });
}

Outcome CameraSession::readInputs() {
    return runOnSession([this] {
        if (!camera_) return noCamera("the camera is lost");
        Outcome outcome;
        int32_t result = TarvexGetArriveStatus(camera_->handle(), &outcome.inputs);
        // A non-zero result is wrapped like a C++ interface failure, giving the same 409 outcome.
        if (result != 0) return failed(tarvex::Error("TarvexGetArriveStatus", result));
        return outcome;
    });
}

Outcome CameraSession::snapshotPng() {
    return runOnSession([this] {
        // shown_ is empty before the first frame and after stopStream releases it.
        if (!shown_) return noCamera("there is no picture yet");
        Outcome outcome;
        // One grey channel per pixel, with a row stride equal to the width.
        if (stbi_write_png_to_func(appendPng, &outcome.body, static_cast<int>(shown_.width()),
                                   static_cast<int>(shown_.height()), 1, shown_.data(),
                                   static_cast<int>(shown_.width())) == 0) {
            outcome.httpStatus = 500;
            outcome.message = "the PNG file could not be made";
        }
        return outcome;
    });
}

// 409 with the result, its name and the library's text, e.g. "F failed: NAME (code): text".
Outcome CameraSession::failed(const tarvex::Error& error) {
    Outcome outcome;
    outcome.httpStatus = 409;
    outcome.result = error.result();
    outcome.resultName = resultName(error.result());
    const char* text = TarvexResultText(error.result());
    outcome.message = std::string(error.function()) + " failed: " + outcome.resultName + " (" +
                      std::to_string(error.result()) + ")" +
                      (text != nullptr ? std::string(": ") + text : "");
    return outcome;
}

Outcome CameraSession::applyControl(const ControlRequest& request) {
    if (!camera_) return noCamera("the camera is lost; the setting was not sent");
    CheckedControl checked;
    // status() takes statusMutex_ to read whether the camera has the port.
    if (auto refused = checkControl(request, settings_, status().identity.hasPort, checked)) {
        Outcome outcome;
        outcome.httpStatus = 400;
        outcome.message = *refused;
        return outcome;
    }
    Outcome outcome;
    // Other settings go straight to the camera. settings_ changes only after they are sent without
    // error.
    if (checked.kind != ControlKind::Restart) {
        try {
            sendControl(*camera_, request.name, checked.wanted);
            settings_ = checked.wanted;
        } catch (const tarvex::Error& error) {
            outcome = failed(error);
        }
    } else {
        // The frame size and the acquisition belong to the grabber: stop it,
        // send the change, and start a grabber made for it.
        ViewSettings kept = settings_;
        // The grabber stops before the change and a new one starts with the new settings and
        // window.
        stopStream();
        try {
            if (request.name == "mode") camera_->setResolution(checked.wanted.mode);
            if (request.name == "snapshot_mode") camera_->setSnapMode(checked.wanted.snapshotMode);
            settings_ = checked.wanted;
            startStream();  // sets the window
        } catch (const tarvex::Error& error) {
            // The old settings are restored, and the old resolution is sent again if the mode was
            // being changed. The stream is then restarted if none runs; if that fails too, the
            // camera is dropped.
            outcome = failed(error);
            settings_ = kept;
            if (request.name == "mode") {
                try {
                    camera_->setResolution(kept.mode);
                } catch (const tarvex::Error&) {
                }
            }
            try {
                if (!grabber_) startStream();
            } catch (const tarvex::Error& again) {
                loseCamera("the stream could not be started again: " + failed(again).message);
            }
        }
    }
    // The settings are published whether or not the change worked.
    std::lock_guard lock(statusMutex_);
    status_.settings = settings_;
    return outcome;
}

void CameraSession::openCamera() {
    // The count is taken again so that a camera plugged in since is found.
    if (tarvex::cameraCount() < cameraIndex_) throw tarvex::Error("BeginTarvex", TARVEX_ERR_NO_DEVICE);
    auto camera = std::make_unique<tarvex::Camera>(cameraIndex_);
    CameraIdentity identity;
    identity.index = cameraIndex_;
    identity.identification = camera->identification();
    identity.model = camera->model();
    // The model text is cut at its first NUL.
    identity.model.erase(std::find(identity.model.begin(), identity.model.end(), '\0'), identity.model.end());
    identity.release = camera->release();
    try {
        identity.sensorId = camera->sensorId();
    } catch (const tarvex::Error&) {
        // The sensor did not answer: its id stays 0; the camera works without it.
    }
    identity.hasPort = identity.identification.rfind("UA", 0) == 0;
    // settings_ outlives a lost camera, so a reopened camera gets the viewer's current settings.
    sendAllSettings(*camera, settings_, identity.hasPort);
    // camera_ is set first because startStream uses it, and reset on failure so run() keeps
    // looking.
    camera_ = std::move(camera);
    try {
        startStream();
    } catch (...) {
        camera_.reset();
        throw;
    }
    // The status shows the camera connected only once its stream runs.
    std::lock_guard lock(statusMutex_);
    status_.connected = true;
    status_.message.clear();
    status_.identity = identity;
    status_.settings = settings_;
}

void CameraSession::startStream() {
    tarvex::GrabOptions options;
    options.mode = tarvex::GrabMode::LatestOnly;
    options.buffers = kBuffers;
    // Only continuous acquisition (snapshot mode 0) gives up after failures; 0 means never.
    options.failuresToGiveUp = settings_.snapshotMode == 0 ? kFailuresToGiveUp : 0;
    options.window = settings_.window;
    auto grabber = std::make_unique<tarvex::Grabber>(*camera_, options);
    grabber->start();
    grabber_ = std::move(grabber);
    // A new grabber counts from zero; earlier streams' totals are already banked in endedStreams_.
    streamStats_ = {};
    std::lock_guard lock(queueMutex_);
    // Published under the lock that stop() and runOnSession use to interrupt the wait.
    wakeable_ = grabber_->get();
}

void CameraSession::stopStream() {
    {
        std::lock_guard lock(queueMutex_);
        // Cleared first, so no request interrupts a grabber that is being stopped.
        wakeable_ = nullptr;
    }
    shown_.release();
    if (!grabber_) return;
    try {
        grabber_->stop();
    } catch (const tarvex::Error&) {
        // The stream has ended all the same; a lost camera shows at the next open.
    }
    // The final counts of this grabber are folded in and banked before it is destroyed.
    streamStats_ = grabber_->statistics();
    foldStreamCounters(true);
    grabber_.reset();
}

void CameraSession::foldStreamCounters(bool streamEnded) {
    std::lock_guard lock(statusMutex_);
    StreamHealth& health = status_.health;
    const tarvex_grab_stats& s = streamStats_;
    // Totals are the ended streams' banked counts plus the live grabber's. For example, 3 lost
    // before plus 2 lost now shows 5.
    health.lostByCamera = endedStreams_.lostByCamera + s.lost_by_camera;
    health.skippedByPool = endedStreams_.skippedByPool + s.lost_by_pool;
    health.shortFrames = endedStreams_.shortFrames + s.short_frames;
    health.failed = endedStreams_.failed + s.failed;
    health.failures = endedStreams_.failures;
    for (const tarvex_grab_failure_count& kind : s.failures) {
        // The grabber's failure kinds end at the first zero count.
        if (kind.count == 0) break;
        auto same = std::find_if(health.failures.begin(), health.failures.end(),
                                 [&](const FailureCount& f) { return f.result == kind.result; });
        if (same == health.failures.end())
            health.failures.push_back({kind.result, kind.count});
        else
            same->count += kind.count;
    }
    if (streamEnded) {
        // When a stream ends, its totals become the new base, and the live counts are zeroed so
        // they are not added twice.
        endedStreams_ = health;
        streamStats_ = {};
    }
}

void CameraSession::loseCamera(const std::string& why) {
    stopStream();
    camera_.reset();
    std::lock_guard lock(statusMutex_);
    status_.connected = false;
    status_.message = why;
    // No frames arrive without a camera, so the rate drops to 0 at once.
    status_.health.framesPerSecond = 0;
}

void CameraSession::show(tarvex::Frame frame) {
    // The time is taken before encoding, so the rate follows frame arrival.
    uint64_t nowNs = tarvex_grab_clock_ns();
    if (frame.complete()) {
        // An empty slot means every slot is held; the frame is counted as skipped, not shown.
        std::shared_ptr<EncodedFrame> slot = store_.freeSlot();
        if (slot) {
            slot->histogram.fill(0);
            const uint8_t* pixels = frame.data();
            // The histogram counts every byte of the frame, one bin per grey level.
            for (uint32_t i = 0, n = frame.bytes(); i < n; ++i) ++slot->histogram[pixels[i]];
            slot->size = sessionEncoder().encode(pixels, frame.width(), frame.height(), slot->jpeg.data(),
                                                 slot->jpeg.size());
            slot->sequence = frame.sequence();
            slot->completedNs = frame.timestampNs();
            slot->width = frame.width();
            slot->height = frame.height();
            // A size of 0 means the encoding failed, and such a slot is not published.
            if (slot->size != 0) store_.publish(std::move(slot));
        } else {
            store_.countSkipped();
        }
    }
    // The health counters are refreshed from the grabber after every frame, short ones included.
    streamStats_ = grabber_->statistics();
    foldStreamCounters(false);
    std::lock_guard lock(statusMutex_);
    StreamHealth& health = status_.health;
    ++health.frames;
    health.sequence = frame.sequence();
    health.width = frame.width();
    health.height = frame.height();
    // Rate and CPU over windows of about a second.
    if (fpsWindowStartNs_ == 0) {
        fpsWindowStartNs_ = nowNs;
        cpuWindowStartNs_ = threadCpuNs();
    }
    ++fpsWindowFrames_;
    uint64_t elapsedNs = nowNs - fpsWindowStartNs_;
    if (elapsedNs >= 1000000000u) {
        uint64_t cpuNs = threadCpuNs();
        // The count includes the frame that opened the window, so intervals are frames minus 1.
        // With 31 counted at 1.0 s, that gives 30 fps. The counter restarts at 1 because this
        // frame opens the next window.
        health.framesPerSecond =
            static_cast<double>(fpsWindowFrames_ - 1) * 1e9 / static_cast<double>(elapsedNs);
        health.viewerCpuPercent =
            100.0 * static_cast<double>(cpuNs - cpuWindowStartNs_) / static_cast<double>(elapsedNs);
        fpsWindowStartNs_ = nowNs;
        cpuWindowStartNs_ = cpuNs;
        fpsWindowFrames_ = 1;
    }
    // The frame stays held until the next one replaces it: it is the picture a snapshot saves.
    shown_ = std::move(frame);
}

void CameraSession::runTasks() {
    for (;;) {
        std::unique_ptr<QueuedTask> queued;
        {
            std::lock_guard lock(queueMutex_);
            if (queue_.empty()) return;
            // Each task is taken under the lock but run outside it, so requests can keep queuing
            // meanwhile.
            queued = std::move(queue_.front());
            queue_.pop_front();
        }
        queued->outcome.set_value(queued->task());
    }
}

void CameraSession::run() {
    for (;;) {
        {
            std::unique_lock lock(queueMutex_);
            if (stopping_) return;
            // Without a camera the thread sleeps up to kLookForCameraEvery, waking early for a
            // task or a stop. With a camera, the frame wait below does the waiting.
            if (!camera_)
                queueChanged_.wait_for(lock, kLookForCameraEvery,
                                       [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
        }
        if (!camera_) {
            try {
                openCamera();
            } catch (const tarvex::Error&) {
                // Not back yet.
            }
        } else {
            try {
                // An empty frame means nothing came within kFrameWait.
                tarvex::Frame frame = grabber_->next(kFrameWait);
                if (frame) show(std::move(frame));
            } catch (const tarvex::CameraLost& lost) {
                loseCamera("the camera was lost: " + resultName(lost.cause()) + " (" +
                           std::to_string(lost.cause()) + "); waiting for it to come back");
            } catch (const tarvex::Error& error) {
                loseCamera(failed(error).message);
            }
        }
        // Tasks run after every frame wait or open attempt, so a queued task waits about one
        // kFrameWait at most unless the wait is interrupted.
        runTasks();
    }
}

}  // namespace tarvex_tool::view
