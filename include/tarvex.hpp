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

/// @cond INTERNAL
namespace detail {

// The messages of category(): a result's name and value.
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
/// @endcond

/** The category of the camera and grab libraries' results: message(-9) is "ERR_DRIVER_CALL (-9)". */
inline const std::error_category& category() noexcept {
    static const detail::ResultCategory instance;
    return instance;
}

/**
 * A failed call: the function that failed and its result. code() is the
 * result in category(); what() reads "TarvexStartSnap: ERR_DRIVER_CALL (-9)".
 */
class Error : public std::system_error {
public:
    /**
     * The failure of `function`, which returned `result`. `function` is kept
     * as a pointer, not copied: pass a string that lives as long as the
     * program (a literal).
     */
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
    /** The loss that tarvex_grab_wait reported; `cause` as tarvex_grab_stats::end_cause. */
    explicit CameraLost(int32_t cause)
        : Error("tarvex_grab_wait", TARVEX_GRAB_E_CAMERA_LOST), cause_(cause) {}
    /**
     * The result of the transfer that showed the loss: TARVEX_ERR_INVALID_HANDLE
     * (the handle was closed), TARVEX_ERR_DRIVER_CALL or
     * TARVEX_ERR_STATUS_QUERY (unplugged, driver gone), or what the last of
     * tarvex_grab_config::failures_to_give_up failed transfers in a row
     * returned.
     */
    int32_t cause() const noexcept { return cause_; }

private:
    int32_t cause_;
};

/// @cond INTERNAL
namespace detail {

// Throws the Error of `function` when its result is not 0.
inline void check(const char* function, int32_t result) {
    if (result != 0) throw Error(function, result);
}

}  // namespace detail
/// @endcond

// ---------------------------------------------------------------------------
// Cameras
// ---------------------------------------------------------------------------

/** Counts the attached cameras again (TarvexGetDeviceNumber); Camera(index) opens one of them. */
inline int32_t cameraCount() {
    return TarvexGetDeviceNumber();
}

/** An output window, in pixels of the resolution mode it was set in. */
struct Window {
    int32_t x = 0;                          ///< Left edge.
    int32_t y = 0;                          ///< Top edge.
    int32_t width = TARVEX_SENSOR_WIDTH;    ///< Width, 4 or more for the camera to take it.
    int32_t height = TARVEX_SENSOR_HEIGHT;  ///< Height, 3 or more for the camera to take it.
    /** The size of a frame of this window: width x height bytes, one per pixel. */
    uint32_t bytes() const { return static_cast<uint32_t>(width) * static_cast<uint32_t>(height); }
};

/**
 * An open camera: opened by the constructor, closed by the destructor (or
 * close()). Each setting is one call of tarvex.h, with its ranges and its
 * rules for what a failure leaves unchanged; a failure throws Error and
 * leaves the object as it was. The calls on one Camera are made one at a
 * time, as tarvex.h says of a camera's calls.
 */
class Camera {
public:
    /**
     * Opens camera `index` (1 to cameraCount(); BeginTarvex), which sends
     * the camera's initial settings. Throws Error (TARVEX_ERR_NO_DEVICE for
     * an index outside the count); then nothing stays open.
     */
    explicit Camera(int32_t index = 1) : index_(index) {
        detail::check("BeginTarvex", BeginTarvex(index, &handle_));
    }
    /** Closes the camera (EndTarvex) unless it was closed; a failure is not reported: close() reports it. */
    ~Camera() {
        if (handle_ != nullptr) EndTarvex(handle_);
    }
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;
    /** Takes over `other`'s open camera; `other` is left closed (handle() null). */
    Camera(Camera&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)), index_(other.index_), window_(other.window_) {}
    /**
     * Closes this object's camera (EndTarvex, its result not reported) and
     * takes over `other`'s; `other` is left closed.
     */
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
    /** The index the camera was opened with (1-based). */
    int32_t index() const noexcept { return index_; }

    /**
     * Closes the camera now (EndTarvex), and throws Error when that failed;
     * either way the object is closed afterwards (handle() null), and
     * closing a closed one does nothing.
     */
    void close() {
        CameraHandle handle = std::exchange(handle_, nullptr);
        if (handle != nullptr) detail::check("EndTarvex", EndTarvex(handle));
    }

    // ---- Geometry ----
    /**
     * Resolution mode: 0: 1280 x 1024, 1: 640 x 512, 2: 320 x 256 output
     * pixels (TarvexSetResolution; mode 3 has no output size). The window is
     * not rescaled: set it again with setWindow(). Throws Error; the mode is
     * then unchanged.
     */
    void setResolution(uint32_t mode) {
        detail::check("TarvexSetResolution", TarvexSetResolution(handle_, mode));
    }
    /**
     * The output window, in pixels of the resolution mode (TarvexSetOutputWindow):
     * width 4 or more, height 3 or more. The frame size, width x height
     * bytes, follows at the next start. Throws Error; the window and
     * window() are then unchanged.
     */
    void setWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
        detail::check("TarvexSetOutputWindow", TarvexSetOutputWindow(handle_, x, y, width, height));
        window_ = Window{x, y, width, height};
    }
    /**
     * The window last set through setWindow() (the whole sensor at open); a
     * Grabber made without a window of its own sets this one. A window set
     * through handle() or a change of resolution mode does not show here.
     */
    Window window() const noexcept { return window_; }
    /** Horizontal (-9 to 2038) and vertical (-25 to 2022) blanking (TarvexSetDelay). Throws Error. */
    void setBlanking(int32_t horizontal, int32_t vertical) {
        detail::check("TarvexSetDelay", TarvexSetDelay(handle_, horizontal, vertical));
    }
    /** Mirroring (TarvexEnableVideoMirror): on reverses both the rows and the columns. Throws Error. */
    void setMirror(bool on) {
        detail::check("TarvexEnableVideoMirror", TarvexEnableVideoMirror(handle_, 0, on ? 1 : 0));
    }

    // ---- Analog controls ----
    /** Exposure, 0 to 16383 (TarvexAECControl, selector 1). Throws Error. */
    void setExposure(int32_t value) {
        detail::check("TarvexAECControl", TarvexAECControl(handle_, 1, value));
    }
    /** Exposure delay, 0 to 2047 (TarvexAECControl, selector 2). Throws Error. */
    void setExposureDelay(int32_t value) {
        detail::check("TarvexAECControl", TarvexAECControl(handle_, 2, value));
    }
    /**
     * Gain of channel 0 to 3 (one pixel each of the 2 x 2 pattern), 0 to 127
     * (TarvexAGCControl, selector 16 + channel). Throws Error
     * (TARVEX_ERR_BAD_SELECTOR for a channel above 3).
     */
    void setGain(uint32_t channel, int32_t value) {
        detail::check("TarvexAGCControl", TarvexAGCControl(handle_, 16 + channel, value));
    }
    /** ADC mode byte (TarvexADCControl, selector 0; the camera opens with 2). Throws Error. */
    void setAdcMode(int32_t mode) { detail::check("TarvexADCControl", TarvexADCControl(handle_, 0, mode)); }
    /** ADC level of channel 0 to 3, 0 to 511 (TarvexADCControl, selector 16 + channel). Throws Error. */
    void setAdcLevel(uint32_t channel, int32_t value) {
        detail::check("TarvexADCControl", TarvexADCControl(handle_, 16 + channel, value));
    }

    // ---- Acquisition ----
    /**
     * Acquisition mode (TarvexSetSnapMode): 0 continuous (the camera opens
     * with it); 1 to 3 snapshot, a frame per trigger. Throws Error.
     */
    void setSnapMode(uint32_t mode) { detail::check("TarvexSetSnapMode", TarvexSetSnapMode(handle_, mode)); }
    /** Fires the trigger once (TarvexTriggerShot): one frame in a snapshot mode. Throws Error. */
    void trigger() { detail::check("TarvexTriggerShot", TarvexTriggerShot(handle_)); }
    /**
     * Trigger polarity (TarvexSetTriggerPolarity): the low byte goes to the
     * camera's firmware; the camera opens with 1. Throws Error; the recorded
     * polarity is then unchanged.
     */
    void setTriggerPolarity(uint32_t polarity) {
        detail::check("TarvexSetTriggerPolarity", TarvexSetTriggerPolarity(handle_, polarity));
    }
    /** Strobe polarity (TarvexSetStrobePolarity), as setTriggerPolarity(); the camera opens with 1. */
    void setStrobePolarity(uint32_t polarity) {
        detail::check("TarvexSetStrobePolarity", TarvexSetStrobePolarity(handle_, polarity));
    }
    /** Snap speed (TarvexSetSnapSpeed), as setTriggerPolarity(); the camera opens with 1. */
    void setSnapSpeed(uint32_t speed) {
        detail::check("TarvexSetSnapSpeed", TarvexSetSnapSpeed(handle_, speed));
    }

    /**
     * Starts the stream without a grabber (TarvexStartSnap; frames then come
     * from transfer()). The frame size becomes that of the window now set.
     * Throws Error; the stream then counts as not started.
     */
    void startStream() { detail::check("TarvexStartSnap", TarvexStartSnap(handle_)); }
    /**
     * Stops the stream (TarvexStopSnap; also when none runs). May come from
     * another thread while transfer() waits for its frame, which then fails.
     * Throws Error; the stream then counts as still running.
     */
    void stopStream() { detail::check("TarvexStopSnap", TarvexStopSnap(handle_)); }
    /**
     * One frame into `buffer` (TarvexTransfer), on this thread: it waits
     * until the driver has the frame. `buffer` holds at least the frame size
     * of the last start (window().bytes() when the window was set here);
     * `bytes` receives the bytes placed, fewer for a short frame. Returns
     * the transfer status: 0, or the frames the driver lost before this one.
     * Throws Error when the transfer fails (a negative driver status comes
     * through as the result).
     */
    int32_t transfer(void* buffer, uint32_t& bytes) {
        int32_t status = TarvexTransfer(handle_, buffer, &bytes);
        if (status < 0) throw Error("TarvexTransfer", status);
        return status;
    }

    // ---- Information ----
    /** The identification, 2 characters ("UA" or "S4"). Throws Error. */
    std::string identification() const { return text(TARVEX_INFO_IDENTIFICATION, 2); }
    /** The model string (string descriptor 2): its first 12 characters. Throws Error. */
    std::string model() const { return text(TARVEX_INFO_MODEL, 12); }
    /** The device release number, 0x0100 for 1.00. Throws Error. */
    uint16_t release() const { return word(TARVEX_INFO_RELEASE); }
    /** The sensor's identification register (0x00), read from the sensor. Throws Error. */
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

/** How a Grabber hands out frames (tarvex_grab_config::mode). */
enum class GrabMode : int32_t {
    EveryFrame =
        TARVEX_GRAB_EVERY_FRAME,  ///< every frame, in order; with no free buffer the grab thread waits
    LatestOnly = TARVEX_GRAB_LATEST_ONLY,  ///< only the newest frame waits to be taken
};

/** How a Grabber works; the defaults are those of tarvex_grab_config_init. */
struct GrabOptions {
    /** Every frame (the default) or the latest only. */
    GrabMode mode = GrabMode::EveryFrame;
    /** Buffers the grabber allocates itself (0 when all come from addBuffer). */
    uint32_t buffers = 4;
    /** Failed transfers in a row after which the camera counts as lost (0: never). */
    uint32_t failuresToGiveUp = 50;
    /** The window set at each start; none: the camera's window(). */
    std::optional<Window> window;
};

/**
 * A frame held from a grabber; given back to the pool when it is destroyed or
 * release()d, which must happen before its Grabber goes. The accessors read
 * tarvex_grab_frame and may be called only on a Frame that holds a frame
 * (operator bool). A Frame may be moved to another thread and released there.
 */
class Frame {
public:
    /** An empty frame. */
    Frame() = default;
    /** Gives the frame back (release()). */
    ~Frame() { release(); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    /** Takes over `other`'s frame; `other` is left empty. */
    Frame(Frame&& other) noexcept
        : grabber_(std::exchange(other.grabber_, nullptr)), frame_(std::exchange(other.frame_, nullptr)) {}
    /** Gives this Frame's own frame back and takes over `other`'s; `other` is left empty. */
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

    /** The pixels: 8-bit grey, row after row of width(); valid until the frame is released. */
    const uint8_t* data() const noexcept { return static_cast<const uint8_t*>(frame_->data); }
    /** The bytes the driver placed: width() x height(), fewer for a short frame. */
    uint32_t bytes() const noexcept { return frame_->bytes; }
    /** The window's width in pixels. */
    uint32_t width() const noexcept { return frame_->width; }
    /** The window's height in pixels. */
    uint32_t height() const noexcept { return frame_->height; }
    /** Whether the driver delivered the whole window. */
    bool complete() const noexcept { return frame_->bytes == frame_->width * frame_->height; }
    /** The sensor's frame number, 1 for the first frame after the start (tarvex_grab_frame::sequence). */
    uint64_t sequence() const noexcept { return frame_->sequence; }
    /** When the frame's transfer returned: tarvex_grab_clock_ns(), monotonic nanoseconds. */
    uint64_t timestampNs() const noexcept { return frame_->timestamp_ns; }
    /** The transfer status: 0, or the frames the driver dropped since the previous read. */
    int32_t status() const noexcept { return frame_->status; }
    /** Frames lost just before this one because the grab thread did not read them in time. */
    uint32_t lostByCamera() const noexcept { return frame_->lost_by_camera; }
    /** Frames lost just before this one for want of a free buffer, or recycled unclaimed (latest only). */
    uint32_t lostByPool() const noexcept { return frame_->lost_by_pool; }
    /** All frames lost just before this one. */
    uint64_t lost() const noexcept { return uint64_t{frame_->lost_by_camera} + frame_->lost_by_pool; }
    /** The user pointer of the caller's buffer (nullptr for the grabber's own). */
    void* user() const noexcept { return frame_->user; }
    /** Everything the grabber knows about the frame, as the C interface hands it out. */
    const tarvex_grab_frame& raw() const noexcept { return *frame_; }

    /** Gives the frame back now, from any thread; the Frame is empty afterwards (empty: nothing happens). */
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
 * From start() to the end of the stream it owns the camera's stream and
 * window (see "The camera while grabbing" in tarvex_grab.h); the Camera's
 * settings and trigger may still be used. stop(), interrupt(), statistics()
 * and next() may be called from any thread, next() from several at once
 * (each frame goes to one of them).
 */
class Grabber {
public:
    /**
     * A grabber for `camera`, which must outlive it, with its own buffers of
     * one frame of the window each. Nothing is sent to the camera before
     * start(). Throws Error (TARVEX_GRAB_E_INVALID, TARVEX_GRAB_E_NO_MEMORY).
     */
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
    /** Stops the stream if it runs, waits for the grab thread and frees the grabber's own buffers. */
    ~Grabber() { tarvex_grab_destroy(grabber_); }
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;

    /** The grabber for the C functions. */
    tarvex_grabber* get() const noexcept { return grabber_; }

    /**
     * Adds a buffer of the caller's (at least a frame), free for the grab
     * thread at once; it must live as long as the Grabber, which never frees
     * it. `user` comes back with every frame in it. Returns its index.
     * Throws Error; the pool is then unchanged.
     */
    uint32_t addBuffer(void* data, uint32_t capacity, void* user = nullptr) {
        int32_t index = tarvex_grab_add_buffer(grabber_, data, capacity, user);
        if (index < 0) throw Error("tarvex_grab_add_buffer", index);
        return static_cast<uint32_t>(index);
    }

    /**
     * Sets the window and starts the stream and the grab thread
     * (tarvex_grab_start); statistics start again from 0. Throws Error
     * (TARVEX_GRAB_E_STATE: streaming already, no buffer, or another
     * grabber streams from the camera; or the camera's result); then
     * nothing streams.
     */
    void start() {
        ended_.store(false);
        detail::check("tarvex_grab_start", tarvex_grab_start(grabber_));
    }
    /**
     * Ends the stream, from any thread, also while a transfer waits for its
     * frame; frames fetched before can still be taken. Returns when the grab
     * thread has finished. Throws Error when TarvexStopSnap failed (the
     * stream has ended all the same).
     */
    void stop() { detail::check("tarvex_grab_stop", tarvex_grab_stop(grabber_)); }
    /**
     * Wakes the threads waiting in next(), from any thread: their next()
     * returns an empty Frame and ended() stays false; the stream goes on.
     */
    void interrupt() noexcept { tarvex_grab_interrupt(grabber_); }

    /**
     * The next frame, waiting as long as it takes. Empty after an
     * interrupt() or once the stream was stopped and its frames taken; throws
     * CameraLost once a lost stream's frames are taken, Error
     * (TARVEX_GRAB_E_STATE) before the first start.
     */
    Frame next() { return take(-1); }
    /**
     * The next frame; empty after `timeout` (a negative one waits not at
     * all), after an interrupt(), or once the stream was stopped. Throws as
     * next().
     */
    Frame next(std::chrono::milliseconds timeout) {
        auto ms = timeout.count();
        return take(ms < 0 ? 0 : ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms));
    }
    /** Whether next() has seen the end of a stopped stream (a lost camera throws instead). */
    bool ended() const noexcept { return ended_.load(); }

    /** What the stream has done so far (tarvex_grab_get_stats), from any thread. */
    tarvex_grab_stats statistics() const {
        tarvex_grab_stats stats{};
        tarvex_grab_get_stats(grabber_, &stats, sizeof stats);
        return stats;
    }

    /** The end of frames(). */
    class Sentinel {};
    /** Iterates over frames: each is given back when the iterator moves on. */
    class Iterator {
    public:
        /** Waits for the first frame (next()). */
        explicit Iterator(Grabber* grabber) : grabber_(grabber) { advance(); }
        /** The frame now held. */
        Frame& operator*() noexcept { return frame_; }
        /** The frame now held. */
        Frame* operator->() noexcept { return &frame_; }
        /** Gives the frame back and waits for the next one (next()). */
        Iterator& operator++() {
            advance();
            return *this;
        }
        /** True while the iterator holds a frame. */
        bool operator!=(Sentinel) const noexcept { return static_cast<bool>(frame_); }
        /** True once next() gave an empty frame: the end. */
        bool operator==(Sentinel) const noexcept { return !frame_; }

    private:
        void advance() {
            frame_.release();
            frame_ = grabber_->next();
        }
        Grabber* grabber_;
        Frame frame_;
    };
    /** The range of frames(). */
    class Frames {
    public:
        /** The frames of `grabber`. */
        explicit Frames(Grabber* grabber) : grabber_(grabber) {}
        /** Waits for the first frame. */
        Iterator begin() { return Iterator(grabber_); }
        /** The end. */
        Sentinel end() const noexcept { return {}; }

    private:
        Grabber* grabber_;
    };
    /**
     * The frames as they come, for (tarvex::Frame& frame : grabber.frames()):
     * each frame is given back when the loop moves on. The loop ends when
     * next() gives an empty frame: the stream was stopped (ended() is then
     * true) or interrupt() was called (ended() false); a lost camera throws
     * CameraLost out of it.
     */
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
