// One camera as the viewer drives it. A session thread owns the camera and
// its grabber (latest-only, so that the viewer always shows the newest
// frame): it takes each frame, counts its histogram, encodes it into a free
// slot of the FrameStore and holds it until the next one comes, so that a
// snapshot saves exactly the picture on the screens. Every camera call of
// the viewer is made on this thread, one at a time: the server's requests
// hand it tasks and wait for their outcome. When the camera is lost the
// session closes it and opens it again once it is back, with the settings
// it had.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tarvex.hpp"
#include "view/frame_store.h"
#include "view/view_settings.h"

namespace tarvex_tool::view {

struct CameraIdentity {
    int32_t index = 1;
    std::string identification;  // "UA" or "S4"
    std::string model;
    uint16_t release = 0;
    uint16_t sensorId = 0;
    bool hasPort = false;  // variant 2
};

struct FailureCount {
    int32_t result = 0;
    uint64_t count = 0;
};

// The stream as the page reports it; counters run over the whole session,
// across restarts and a lost camera.
struct StreamHealth {
    uint64_t frames = 0;    // frames the viewer took from the grabber
    uint64_t sequence = 0;  // the camera's number of the last one
    uint32_t width = 0;
    uint32_t height = 0;
    double framesPerSecond = 0;
    uint64_t lostByCamera = 0;   // dropped by the driver before the viewer read them
    uint64_t skippedByPool = 0;  // newer frames came before the viewer took them (latest only)
    uint64_t shortFrames = 0;
    uint64_t failed = 0;
    std::vector<FailureCount> failures;
    double viewerCpuPercent = 0;  // the session thread's CPU time (histogram, JPEG) of one core
};

struct SessionStatus {
    bool connected = false;
    std::string message;  // why the camera is not connected
    CameraIdentity identity;
    ViewSettings settings;
    StreamHealth health;
};

// What a request that reached (or meant to reach) the camera gets back.
struct Outcome {
    int httpStatus = 200;  // 200 done; 400 refused before sending; 409 the camera refused; 503 no camera
    std::string message;
    int32_t result = 0;      // the camera call's result code
    std::string resultName;  // its name, "ERR_OUT_OF_RANGE"
    std::string body;        // a snapshot's PNG bytes
    uint8_t inputs = 0;      // the peripheral inputs, for readInputs
};

class CameraSession {
public:
    CameraSession(int32_t cameraIndex, FrameStore& store);
    ~CameraSession();
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;

    // Opens the camera and starts its stream and the session thread. Throws
    // tarvex::Error when the camera cannot be opened or started.
    void start();
    // Ends the thread, the stream and the camera. Waiting requests get 503.
    void stop();

    SessionStatus status() const;

    Outcome control(const ControlRequest& request);
    Outcome trigger();
    Outcome readInputs();
    // The frame shown last, as a PNG file.
    Outcome snapshotPng();

private:
    using Task = std::function<Outcome()>;
    struct QueuedTask {
        Task task;
        std::promise<Outcome> outcome;
    };

    Outcome runOnSession(Task task);
    void run();
    void runTasks();
    void openCamera();
    void startStream();
    void stopStream();
    void loseCamera(const std::string& why);
    void show(tarvex::Frame frame);
    void foldStreamCounters(bool streamEnded);
    Outcome applyControl(const ControlRequest& request);
    Outcome failed(const tarvex::Error& error);

    const int32_t cameraIndex_;
    FrameStore& store_;

    // Only the session thread (and start/stop before and after it) touches these.
    std::unique_ptr<tarvex::Camera> camera_;
    std::unique_ptr<tarvex::Grabber> grabber_;
    tarvex::Frame shown_;
    ViewSettings settings_;
    tarvex_grab_stats streamStats_{};  // the running stream's, last read
    uint64_t fpsWindowStartNs_ = 0;
    uint64_t fpsWindowFrames_ = 0;
    uint64_t cpuWindowStartNs_ = 0;

    mutable std::mutex statusMutex_;
    SessionStatus status_;
    StreamHealth endedStreams_;  // the counters of the streams before the running one

    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<std::unique_ptr<QueuedTask>> queue_;
    tarvex_grabber* wakeable_ = nullptr;  // the grabber whose wait a new task interrupts
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tarvex_tool::view
