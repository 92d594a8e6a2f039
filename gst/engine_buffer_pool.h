// A GstBufferPool whose buffers the acquisition engine fills in place.
//
// At activation the pool allocates its buffers (system memory of one frame
// each), makes a grabber on the camera and hands every buffer's memory to it
// with tarvex_grab_add_buffer. From then on "acquire" means "the next frame
// the engine has filled" (tarvex_grab_wait) and "release" means "give the
// frame back to the engine" (tarvex_grab_release): the driver writes each
// frame straight into the memory that goes downstream, nothing is copied and
// nothing is allocated per frame. The grabber lives as long as the pool is
// active, so that buffers still held downstream can always be given back;
// the pool's deactivation, which GStreamer runs once the last buffer has
// come back, destroys it.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <mutex>

#include "tarvex_grab.h"

G_BEGIN_DECLS

#define TARVEX_TYPE_ENGINE_BUFFER_POOL (tarvex_engine_buffer_pool_get_type())
G_DECLARE_FINAL_TYPE(TarvexEngineBufferPool, tarvex_engine_buffer_pool, TARVEX, ENGINE_BUFFER_POOL,
                     GstBufferPool)

G_END_DECLS

namespace tarvex_gst {

// What the pool's grabber reads: the camera, the window (in pixels of the
// resolution mode the camera is set to), the mode and how many failed
// transfers in a row count as a lost camera.
struct EngineSettings {
    CameraHandle camera = nullptr;
    // Serialises this program's calls on the camera (the engine's start and
    // stop with the element's settings).
    std::mutex* cameraLock = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t mode = TARVEX_GRAB_EVERY_FRAME;
    uint32_t failuresToGiveUp = 50;
};

// A pool for `settings` with `buffers` buffers of caps `caps` (width x height
// bytes of GRAY8), configured but not active.
TarvexEngineBufferPool* makeEngineBufferPool(const EngineSettings& settings, GstCaps* caps, uint32_t buffers);

// The settings the pool was made with.
const EngineSettings& engineSettings(TarvexEngineBufferPool* pool);

// Starts the camera's stream on the active pool's grabber (tarvex_grab_start),
// unless it streams already. Returns 0 or the start's result.
int32_t startEngineStream(TarvexEngineBufferPool* pool);

// Ends the stream (tarvex_grab_stop) if it runs; frames held downstream stay
// valid. Returns 0 or the stop's result.
int32_t stopEngineStream(TarvexEngineBufferPool* pool);

bool engineStreaming(TarvexEngineBufferPool* pool);

// While `flushing`, acquiring returns GST_FLOW_FLUSHING, and a wait in
// progress is woken (tarvex_grab_interrupt).
void setEngineFlushing(TarvexEngineBufferPool* pool, bool flushing);

// With `wake`, the acquire in progress (or else the next one) returns
// GST_FLOW_FLUSHING once, for the element to take up new settings; without,
// a wake not yet taken is dropped.
void wakeEngine(TarvexEngineBufferPool* pool, bool wake);

// The frame a buffer acquired from the pool holds, or null.
const tarvex_grab_frame* engineFrame(TarvexEngineBufferPool* pool, GstBuffer* buffer);

// The grabber's statistics (all 0 before activation).
tarvex_grab_stats engineStats(TarvexEngineBufferPool* pool);

}  // namespace tarvex_gst
