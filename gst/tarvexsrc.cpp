/*
 * Implements tarvexsrc, a live push source whose buffers are filled in place by the acquisition
 * engine's buffer pool. Properties update SourceSettings under settingsLock; controls reach an
 * open camera directly, while changes that alter caps or the grabber set restartPending and wake
 * the engine. start opens the camera and sends the controls, getCaps offers sizes from the
 * settings, setCaps records the geometry, and decideAllocation keeps or rebuilds the pool. create
 * renegotiates when a restart is pending, acquires a filled buffer, stamps its times and offsets
 * and reports lost frames. Camera calls go through cameraLock; the pool pointer sits under the
 * object lock.
 */
#include "tarvexsrc.h"

#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include "engine_buffer_pool.h"
#include "source_settings.h"
#include "tarvex_grab.h"

GST_DEBUG_CATEGORY_STATIC(tarvex_src_debug);
// Makes the GST_WARNING_OBJECT calls below log to the tarvexsrc category.
#define GST_CAT_DEFAULT tarvex_src_debug

namespace tarvex_gst {
namespace {

// Property ids start after PROP_0 because GObject does not accept 0 as a property id.
enum Property {
    PROP_0,
    PROP_CAMERA,
    PROP_RESOLUTION,
    PROP_WINDOW,
    PROP_DELAY,
    PROP_MIRROR,
    PROP_EXPOSURE,
    PROP_EXPOSURE_DELAY,
    PROP_GAIN,
    PROP_ADC_LEVEL,
    PROP_ADC_MODE,
    PROP_SNAPSHOT,
    PROP_BUFFERS,
    PROP_LATEST_ONLY,
};

// signals holds the id of the "trigger" action signal, filled in by class_init.
enum Signal { SIGNAL_TRIGGER, SIGNAL_COUNT };
guint signals[SIGNAL_COUNT];

// The template admits any size up to the largest mode, with floors of 4 by 3 matching the window
// minimums setProperty enforces; getCaps narrows it to the exact sizes the settings allow.
GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("video/x-raw, format = (string) GRAY8, "
                                            "width = (int) [ 4, 1280 ], height = (int) [ 3, 1024 ], "
                                            "framerate = (fraction) [ 0/1, MAX ], "
                                            "pixel-aspect-ratio = (fraction) 1/1"));

// The geometry a negotiation settled on: the resolution mode and the window
// in its pixels.
struct Geometry {
    // Resolution mode later passed to TarvexSetResolution; x and y are the window's offset in that
    // mode's pixels, 0 for the whole picture.
    int32_t mode = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

}  // namespace

// The element's state beside its GObject: settings, the open camera and the
// pool whose grabber streams.
struct SourceState {
    std::mutex settingsLock;  // settings
    SourceSettings settings;
    std::mutex cameraLock;  // this program's calls on the camera, one at a time
    CameraHandle camera = nullptr;
    std::atomic<bool> restartPending{false};   // a setting that makes new caps or a new grabber changed
    Geometry geometry;                         // from the last set_caps (streaming thread)
    std::atomic<uint64_t> negotiatedBytes{0};  // its frame size, for queries from any thread
    TarvexEngineBufferPool* pool = nullptr;    // the pool in use (a reference), under the object lock
    std::atomic<bool> snapshot{false};         // triggered frames: no fixed frame time
    std::atomic<uint64_t> latencyBytes{0};     // the frame size the latency was last given for
    uint64_t lostReported = 0;                 // frames lost so far in this stream
    // Buffers handed downstream since start; together with lostReported it fills the QoS buffer
    // statistics, and both are written only by start and create's path.
    uint64_t delivered = 0;
};

}  // namespace tarvex_gst

// GstPushSrc must come first so GObject casts work; state is a heap C++ object made in
// tarvex_src_init and deleted in finalize, so its mutexes and atomics are properly constructed.
struct _TarvexSrc {
    GstPushSrc parent;
    tarvex_gst::SourceState* state;
};

// Defines tarvex_src_get_type and tarvex_src_parent_class, which finalize and query use to chain
// up to GstPushSrc.
G_DEFINE_TYPE(TarvexSrc, tarvex_src, GST_TYPE_PUSH_SRC)

namespace tarvex_gst {
namespace {

SourceState& stateOf(gpointer element) {
    return *TARVEX_SRC(element)->state;
}

// Builds text of the form "NAME (code): explanation", using "result" when the grab library has no
// name for the code and leaving off the explanation when TarvexResultText gives none.
std::string resultText(int32_t result) {
    const char* name = tarvex_grab_result_name(result);
    std::string text = std::string(name != nullptr ? name : "result") + " (" + std::to_string(result) + ")";
    const char* explanation = TarvexResultText(result);
    if (explanation != nullptr) text += std::string(": ") + explanation;
    return text;
}

// Takes a reference under the object lock, so the pool stays alive even if replacePool swaps it
// out meanwhile; every caller must gst_object_unref a non-null result.
TarvexEngineBufferPool* currentPool(TarvexSrc* src) {
    GST_OBJECT_LOCK(src);
    TarvexEngineBufferPool* pool = src->state->pool;
    if (pool != nullptr) gst_object_ref(pool);
    GST_OBJECT_UNLOCK(src);
    return pool;
}

// Takes its own reference on the new pool and drops the old one only after unlocking, so a final
// unref that finalizes the old pool does not run while the object lock is held.
void replacePool(TarvexSrc* src, TarvexEngineBufferPool* pool) {
    GST_OBJECT_LOCK(src);
    TarvexEngineBufferPool* old = src->state->pool;
    src->state->pool = pool != nullptr ? static_cast<TarvexEngineBufferPool*>(gst_object_ref(pool)) : nullptr;
    GST_OBJECT_UNLOCK(src);
    if (old != nullptr) gst_object_unref(old);
}

// A failure to stop is only logged, because stop and restart go on regardless.
void stopStream(TarvexSrc* src) {
    if (TarvexEngineBufferPool* pool = currentPool(src)) {
        int32_t result = stopEngineStream(pool);
        if (result != 0) GST_WARNING_OBJECT(src, "stopping the stream: %s", resultText(result).c_str());
        gst_object_unref(pool);
    }
}

// Sends a control that changed while the camera is open.
void applyWhileOpen(TarvexSrc* src, Control control) {
    SourceState& state = *src->state;
    // cameraLock is held for the whole call so start or stop cannot open or close the camera in
    // between, and the control does not interleave with other holders of the lock, including the
    // engine given it in decideAllocation.
    std::lock_guard<std::mutex> cameraLock(state.cameraLock);
    // With the camera closed the setting is only stored; start sends it together with the others.
    if (state.camera == nullptr) return;
    SourceSettings settings;
    {
        std::lock_guard<std::mutex> lock(state.settingsLock);
        // A copy is taken so settingsLock is released before the camera call, and other property
        // reads and writes are not held up by the camera.
        settings = state.settings;
    }
    if (Failure failure = applyControl(state.camera, settings, control))
        GST_ELEMENT_WARNING(src, RESOURCE, SETTINGS, ("The camera refused a setting."),
                            ("%s: %s", failure.function, resultText(failure.result).c_str()));
}

// ---- Properties ------------------------------------------------------------

bool setNumbers(TarvexSrc* src, const GValue* value, const char* name, size_t fewest, size_t most,
                int32_t low, int32_t high, bool oneOrFour, std::vector<int32_t>& target) {
    // Parses into a temporary so target keeps its old value on failure; the warning shows both the
    // rejected text and that kept value.
    std::vector<int32_t> values;
    if (!parseNumbers(g_value_get_string(value), fewest, most, low, high, oneOrFour, values)) {
        g_warning("tarvexsrc: %s \"%s\" is not valid; the setting stays \"%s\"", name,
                  g_value_get_string(value), formatNumbers(target).c_str());
        return false;
    }
    target = std::move(values);
    (void)src;
    return true;
}

// Updates one setting under settingsLock and notes which control to send or whether the grabber
// must be rebuilt; both actions run after the lock is released, since they take cameraLock and the
// object lock.
void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    TarvexSrc* src = TARVEX_SRC(object);
    SourceState& state = *src->state;
    std::optional<Control> control;
    bool restart = false;
    {
        std::lock_guard<std::mutex> lock(state.settingsLock);
        SourceSettings& s = state.settings;
        switch (id) {
            case PROP_CAMERA:
                s.camera = g_value_get_int(value);
                break;
            case PROP_RESOLUTION:
                // Only a real change asks for a restart, so setting the same resolution again
                // while playing costs nothing.
                restart = s.resolution != g_value_get_int(value);
                s.resolution = g_value_get_int(value);
                break;
            case PROP_WINDOW: {
                // Works on a copy so a refused window leaves the setting as it was. If parsing
                // fails the copy still equals s.window, so no restart is asked and the assignment
                // changes nothing. Example: 0,0,642,480 parses but fails the multiple-of-4 check.
                std::vector<int32_t> window = s.window;
                if (setNumbers(src, value, "window", 4, 4, 0, 65535, false, window) && !window.empty() &&
                    (window[2] < 4 || window[2] % 4 != 0 || window[3] < 3)) {
                    g_warning(
                        "tarvexsrc: the window's width must be a multiple of 4 and at least 4, its "
                        "height at least 3");
                    break;
                }
                restart = window != s.window;
                s.window = window;
                break;
            }
            case PROP_DELAY: {
                std::vector<int32_t> delay = s.delay;
                // The parser only bounds each value by the union -25..2038; the per-axis limits
                // follow. Example: "2030,2030" parses but its vertical 2030 exceeds 2022.
                if (!setNumbers(src, value, "delay", 2, 2, -25, 2038, false, delay)) break;
                if (!delay.empty() && (delay[0] < -9 || delay[1] > 2022)) {
                    g_warning(
                        "tarvexsrc: delay: the horizontal blanking must be -9..2038, the vertical "
                        "-25..2022");
                    break;
                }
                s.delay = delay;
                // A delay change needs no new grabber: it is sent to an open camera once the lock
                // is released.
                control = Control::Delay;
                break;
            }
            case PROP_MIRROR:
                s.mirror = g_value_get_boolean(value);
                control = Control::Mirror;
                break;
            case PROP_EXPOSURE:
                s.exposure = g_value_get_int(value);
                control = Control::Exposure;
                break;
            case PROP_EXPOSURE_DELAY:
                s.exposureDelay = g_value_get_int(value);
                control = Control::ExposureDelay;
                break;
            case PROP_GAIN:
                // Parsed straight into s.gains, which setNumbers leaves untouched on failure; an
                // empty text clears it, after which applyControl sends no gains.
                if (setNumbers(src, value, "gain", 1, 4, 0, 127, true, s.gains)) control = Control::Gains;
                break;
            case PROP_ADC_LEVEL:
                if (setNumbers(src, value, "adc-level", 1, 4, 0, 511, true, s.adcLevels))
                    control = Control::AdcLevels;
                break;
            case PROP_ADC_MODE:
                s.adcMode = g_value_get_int(value);
                control = Control::AdcMode;
                break;
            case PROP_SNAPSHOT: {
                uint32_t snapshot = g_value_get_uint(value);
                // Between continuous and triggered frames the caps (frame
                // rate) and the engine's patience change: a new grabber.
                restart = (snapshot == 0) != (s.snapshot == 0);
                s.snapshot = snapshot;
                // Kept in an atomic as well so create and the allocation path can read it on the
                // streaming thread without settingsLock.
                state.snapshot = snapshot != 0;
                // The mode is sent at once even when a restart follows. Example: 1 to 2 only sends
                // the mode; 0 to 1 also rebuilds the grabber.
                control = Control::Snapshot;
                break;
            }
            case PROP_BUFFERS:
                restart = s.buffers != g_value_get_uint(value);
                s.buffers = g_value_get_uint(value);
                break;
            case PROP_LATEST_ONLY:
                // g_value_get_boolean returns an int gboolean, so it is narrowed to bool before
                // the comparison.
                restart = s.latestOnly != static_cast<bool>(g_value_get_boolean(value));
                s.latestOnly = g_value_get_boolean(value);
                break;
            default:
                G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
                // Returns before the actions below, so an unknown id neither sends a control nor
                // restarts.
                return;
        }
    }
    if (control) applyWhileOpen(src, *control);
    if (restart) {
        // The streaming thread makes the new grabber before its next frame.
        state.restartPending = true;
        if (TarvexEngineBufferPool* pool = currentPool(src)) {
            // Waking the engine with true lets a create blocked in acquire return flushing, after
            // which it sees restartPending and rebuilds, rather than waiting for a frame that in
            // snapshot mode may not come.
            wakeEngine(pool, true);
            gst_object_unref(pool);
        }
    }
}

// Lists come back in the comma form parseNumbers reads, so a value read and written back
// round-trips; an empty list gives an empty string.
void getProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    SourceState& state = stateOf(object);
    std::lock_guard<std::mutex> lock(state.settingsLock);
    const SourceSettings& s = state.settings;
    switch (id) {
        case PROP_CAMERA:
            g_value_set_int(value, s.camera);
            break;
        case PROP_RESOLUTION:
            g_value_set_int(value, s.resolution);
            break;
        case PROP_WINDOW:
            g_value_set_string(value, formatNumbers(s.window).c_str());
            break;
        case PROP_DELAY:
            g_value_set_string(value, formatNumbers(s.delay).c_str());
            break;
        case PROP_MIRROR:
            g_value_set_boolean(value, s.mirror);
            break;
        case PROP_EXPOSURE:
            g_value_set_int(value, s.exposure);
            break;
        case PROP_EXPOSURE_DELAY:
            g_value_set_int(value, s.exposureDelay);
            break;
        case PROP_GAIN:
            g_value_set_string(value, formatNumbers(s.gains).c_str());
            break;
        case PROP_ADC_LEVEL:
            g_value_set_string(value, formatNumbers(s.adcLevels).c_str());
            break;
        case PROP_ADC_MODE:
            g_value_set_int(value, s.adcMode);
            break;
        case PROP_SNAPSHOT:
            g_value_set_uint(value, s.snapshot);
            break;
        case PROP_BUFFERS:
            g_value_set_uint(value, s.buffers);
            break;
        case PROP_LATEST_ONLY:
            g_value_set_boolean(value, s.latestOnly);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
            break;
    }
}

// Returns a copy taken under settingsLock, so callers read all fields from one consistent moment
// without holding the lock.
SourceSettings settingsOf(TarvexSrc* src) {
    std::lock_guard<std::mutex> lock(src->state->settingsLock);
    return src->state->settings;
}

// Class handler of the "trigger" action signal: fires one shot under cameraLock and returns TRUE
// only when TarvexTriggerShot returns 0; it returns FALSE when no camera is open.
gboolean trigger(TarvexSrc* src) {
    SourceState& state = *src->state;
    std::lock_guard<std::mutex> cameraLock(state.cameraLock);
    if (state.camera == nullptr) {
        GST_WARNING_OBJECT(src, "trigger: no camera is open");
        return FALSE;
    }
    int32_t result = TarvexTriggerShot(state.camera);
    if (result != 0) GST_WARNING_OBJECT(src, "TarvexTriggerShot: %s", resultText(result).c_str());
    return result == 0;
}

// ---- Opening and closing ------------------------------------------------

gboolean start(GstBaseSrc* base) {
    // The window is checked before anything is opened, so a window that does not fit its mode
    // fails start without touching the camera.
    TarvexSrc* src = TARVEX_SRC(base);
    SourceState& state = *src->state;
    SourceSettings settings = settingsOf(src);
    if (std::optional<std::string> problem = checkWindow(settings)) {
        GST_ELEMENT_ERROR(src, RESOURCE, SETTINGS, ("%s", problem->c_str()), (nullptr));
        return FALSE;
    }
    std::lock_guard<std::mutex> cameraLock(state.cameraLock);
    // The device count is read only for the error message; a negative count is shown as 0.
    int32_t count = TarvexGetDeviceNumber();
    int32_t result = BeginTarvex(settings.camera, &state.camera);
    if (result != 0) {
        // Reset so stop and the other camera users see no open camera, whatever BeginTarvex left
        // in the handle.
        state.camera = nullptr;
        GST_ELEMENT_ERROR(src, RESOURCE, OPEN_READ,
                          ("Cannot open camera %d (%d attached).", settings.camera, count < 0 ? 0 : count),
                          ("BeginTarvex: %s", resultText(result).c_str()));
        return FALSE;
    }
    if (Failure failure = applyAllControls(state.camera, settings)) {
        GST_ELEMENT_ERROR(src, RESOURCE, SETTINGS, ("The camera refused a setting."),
                          ("%s: %s", failure.function, resultText(failure.result).c_str()));
        // A camera whose controls were refused is closed again, so state.camera is non-null only
        // for a camera set up as the settings ask.
        EndTarvex(state.camera);
        state.camera = nullptr;
        return FALSE;
    }
    // A restart asked for before start is dropped, since the first negotiation reads the current
    // settings anyway.
    state.restartPending = false;
    state.lostReported = 0;
    state.delivered = 0;
    return TRUE;
}

// Works in the reverse order of start: the stream stops and the pool is let go before the camera
// closes. Clearing the geometry and negotiated size makes latency queries fall back to the
// settings until the next setCaps.
gboolean stop(GstBaseSrc* base) {
    TarvexSrc* src = TARVEX_SRC(base);
    SourceState& state = *src->state;
    stopStream(src);
    // GstBaseSrc deactivates the pool after this; its grabber goes once the
    // last buffer is back, and it makes no call on the stopped camera.
    replacePool(src, nullptr);
    state.geometry = Geometry{};
    state.negotiatedBytes = 0;
    std::lock_guard<std::mutex> cameraLock(state.cameraLock);
    if (state.camera != nullptr) {
        int32_t result = EndTarvex(state.camera);
        if (result != 0) GST_WARNING_OBJECT(src, "EndTarvex: %s", resultText(result).c_str());
        state.camera = nullptr;
    }
    return TRUE;
}

// ---- Caps -------------------------------------------------------------------

GstStructure* structureFor(uint32_t width, uint32_t height, bool snapshot) {
    // Builds one fixed GRAY8 structure. In continuous mode the frame rate is the link's bytes per
    // second over the frame's bytes: 1280 x 1024 gives 40000000/1310720, about 30.5 frames per
    // second.
    GstStructure* structure =
        gst_structure_new("video/x-raw", "format", G_TYPE_STRING, "GRAY8", "width", G_TYPE_INT,
                          static_cast<int>(width), "height", G_TYPE_INT, static_cast<int>(height),
                          "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    // Triggered frames come when the trigger comes: a variable rate.
    if (snapshot)
        gst_structure_set(structure, "framerate", GST_TYPE_FRACTION, 0, 1, nullptr);
    else
        gst_structure_set(structure, "framerate", GST_TYPE_FRACTION, static_cast<int>(kLinkBytesPerSecond),
                          static_cast<int>(width * height), nullptr);
    return structure;
}

// Offers exactly one size when a window or a fixed resolution is set, else one structure per mode;
// the window takes precedence, as its size is what the camera delivers.
GstCaps* getCaps(GstBaseSrc* base, GstCaps* filter) {
    TarvexSrc* src = TARVEX_SRC(base);
    SourceSettings settings = settingsOf(src);
    GstCaps* caps = gst_caps_new_empty();
    bool snapshot = settings.snapshot != 0;
    if (!settings.window.empty()) {
        gst_caps_append_structure(caps, structureFor(static_cast<uint32_t>(settings.window[2]),
                                                     static_cast<uint32_t>(settings.window[3]), snapshot));
    } else if (settings.resolution >= 0) {
        // Here resolution is 0 to 2, since the property's range is -1 to 2 and -1 is handled
        // below, so the index stays inside kModeSizes.
        PictureSize size = kModeSizes[settings.resolution];
        gst_caps_append_structure(caps, structureFor(size.width, size.height, snapshot));
    } else {
        // The whole picture of each mode, the largest first: downstream caps
        // choose the resolution.
        for (PictureSize size : kModeSizes)
            gst_caps_append_structure(caps, structureFor(size.width, size.height, snapshot));
    }
    if (filter != nullptr) {
        // GST_CAPS_INTERSECT_FIRST keeps the filter's order, so downstream's preferred size comes
        // first.
        GstCaps* filtered = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(caps);
        caps = filtered;
    }
    return caps;
}

// Turns the negotiated size back into a mode and offset. With a window the caps size is the
// window's and the mode comes from the settings, -1 meaning 0; without one the size must equal a
// mode's whole picture, e.g. 640x512 gives mode 1, and any other size is refused.
gboolean setCaps(GstBaseSrc* base, GstCaps* caps) {
    TarvexSrc* src = TARVEX_SRC(base);
    SourceSettings settings = settingsOf(src);
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, caps)) return FALSE;
    Geometry geometry;
    geometry.width = static_cast<uint32_t>(GST_VIDEO_INFO_WIDTH(&info));
    geometry.height = static_cast<uint32_t>(GST_VIDEO_INFO_HEIGHT(&info));
    if (!settings.window.empty()) {
        geometry.mode = settings.resolution < 0 ? 0 : settings.resolution;
        geometry.x = settings.window[0];
        geometry.y = settings.window[1];
    } else {
        geometry.mode = -1;
        for (int32_t mode = 0; mode < kModesWithSize; ++mode)
            if (kModeSizes[mode].width == geometry.width && kModeSizes[mode].height == geometry.height)
                geometry.mode = mode;
        if (geometry.mode < 0) return FALSE;
    }
    src->state->geometry = geometry;
    // Stored in an atomic so query, on any thread, reads the negotiated frame size.
    src->state->negotiatedBytes = uint64_t{geometry.width} * geometry.height;
    // A latency given for another frame size is asked for again.
    uint64_t answered = src->state->latencyBytes;
    if (answered != 0 && answered != uint64_t{geometry.width} * geometry.height)
        gst_element_post_message(GST_ELEMENT(src), gst_message_new_latency(GST_OBJECT(src)));
    return TRUE;
}

// ---- Allocation: the engine's pool -----------------------------------------

bool samePool(TarvexEngineBufferPool* pool, const EngineSettings& wanted, uint32_t buffers) {
    // Compares what shapes the grabber plus the buffer count; camera and cameraLock are not
    // compared, since stop drops the pool whenever the camera closes.
    const EngineSettings& have = engineSettings(pool);
    GstStructure* config = gst_buffer_pool_get_config(GST_BUFFER_POOL(pool));
    guint count = 0;
    // Reads back the minimum count; decideAllocation sets minimum and maximum both to the buffer
    // count.
    gst_buffer_pool_config_get_params(config, nullptr, nullptr, &count, nullptr);
    gst_structure_free(config);
    return have.x == wanted.x && have.y == wanted.y && have.width == wanted.width &&
           have.height == wanted.height && have.mode == wanted.mode &&
           have.failuresToGiveUp == wanted.failuresToGiveUp && count == buffers;
}

gboolean decideAllocation(GstBaseSrc* base, GstQuery* query) {
    // Keeps the current pool when geometry, grab mode, give-up count and buffer count all match,
    // so a renegotiation to the same settings leaves the running grabber alone; otherwise it stops
    // the old one, sets the resolution and builds a new pool.
    TarvexSrc* src = TARVEX_SRC(base);
    SourceState& state = *src->state;
    SourceSettings settings = settingsOf(src);
    GstCaps* caps = nullptr;
    gst_query_parse_allocation(query, &caps, nullptr);
    if (caps == nullptr) return FALSE;

    // Enough buffers for what downstream keeps, and two for the engine.
    guint downstreamMin = 0;
    if (gst_query_get_n_allocation_pools(query) > 0)
        gst_query_parse_nth_allocation_pool(query, 0, nullptr, nullptr, &downstreamMin, nullptr);
    // Example: buffers 4 with downstream asking for a minimum of 3 gives max(4, 3 + 2) = 5.
    uint32_t buffers = std::max<uint32_t>(settings.buffers, downstreamMin + 2);

    EngineSettings wanted;
    wanted.camera = state.camera;
    wanted.cameraLock = &state.cameraLock;
    wanted.x = state.geometry.x;
    wanted.y = state.geometry.y;
    wanted.width = state.geometry.width;
    wanted.height = state.geometry.height;
    wanted.mode = settings.latestOnly ? TARVEX_GRAB_LATEST_ONLY : TARVEX_GRAB_EVERY_FRAME;
    // A triggered stream waits for its trigger as long as it takes: the
    // transfers that find none in time are no sign of a lost camera (an
    // unplugged camera still shows by its failed last-error query).
    wanted.failuresToGiveUp = settings.snapshot != 0 ? 0 : 50;

    TarvexEngineBufferPool* pool = currentPool(src);
    if (pool == nullptr || !samePool(pool, wanted, buffers)) {
        if (pool != nullptr) {
            stopEngineStream(pool);  // one grabber streams from a camera at a time
            gst_object_unref(pool);
        }
        {
            std::lock_guard<std::mutex> cameraLock(state.cameraLock);
            // The resolution is set while no grabber streams: after the old one stopped and before
            // the new pool exists. geometry.mode is 0 to 2 here, as setCaps refuses other sizes.
            int32_t result = TarvexSetResolution(state.camera, static_cast<uint32_t>(state.geometry.mode));
            if (result != 0) {
                GST_ELEMENT_ERROR(src, RESOURCE, SETTINGS, ("The camera refused the resolution."),
                                  ("TarvexSetResolution: %s", resultText(result).c_str()));
                return FALSE;
            }
        }
        // In both branches pool now carries one reference owned by this function, dropped at the
        // end after the query has taken its own.
        pool = makeEngineBufferPool(wanted, caps, buffers);
        replacePool(src, pool);
    }
    // GRAY8 has one byte per pixel, so width times height is the buffer size in bytes.
    guint size = wanted.width * wanted.height;
    // Minimum and maximum are both the buffer count, and any further pools are removed, so
    // downstream gets only the engine's buffers, which the grabber fills in place.
    if (gst_query_get_n_allocation_pools(query) > 0)
        gst_query_set_nth_allocation_pool(query, 0, GST_BUFFER_POOL(pool), size, buffers, buffers);
    else
        gst_query_add_allocation_pool(query, GST_BUFFER_POOL(pool), size, buffers, buffers);
    while (gst_query_get_n_allocation_pools(query) > 1) gst_query_remove_nth_allocation_pool(query, 1);
    gst_object_unref(pool);
    return TRUE;
}

// ---- Frames -------------------------------------------------------------------

// The running time at which the frame's readout began: the engine stamps the
// end of its transfer on the monotonic clock; the pipeline's clock is read
// beside that clock, and the link time of the frame taken off.
GstClockTime captureTime(TarvexSrc* src, const tarvex_grab_frame* frame, uint64_t frameTimeNs) {
    GstClock* clock = gst_element_get_clock(GST_ELEMENT(src));
    if (clock == nullptr) return GST_CLOCK_TIME_NONE;
    GstClockTime now = gst_clock_get_time(clock);
    uint64_t monotonicNow = tarvex_grab_clock_ns();
    gst_object_unref(clock);
    GstClockTime base = gst_element_get_base_time(GST_ELEMENT(src));
    // The age is how long ago the transfer ended on the monotonic clock, plus the frame's link
    // time; the two clocks are read back to back so the offset between them is current. Example: a
    // 1280x1024 frame adds 32768000 ns.
    uint64_t age = monotonicNow > frame->timestamp_ns ? monotonicNow - frame->timestamp_ns : 0;
    age += frameTimeNs;
    // GstClockTime is unsigned, so a capture before the base time is clamped to 0 rather than
    // allowed to wrap.
    if (now < base + age) return 0;
    return now - base - age;
}

void postLoss(TarvexSrc* src, GstClockTime pts, uint64_t lost, uint64_t frameTimeNs) {
    SourceState& state = *src->state;
    state.lostReported += lost;
    // The gap starts lost frame times before this frame's PTS, clamped at 0, and lasts that long.
    // Example: 2 lost at 32768000 ns each with PTS 1 s gives a gap from 934464000 ns lasting
    // 65536000 ns.
    GstClockTime gap = pts != GST_CLOCK_TIME_NONE ? pts - std::min<GstClockTime>(pts, lost * frameTimeNs)
                                                  : GST_CLOCK_TIME_NONE;
    GstMessage* message = gst_message_new_qos(GST_OBJECT(src), TRUE, gap, gap, gap, lost * frameTimeNs);
    // The stats carry the buffers delivered and lost so far in this stream, not just this loss.
    gst_message_set_qos_stats(message, GST_FORMAT_BUFFERS, state.delivered, state.lostReported);
    gst_element_post_message(GST_ELEMENT(src), message);
}

// A new grabber for settings that changed the caps or the engine: the old
// stream stops, downstream is asked again, and the next frame comes from
// the grabber of the new negotiation.
bool restart(TarvexSrc* src) {
    SourceState& state = *src->state;
    // Cleared first, so a setting that changes during the restart asks for another one.
    state.restartPending = false;
    // A window that no longer fits its mode ends the stream with an error before the running
    // grabber is touched.
    if (std::optional<std::string> problem = checkWindow(settingsOf(src))) {
        GST_ELEMENT_ERROR(src, RESOURCE, SETTINGS, ("%s", problem->c_str()), (nullptr));
        return false;
    }
    stopStream(src);
    if (TarvexEngineBufferPool* pool = currentPool(src)) {
        wakeEngine(pool, false);
        gst_object_unref(pool);
    }
    // Marks the pad so downstream is asked again; gst_base_src_negotiate then runs getCaps,
    // setCaps and allocation with the new settings.
    gst_pad_mark_reconfigure(GST_BASE_SRC_PAD(src));
    if (gst_base_src_negotiate(GST_BASE_SRC(src))) return true;
    GST_ELEMENT_ERROR(src, CORE, NEGOTIATION, ("The new settings could not be negotiated."), (nullptr));
    return false;
}

GstFlowReturn create(GstPushSrc* push, GstBuffer** out) {
    // Runs on the streaming thread: handles a pending restart, calls startEngineStream before each
    // acquire, then blocks in the pool for the next filled buffer, which goes downstream as it is.
    TarvexSrc* src = TARVEX_SRC(push);
    SourceState& state = *src->state;
    // NOT_NEGOTIATED after a failed restart stops the stream; restart has already posted the
    // error.
    if (state.restartPending && !restart(src)) return GST_FLOW_NOT_NEGOTIATED;
    TarvexEngineBufferPool* pool = currentPool(src);
    if (pool == nullptr) return GST_FLOW_NOT_NEGOTIATED;
    int32_t started = startEngineStream(pool);
    if (started != 0) {
        gst_object_unref(pool);
        GST_ELEMENT_ERROR(src, RESOURCE, READ, ("The camera's stream cannot start."),
                          ("tarvex_grab_start: %s", resultText(started).c_str()));
        return GST_FLOW_ERROR;
    }
    GstBuffer* buffer = nullptr;
    GstFlowReturn flow = gst_buffer_pool_acquire_buffer(GST_BUFFER_POOL(pool), &buffer, nullptr);
    // Flushing without a pending restart comes from unlock and is passed back as it is below.
    if (flow == GST_FLOW_FLUSHING && state.restartPending) {
        gst_object_unref(pool);
        return create(push, out);  // woken for new settings: make the new grabber now
    }
    if (flow != GST_FLOW_OK) {
        // Only an engine error is reported as a lost camera; FLUSHING and other results go back
        // without a message. The text names the engine's end result, or TARVEX_GRAB_E_CAMERA_LOST
        // when that is 0, and the transfer result that showed it.
        if (flow == GST_FLOW_ERROR) {
            tarvex_grab_stats stats = engineStats(pool);
            GST_ELEMENT_ERROR(
                src, RESOURCE, READ, ("The camera was lost."),
                ("%s, shown by a transfer's result %s",
                 resultText(stats.end_result != 0 ? stats.end_result : TARVEX_GRAB_E_CAMERA_LOST).c_str(),
                 resultText(stats.end_cause).c_str()));
        }
        gst_object_unref(pool);
        return flow;
    }
    const tarvex_grab_frame* frame = engineFrame(pool, buffer);
    gst_object_unref(pool);

    // The link time of the bytes actually received sets both how far the PTS is moved back and the
    // duration.
    uint64_t frameTimeNs = linkTimeNs(frame->bytes);
    GstClockTime pts = captureTime(src, frame, frameTimeNs);
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    // Triggered frames have no fixed spacing, so their duration is left unknown.
    GST_BUFFER_DURATION(buffer) = state.snapshot ? GST_CLOCK_TIME_NONE : frameTimeNs;
    // Offsets count the camera's frames: a lost frame is a gap.
    GST_BUFFER_OFFSET(buffer) = frame->sequence;
    // Example: sequence 41 after 39 leaves offset 40 out, so downstream sees the lost frame as a
    // gap.
    GST_BUFFER_OFFSET_END(buffer) = frame->sequence + 1;
    // Widened before the addition so the two loss counts are summed in 64 bits.
    uint64_t lost = uint64_t{frame->lost_by_camera} + frame->lost_by_pool;
    // Counted before postLoss so the QoS stats include this frame.
    ++state.delivered;
    if (lost != 0) postLoss(src, pts, lost, frameTimeNs);
    *out = buffer;
    return GST_FLOW_OK;
}

gboolean unlock(GstBaseSrc* base) {
    // GstBaseSrc calls this on flush or state change to free a create blocked in acquire: flushing
    // the engine makes the acquire return, and unlockStop clears the flag before streaming
    // resumes.
    if (TarvexEngineBufferPool* pool = currentPool(TARVEX_SRC(base))) {
        setEngineFlushing(pool, true);
        gst_object_unref(pool);
    }
    return TRUE;
}

gboolean unlockStop(GstBaseSrc* base) {
    if (TarvexEngineBufferPool* pool = currentPool(TARVEX_SRC(base))) {
        setEngineFlushing(pool, false);
        gst_object_unref(pool);
    }
    return TRUE;
}

// The frame size the latency is given for: the negotiated one, or before
// the negotiation the one the settings prefer.
uint64_t latencyFrameBytes(TarvexSrc* src) {
    if (uint64_t negotiated = src->state->negotiatedBytes) return negotiated;
    SourceSettings settings = settingsOf(src);
    // Example: window 0,0,640,480 gives 307200 bytes, one per GRAY8 pixel.
    if (!settings.window.empty()) return uint64_t(settings.window[2]) * uint64_t(settings.window[3]);
    // Without a window or a resolution the largest mode is assumed, which gives the largest frame
    // time.
    PictureSize size = kModeSizes[settings.resolution < 0 ? 0 : settings.resolution];
    return uint64_t{size.width} * size.height;
}

// A live source's latency: a frame is there once it has crossed the link,
// one frame time after its readout began (the PTS); it may then wait in the
// pool for as long as its buffers last. Triggered frames alike: the time
// from the trigger's readout to the frame.
gboolean query(GstBaseSrc* base, GstQuery* query) {
    TarvexSrc* src = TARVEX_SRC(base);
    if (GST_QUERY_TYPE(query) != GST_QUERY_LATENCY)
        return GST_BASE_SRC_CLASS(tarvex_src_parent_class)->query(base, query);
    uint64_t bytes = latencyFrameBytes(src);
    // Remembered so setCaps can post a latency message when the negotiated size differs from the
    // size answered here.
    src->state->latencyBytes = bytes;
    GstClockTime frameTime = linkTimeNs(bytes);
    uint32_t buffers = settingsOf(src).buffers;
    // The minimum is one frame time and the maximum that times the buffers setting. Example:
    // 1280x1024 with 4 buffers gives 32768000 ns and 131072000 ns.
    gst_query_set_latency(query, TRUE, frameTime, frameTime * buffers);
    return TRUE;
}

}  // namespace
}  // namespace tarvex_gst

// Deletes the state made in tarvex_src_init before chaining up, as the parent's finalize ends with
// the instance freed.
static void tarvex_src_finalize(GObject* object) {
    delete TARVEX_SRC(object)->state;
    G_OBJECT_CLASS(tarvex_src_parent_class)->finalize(object);
}

static void tarvex_src_class_init(TarvexSrcClass* klass) {
    using namespace tarvex_gst;
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->set_property = setProperty;
    object->get_property = getProperty;
    object->finalize = tarvex_src_finalize;

    auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    auto playing = static_cast<GParamFlags>(flags | GST_PARAM_MUTABLE_PLAYING);
    // Only camera is limited to READY or lower, as it picks the device start opens; every other
    // property may change while PLAYING and reaches the stream through setProperty.
    auto ready = static_cast<GParamFlags>(flags | GST_PARAM_MUTABLE_READY);
    g_object_class_install_property(
        object, PROP_CAMERA,
        g_param_spec_int("camera", "Camera", "Camera to open, 1 to the number attached", 1, 127, 1, ready));
    g_object_class_install_property(
        object, PROP_RESOLUTION,
        g_param_spec_int(
            "resolution", "Resolution mode",
            "Resolution mode: 0 = 1280x1024, 1 = 640x512, 2 = 320x256; -1 = chosen by downstream caps "
            "among them",
            -1, 2, -1, playing));
    g_object_class_install_property(
        object, PROP_WINDOW,
        g_param_spec_string("window", "Output window",
                            "Output window X,Y,WIDTH,HEIGHT in pixels of the resolution mode, the width a "
                            "multiple of 4 (empty: the whole picture)",
                            "", playing));
    g_object_class_install_property(
        object, PROP_DELAY,
        g_param_spec_string("delay", "Blanking", "Blanking H,V (horizontal -9..2038, vertical -25..2022)", "",
                            playing));
    g_object_class_install_property(
        object, PROP_MIRROR, g_param_spec_boolean("mirror", "Mirror", "Mirror the picture", FALSE, playing));
    g_object_class_install_property(
        object, PROP_EXPOSURE,
        g_param_spec_int("exposure", "Exposure", "Exposure, 0..16383 (-1: the camera's own)", -1, 16383, -1,
                         playing));
    g_object_class_install_property(
        object, PROP_EXPOSURE_DELAY,
        g_param_spec_int("exposure-delay", "Exposure delay", "Exposure delay, 0..2047 (-1: the camera's own)",
                         -1, 2047, -1, playing));
    g_object_class_install_property(
        object, PROP_GAIN,
        g_param_spec_string("gain", "Gain",
                            "Channel gain 0..127: one for all channels, or G0,G1,G2,G3 (empty: the camera's "
                            "own)",
                            "", playing));
    g_object_class_install_property(
        object, PROP_ADC_LEVEL,
        g_param_spec_string("adc-level", "ADC levels",
                            "ADC channel level 0..511: one for all channels, or L0,L1,L2,L3 (empty: the "
                            "camera's own)",
                            "", playing));
    g_object_class_install_property(
        object, PROP_ADC_MODE,
        g_param_spec_int("adc-mode", "ADC mode", "ADC mode byte, 0..255 (-1: the camera's own, 2)", -1, 255,
                         -1, playing));
    g_object_class_install_property(
        object, PROP_SNAPSHOT,
        g_param_spec_uint("snapshot", "Snapshot mode",
                          "Snapshot acquisition, one frame per trigger (the \"trigger\" action signal or the "
                          "camera's trigger input): mode 1..3; 0 = continuous",
                          0, 3, 0, playing));
    g_object_class_install_property(
        object, PROP_BUFFERS,
        g_param_spec_uint("buffers", "Buffers",
                          "Buffers the engine fills (more when downstream asks to keep more)", 2, 64, 4,
                          playing));
    g_object_class_install_property(
        object, PROP_LATEST_ONLY,
        g_param_spec_boolean("latest-only", "Latest only",
                             "Hand out only the newest frame (a viewer); else every frame, in order", FALSE,
                             playing));

    // An action signal, so applications fire it with g_signal_emit_by_name(src, "trigger", &ok);
    // the class handler trigger gets the element as its first argument and its gboolean becomes
    // the result.
    signals[SIGNAL_TRIGGER] = g_signal_new_class_handler(
        "trigger", G_TYPE_FROM_CLASS(klass), static_cast<GSignalFlags>(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION),
        G_CALLBACK(trigger), nullptr, nullptr, nullptr, G_TYPE_BOOLEAN, 0);

    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(
        element, "Tarvex camera source", "Source/Video",
        "Frames of a Tarvex USB industrial camera, filled in place by the acquisition engine", "Tarvex SDK");
    gst_element_class_add_static_pad_template(element, &srcTemplate);

    GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
    base->start = start;
    base->stop = stop;
    base->get_caps = getCaps;
    base->set_caps = setCaps;
    base->decide_allocation = decideAllocation;
    base->unlock = unlock;
    base->unlock_stop = unlockStop;
    base->query = query;
    GST_PUSH_SRC_CLASS(klass)->create = create;
}

static void tarvex_src_init(TarvexSrc* src) {
    src->state = new tarvex_gst::SourceState();
    // As a live source in time format, GstBaseSrc runs create only while PLAYING and the buffer
    // times are running times.
    gst_base_src_set_live(GST_BASE_SRC(src), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(src), GST_FORMAT_TIME);
}

gboolean tarvex_src_register(GstPlugin* plugin) {
    // Initialized here, when the plugin registers, before any element exists to log to it.
    GST_DEBUG_CATEGORY_INIT(tarvex_src_debug, "tarvexsrc", 0, "Tarvex camera source");
    // GST_RANK_NONE keeps autoplugging from choosing the element; it is used only when named in a
    // pipeline.
    return gst_element_register(plugin, "tarvexsrc", GST_RANK_NONE, TARVEX_TYPE_SRC);
}
