/**
 * @file tarvex.hpp
 * @brief The C++ interface: an open camera as an object, settings as named
 * methods, and the grabber with a range of frames. Header-only, C++17, over
 * tarvex.h and tarvex_grab.h (link tarvex::grab, which brings tarvex::tarvex).
 *
 * @code
 * tarvex::cameraCount();                          // count the cameras first
 * tarvex::Camera camera(1);                       // BeginTarvex; EndTarvex when it goes
 * camera.setResolution(1);
 * camera.setWindow(0, 0, 640, 512);
 * camera.setExposure(800);
 * tarvex::Grabber grabber(camera);                // 4 buffers of 640 x 512, every frame
 * grabber.start();
 * for (tarvex::Frame& frame : grabber.frames()) { // frames until grabber.stop()
 *     show(frame.data(), frame.width(), frame.height());
 *     if (frame.lost() != 0) warn(frame.lost()); // the frame is given back when the body ends
 * }
 * @endcode
 *
 * @par Errors are exceptions
 * A call that fails throws tarvex::Error, a std::system_error whose code
 * holds the library's result (code().value(), in tarvex::category(), whose
 * messages are the results' names) and which names the function that
 * returned it. Exceptions, not std::error_code returns, because the failures
 * they report are exceptional (a camera that refuses a setting, a camera
 * unplugged), because an object that opens a camera in its constructor has
 * no other way to report that the open failed, and because a range-for over
 * frames has no place for a returned code: a lost camera ends the loop with
 * tarvex::CameraLost. What is not a failure is no exception: a time-out or
 * an interrupt gives an empty Frame, and a stop ends the range. Code that
 * must not throw uses the C functions through handle() and get().
 *
 * @par Threads
 * As in tarvex.h and tarvex_grab.h: a Camera's calls are made one at a
 * time, except that Grabber::stop may come from any thread and that a
 * grabber's own thread transfers beside the camera's other calls.
 */
#ifndef TARVEX_HPP
#define TARVEX_HPP

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "tarvex.h"
#include "tarvex_grab.h"

namespace tarvex {

// ---------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------

namespace detail {

class ResultCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "tarvex"; }
    std::string message(int result) const override {
        const char* named = tarvex_grab_result_name(result);
        std::string text = named != nullptr ? named : "result";
        return text + " (" + std::to_string(result) + ")";
    }
};

}  // namespace detail

/** The category of the camera and grab libraries' results: message(-9) is "ERR_DRIVER_CALL (-9)". */
inline const std::error_category& category() noexcept {
    static const detail::ResultCategory instance;
    return instance;
}

/** A failed call: the function that failed and its result. what(): "TarvexStartSnap: ERR_DRIVER_CALL (-9)".
 */
class Error : public std::system_error {
public:
    Error(const char* function, int32_t result)
        : std::system_error(result, category(), function), function_(function), result_(result) {}

    /** The C function that failed, "TarvexStartSnap". */
    const char* function() const noexcept { return function_; }
    /** Its result: a TARVEX_ERR_* or TARVEX_GRAB_E_* code, or a driver status passed through. */
    int32_t result() const noexcept { return result_; }
    /** The result's name ("ERR_DRIVER_CALL"), or nullptr for a value without one. */
    const char* name() const noexcept { return tarvex_grab_result_name(result_); }

private:
    const char* function_;
    int32_t result_;
};

/**
 * The stream ended because the camera was lost (unplugged, its handle
 * closed, its driver failing): result() is TARVEX_GRAB_E_CAMERA_LOST and
 * cause() the result of the transfer that showed it.
 */
class CameraLost : public Error {
public:
    explicit CameraLost(int32_t cause)
        : Error("tarvex_grab_wait", TARVEX_GRAB_E_CAMERA_LOST), cause_(cause) {}
    int32_t cause() const noexcept { return cause_; }

private:
    int32_t cause_;
};

namespace detail {

inline void check(const char* function, int32_t result) {
    if (result != 0) throw Error(function, result);
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Cameras
// ---------------------------------------------------------------------------

/** Counts the attached cameras again (TarvexGetDeviceNumber); Camera(index) opens one of them. */
inline int32_t cameraCount() {
    return TarvexGetDeviceNumber();
}

/** An output window, in pixels of the resolution mode it was set in. */
struct Window {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = TARVEX_SENSOR_WIDTH;
    int32_t height = TARVEX_SENSOR_HEIGHT;
    uint32_t bytes() const { return static_cast<uint32_t>(width) * static_cast<uint32_t>(height); }
};

/** An open camera: opened by the constructor, closed by the destructor (or close()). */
class Camera {
public:
    /** Opens camera `index` (1 to cameraCount()). Throws Error. */
    explicit Camera(int32_t index = 1) : index_(index) {
        detail::check("BeginTarvex", BeginTarvex(index, &handle_));
    }
    ~Camera() {
        if (handle_ != nullptr) EndTarvex(handle_);
    }
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;
    Camera(Camera&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)), index_(other.index_), window_(other.window_) {}
    Camera& operator=(Camera&& other) noexcept {
        if (this != &other) {
            if (handle_ != nullptr) EndTarvex(handle_);
            handle_ = std::exchange(other.handle_, nullptr);
            index_ = other.index_;
            window_ = other.window_;
        }
        return *this;
    }

    /** The handle for the C functions; null once closed. */
    CameraHandle handle() const noexcept { return handle_; }
    int32_t index() const noexcept { return index_; }

    /** Closes the camera now (EndTarvex), reporting a failure. */
    void close() {
        CameraHandle handle = std::exchange(handle_, nullptr);
        if (handle != nullptr) detail::check("EndTarvex", EndTarvex(handle));
    }

    // ---- Geometry ----
    /** 0: 1280 x 1024, 1: 640 x 512, 2: 320 x 256 output pixels. The window is not rescaled. */
    void setResolution(uint32_t mode) {
        detail::check("TarvexSetResolution", TarvexSetResolution(handle_, mode));
    }
    /** The output window, in pixels of the resolution mode; the frame size follows at the next start. */
    void setWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
        detail::check("TarvexSetOutputWindow", TarvexSetOutputWindow(handle_, x, y, width, height));
        window_ = Window{x, y, width, height};
    }
    /** The window last set through this object (the whole sensor at open). */
    Window window() const noexcept { return window_; }
    /** Horizontal and vertical blanking (TarvexSetDelay). */
    void setBlanking(int32_t horizontal, int32_t vertical) {
        detail::check("TarvexSetDelay", TarvexSetDelay(handle_, horizontal, vertical));
    }
    void setMirror(bool on) {
        detail::check("TarvexEnableVideoMirror", TarvexEnableVideoMirror(handle_, 0, on ? 1 : 0));
    }

    // ---- Analog controls ----
    /** Exposure, 0 to 16383. */
    void setExposure(int32_t value) {
        detail::check("TarvexAECControl", TarvexAECControl(handle_, 1, value));
    }
    /** Exposure delay, 0 to 2047. */
    void setExposureDelay(int32_t value) {
        detail::check("TarvexAECControl", TarvexAECControl(handle_, 2, value));
    }
    /** Gain of channel 0 to 3 of the 2 x 2 pattern, 0 to 127. */
    void setGain(uint32_t channel, int32_t value) {
        detail::check("TarvexAGCControl", TarvexAGCControl(handle_, 16 + channel, value));
    }
    /** ADC mode byte (the camera opens with 2). */
    void setAdcMode(int32_t mode) { detail::check("TarvexADCControl", TarvexADCControl(handle_, 0, mode)); }
    /** ADC level of channel 0 to 3, 0 to 511. */
    void setAdcLevel(uint32_t channel, int32_t value) {
        detail::check("TarvexADCControl", TarvexADCControl(handle_, 16 + channel, value));
    }

    // ---- Acquisition ----
    /** 0: continuous; 1 to 3: a frame per trigger. */
    void setSnapMode(uint32_t mode) { detail::check("TarvexSetSnapMode", TarvexSetSnapMode(handle_, mode)); }
    /** Fires the trigger once. */
    void trigger() { detail::check("TarvexTriggerShot", TarvexTriggerShot(handle_)); }
    void setTriggerPolarity(uint32_t polarity) {
        detail::check("TarvexSetTriggerPolarity", TarvexSetTriggerPolarity(handle_, polarity));
    }
    void setStrobePolarity(uint32_t polarity) {
        detail::check("TarvexSetStrobePolarity", TarvexSetStrobePolarity(handle_, polarity));
    }
    void setSnapSpeed(uint32_t speed) {
        detail::check("TarvexSetSnapSpeed", TarvexSetSnapSpeed(handle_, speed));
    }

    /** Starts the stream without a grabber (frames then come from transfer()). */
    void startStream() { detail::check("TarvexStartSnap", TarvexStartSnap(handle_)); }
    void stopStream() { detail::check("TarvexStopSnap", TarvexStopSnap(handle_)); }
    /**
     * One frame into `buffer` (at least window().bytes()), on this thread.
     * Returns the transfer status: 0, or the frames the driver lost before
     * this one. Throws Error when the transfer fails.
     */
    int32_t transfer(void* buffer, uint32_t& bytes) {
        int32_t status = TarvexTransfer(handle_, buffer, &bytes);
        if (status < 0) throw Error("TarvexTransfer", status);
        return status;
    }

    // ---- Information ----
    /** The identification ("UA" or "S4"). */
    std::string identification() const { return text(TARVEX_INFO_IDENTIFICATION, 2); }
    /** The model string, 12 characters. */
    std::string model() const { return text(TARVEX_INFO_MODEL, 12); }
    /** The device release number, 0x0100 for 1.00. */
    uint16_t release() const { return word(TARVEX_INFO_RELEASE); }
    /** The sensor's identification register. */
    uint16_t sensorId() const { return word(TARVEX_INFO_SENSOR_ID); }

private:
    std::string text(uint32_t type, int32_t length) const {
        std::string value(static_cast<size_t>(length), '\0');
        int32_t size = length;
        detail::check("TarvexGetDeviceInfo", TarvexGetDeviceInfo(handle_, type, value.data(), &size));
        return value;
    }
    uint16_t word(uint32_t type) const {
        uint16_t value = 0;
        int32_t size = sizeof value;
        detail::check("TarvexGetDeviceInfo", TarvexGetDeviceInfo(handle_, type, &value, &size));
        return value;
    }

    CameraHandle handle_ = nullptr;
    int32_t index_;
    Window window_;
};

// ---------------------------------------------------------------------------
// Grabbing
// ---------------------------------------------------------------------------

enum class GrabMode : int32_t {
    EveryFrame =
        TARVEX_GRAB_EVERY_FRAME,  ///< every frame, in order; with no free buffer the grab thread waits
    LatestOnly = TARVEX_GRAB_LATEST_ONLY,  ///< only the newest frame waits to be taken
};

struct GrabOptions {
    GrabMode mode = GrabMode::EveryFrame;
    /** Buffers the grabber allocates itself (0 when all come from addBuffer). */
    uint32_t buffers = 4;
    /** Failed transfers in a row after which the camera counts as lost (0: never). */
    uint32_t failuresToGiveUp = 50;
    /** The window set at each start; none: the camera's window(). */
    std::optional<Window> window;
};

/** A frame held from a grabber; given back to the pool when it is destroyed or release()d. */
class Frame {
public:
    Frame() = default;
    ~Frame() { release(); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    Frame(Frame&& other) noexcept
        : grabber_(std::exchange(other.grabber_, nullptr)), frame_(std::exchange(other.frame_, nullptr)) {}
    Frame& operator=(Frame&& other) noexcept {
        if (this != &other) {
            release();
            grabber_ = std::exchange(other.grabber_, nullptr);
            frame_ = std::exchange(other.frame_, nullptr);
        }
        return *this;
    }

    /** False for an empty frame (a time-out, an interrupt, the end). */
    explicit operator bool() const noexcept { return frame_ != nullptr; }

    const uint8_t* data() const noexcept { return static_cast<const uint8_t*>(frame_->data); }
    uint32_t bytes() const noexcept { return frame_->bytes; }
    uint32_t width() const noexcept { return frame_->width; }
    uint32_t height() const noexcept { return frame_->height; }
    /** Whether the driver delivered the whole window. */
    bool complete() const noexcept { return frame_->bytes == frame_->width * frame_->height; }
    uint64_t sequence() const noexcept { return frame_->sequence; }
    uint64_t timestampNs() const noexcept { return frame_->timestamp_ns; }
    int32_t status() const noexcept { return frame_->status; }
    uint32_t lostByCamera() const noexcept { return frame_->lost_by_camera; }
    uint32_t lostByPool() const noexcept { return frame_->lost_by_pool; }
    /** All frames lost just before this one. */
    uint64_t lost() const noexcept { return uint64_t{frame_->lost_by_camera} + frame_->lost_by_pool; }
    /** The user pointer of the caller's buffer (nullptr for the grabber's own). */
    void* user() const noexcept { return frame_->user; }
    const tarvex_grab_frame& raw() const noexcept { return *frame_; }

    /** Gives the frame back now; the Frame is empty afterwards. */
    void release() noexcept {
        if (frame_ != nullptr) tarvex_grab_release(grabber_, frame_);
        grabber_ = nullptr;
        frame_ = nullptr;
    }

private:
    friend class Grabber;
    Frame(tarvex_grabber* grabber, const tarvex_grab_frame* frame) : grabber_(grabber), frame_(frame) {}

    tarvex_grabber* grabber_ = nullptr;
    const tarvex_grab_frame* frame_ = nullptr;
};

/**
 * A camera's grabber (tarvex_grab.h): a grab thread that fills a pool of
 * buffers. Destroying it stops the stream; Frames must be gone by then.
 */
class Grabber {
public:
    /** A grabber for `camera`, which must outlive it. Throws Error. */
    explicit Grabber(Camera& camera, const GrabOptions& options = {}) {
        tarvex_grab_config config;
        tarvex_grab_config_init(&config);
        Window window = options.window.value_or(camera.window());
        config.mode = static_cast<int32_t>(options.mode);
        config.x = window.x;
        config.y = window.y;
        config.width = static_cast<uint32_t>(window.width);
        config.height = static_cast<uint32_t>(window.height);
        config.buffer_count = options.buffers;
        config.failures_to_give_up = options.failuresToGiveUp;
        detail::check("tarvex_grab_create", tarvex_grab_create(camera.handle(), &config, &grabber_));
    }
    ~Grabber() { tarvex_grab_destroy(grabber_); }
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;

    /** The grabber for the C functions. */
    tarvex_grabber* get() const noexcept { return grabber_; }

    /** Adds a buffer of the caller's (at least a frame); returns its index. Throws Error. */
    uint32_t addBuffer(void* data, uint32_t capacity, void* user = nullptr) {
        int32_t index = tarvex_grab_add_buffer(grabber_, data, capacity, user);
        if (index < 0) throw Error("tarvex_grab_add_buffer", index);
        return static_cast<uint32_t>(index);
    }

    /** Sets the window and starts the stream and the grab thread. Throws Error. */
    void start() {
        ended_.store(false);
        detail::check("tarvex_grab_start", tarvex_grab_start(grabber_));
    }
    /** Ends the stream, from any thread; frames fetched before can still be taken. Throws Error. */
    void stop() { detail::check("tarvex_grab_stop", tarvex_grab_stop(grabber_)); }
    /** Wakes the threads waiting in next(): their next() returns an empty Frame. */
    void interrupt() noexcept { tarvex_grab_interrupt(grabber_); }

    /** The next frame, waiting as long as it takes; empty once the stream was stopped. */
    Frame next() { return take(-1); }
    /** The next frame; empty after `timeout`, after an interrupt, or once the stream was stopped. */
    Frame next(std::chrono::milliseconds timeout) {
        auto ms = timeout.count();
        return take(ms < 0 ? 0 : ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms));
    }
    /** Whether next() has seen the end of a stopped stream (a lost camera throws instead). */
    bool ended() const noexcept { return ended_.load(); }

    tarvex_grab_stats statistics() const {
        tarvex_grab_stats stats{};
        tarvex_grab_get_stats(grabber_, &stats, sizeof stats);
        return stats;
    }

    class Sentinel {};
    /** Iterates over frames: each is given back when the iterator moves on. */
    class Iterator {
    public:
        explicit Iterator(Grabber* grabber) : grabber_(grabber) { advance(); }
        Frame& operator*() noexcept { return frame_; }
        Frame* operator->() noexcept { return &frame_; }
        Iterator& operator++() {
            advance();
            return *this;
        }
        bool operator!=(Sentinel) const noexcept { return static_cast<bool>(frame_); }
        bool operator==(Sentinel) const noexcept { return !frame_; }

    private:
        void advance() {
            frame_.release();
            frame_ = grabber_->next();
        }
        Grabber* grabber_;
        Frame frame_;
    };
    /** Frames until the stream is stopped: for (tarvex::Frame& frame : grabber.frames()). */
    class Frames {
    public:
        explicit Frames(Grabber* grabber) : grabber_(grabber) {}
        Iterator begin() { return Iterator(grabber_); }
        Sentinel end() const noexcept { return {}; }

    private:
        Grabber* grabber_;
    };
    Frames frames() noexcept { return Frames(this); }

private:
    Frame take(int32_t timeoutMs) {
        const tarvex_grab_frame* frame = nullptr;
        int32_t result = tarvex_grab_wait(grabber_, timeoutMs, &frame);
        switch (result) {
            case 0:
                return Frame(grabber_, frame);
            case TARVEX_GRAB_E_TIMEOUT:
            case TARVEX_GRAB_E_INTERRUPTED:
                return Frame();
            case TARVEX_GRAB_E_STOPPED:
                ended_.store(true);
                return Frame();
            case TARVEX_GRAB_E_CAMERA_LOST:
                throw CameraLost(statistics().end_cause);
            default:
                throw Error("tarvex_grab_wait", result);
        }
    }

    tarvex_grabber* grabber_ = nullptr;
    std::atomic<bool> ended_{false};
};

}  // namespace tarvex

#endif  // TARVEX_HPP
