#include "engine_buffer_pool.h"

#include <atomic>
#include <utility>
#include <vector>

namespace tarvex_gst {
namespace {

// How long one wait for a frame lasts before the pool looks at its flushing
// flag again: a flush that lands between the look and the wait is then
// noticed within this time, even if its interrupt came too early to wake it.
constexpr int32_t kWaitSliceMs = 100;

// One buffer of the pool and the frame the engine placed in it.
struct Slot {
    GstBuffer* buffer = nullptr;  // the pool's reference while the buffer is with the engine
    GstMemory* memory = nullptr;  // a reference of our own: the engine writes here until destroyed
    const tarvex_grab_frame* frame = nullptr;  // set from acquire to release
};

}  // namespace

struct Engine {
    EngineSettings settings;
    tarvex_grabber* grabber = nullptr;
    std::vector<Slot> slots;
    std::atomic<bool> flushing{false};
    std::atomic<bool> woken{false};  // the next or current acquire returns GST_FLOW_FLUSHING once
    std::atomic<bool> streaming{false};
    // Held while the grabber is made or destroyed, and by the calls that may
    // come from other threads than the streaming one (interrupt, statistics).
    std::mutex lifetime;
};

}  // namespace tarvex_gst

struct _TarvexEngineBufferPool {
    GstBufferPool parent;
    tarvex_gst::Engine* engine;
};

G_DEFINE_TYPE(TarvexEngineBufferPool, tarvex_engine_buffer_pool, GST_TYPE_BUFFER_POOL)

namespace tarvex_gst {
namespace {

Engine& engineOf(GstBufferPool* pool) {
    return *TARVEX_ENGINE_BUFFER_POOL(pool)->engine;
}

void freeSlots(Engine& engine) {
    for (Slot& slot : engine.slots) {
        if (slot.buffer != nullptr) gst_buffer_unref(slot.buffer);
        if (slot.memory != nullptr) gst_memory_unref(slot.memory);
    }
    engine.slots.clear();
}

gboolean startPool(GstBufferPool* pool) {
    Engine& engine = engineOf(pool);
    GstStructure* config = gst_buffer_pool_get_config(pool);
    guint size = 0, buffers = 0;
    gboolean parsed = gst_buffer_pool_config_get_params(config, nullptr, &size, &buffers, nullptr);
    gst_structure_free(config);
    if (!parsed || size < engine.settings.width * engine.settings.height || buffers == 0) return FALSE;

    tarvex_grab_config grab;
    tarvex_grab_config_init(&grab);
    grab.mode = engine.settings.mode;
    grab.x = engine.settings.x;
    grab.y = engine.settings.y;
    grab.width = engine.settings.width;
    grab.height = engine.settings.height;
    grab.buffer_count = 0;  // every buffer is one of the pool's
    grab.failures_to_give_up = engine.settings.failuresToGiveUp;
    std::lock_guard<std::mutex> lifetime(engine.lifetime);
    if (tarvex_grab_create(engine.settings.camera, &grab, &engine.grabber) != 0) return FALSE;

    GstBufferPoolClass* parent = GST_BUFFER_POOL_CLASS(tarvex_engine_buffer_pool_parent_class);
    engine.slots.resize(buffers);
    for (guint i = 0; i < buffers; ++i) {
        Slot& slot = engine.slots[i];
        if (parent->alloc_buffer(pool, &slot.buffer, nullptr) != GST_FLOW_OK || slot.buffer == nullptr ||
            gst_buffer_n_memory(slot.buffer) != 1)
            break;
        slot.memory = gst_memory_ref(gst_buffer_peek_memory(slot.buffer, 0));
        GstMapInfo map;
        if (!gst_memory_map(slot.memory, &map, GST_MAP_WRITE)) break;
        // System memory stays where it is: the address outlives the mapping.
        int32_t index =
            tarvex_grab_add_buffer(engine.grabber, map.data, static_cast<uint32_t>(map.size), slot.buffer);
        gst_memory_unmap(slot.memory, &map);
        if (index != static_cast<int32_t>(i)) break;
    }
    bool complete = !engine.slots.empty();
    for (const Slot& slot : engine.slots) complete = complete && slot.memory != nullptr;
    if (!complete) {
        tarvex_grab_destroy(engine.grabber);
        engine.grabber = nullptr;
        freeSlots(engine);
        return FALSE;
    }
    engine.flushing = false;
    return TRUE;
}

gboolean stopPool(GstBufferPool* pool) {
    Engine& engine = engineOf(pool);
    std::lock_guard<std::mutex> lifetime(engine.lifetime);
    if (engine.grabber != nullptr) {
        // Destroying a grabber that still streams stops the camera: that is
        // a call on the camera like any other of this program's.
        std::unique_lock<std::mutex> lock(*engine.settings.cameraLock, std::defer_lock);
        if (engine.streaming) lock.lock();
        tarvex_grab_destroy(engine.grabber);
        engine.grabber = nullptr;
        engine.streaming = false;
    }
    freeSlots(engine);
    return GST_BUFFER_POOL_CLASS(tarvex_engine_buffer_pool_parent_class)->stop(pool);
}

GstFlowReturn acquireFrame(GstBufferPool* pool, GstBuffer** buffer, GstBufferPoolAcquireParams*) {
    Engine& engine = engineOf(pool);
    while (!engine.flushing && !engine.woken.exchange(false)) {
        const tarvex_grab_frame* frame = nullptr;
        int32_t result = tarvex_grab_wait(engine.grabber, kWaitSliceMs, &frame);
        switch (result) {
            case TARVEX_GRAB_OK: {
                Slot& slot = engine.slots[frame->buffer_index];
                slot.frame = frame;
                *buffer = slot.buffer;
                return GST_FLOW_OK;
            }
            case TARVEX_GRAB_E_TIMEOUT:
            case TARVEX_GRAB_E_INTERRUPTED:
                continue;
            case TARVEX_GRAB_E_STOPPED:
                return GST_FLOW_FLUSHING;
            default:  // the camera was lost, or the stream was never started
                return GST_FLOW_ERROR;
        }
    }
    return GST_FLOW_FLUSHING;
}

void releaseFrame(GstBufferPool* pool, GstBuffer* buffer) {
    Engine& engine = engineOf(pool);
    for (Slot& slot : engine.slots) {
        if (slot.buffer != buffer) continue;
        // Downstream may have put other memory into the buffer: the engine
        // only ever writes into the slot's own.
        if (gst_buffer_n_memory(buffer) != 1 || gst_buffer_peek_memory(buffer, 0) != slot.memory)
            gst_buffer_replace_all_memory(buffer, gst_memory_ref(slot.memory));
        else if (gst_buffer_get_size(buffer) != gst_memory_get_sizes(slot.memory, nullptr, nullptr))
            gst_buffer_resize(buffer, 0,
                              static_cast<gssize>(gst_memory_get_sizes(slot.memory, nullptr, nullptr)));
        // Cleared before the frame goes back: the engine may hand this
        // buffer out again at once, and its acquire sets the next frame.
        const tarvex_grab_frame* frame = std::exchange(slot.frame, nullptr);
        if (frame != nullptr) tarvex_grab_release(engine.grabber, frame);
        return;  // the pool keeps the buffer's reference until it is acquired again
    }
    gst_buffer_unref(buffer);  // not one of ours
}

void flushStart(GstBufferPool* pool) {
    setEngineFlushing(TARVEX_ENGINE_BUFFER_POOL(pool), true);
}

void flushStop(GstBufferPool* pool) {
    setEngineFlushing(TARVEX_ENGINE_BUFFER_POOL(pool), false);
}

}  // namespace
}  // namespace tarvex_gst

static void tarvex_engine_buffer_pool_finalize(GObject* object) {
    delete TARVEX_ENGINE_BUFFER_POOL(object)->engine;
    G_OBJECT_CLASS(tarvex_engine_buffer_pool_parent_class)->finalize(object);
}

static void tarvex_engine_buffer_pool_class_init(TarvexEngineBufferPoolClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = tarvex_engine_buffer_pool_finalize;
    GstBufferPoolClass* pool = GST_BUFFER_POOL_CLASS(klass);
    pool->start = tarvex_gst::startPool;
    pool->stop = tarvex_gst::stopPool;
    pool->acquire_buffer = tarvex_gst::acquireFrame;
    pool->release_buffer = tarvex_gst::releaseFrame;
    pool->flush_start = tarvex_gst::flushStart;
    pool->flush_stop = tarvex_gst::flushStop;
}

static void tarvex_engine_buffer_pool_init(TarvexEngineBufferPool* pool) {
    pool->engine = new tarvex_gst::Engine();
}

namespace tarvex_gst {

TarvexEngineBufferPool* makeEngineBufferPool(const EngineSettings& settings, GstCaps* caps,
                                             uint32_t buffers) {
    auto* pool = static_cast<TarvexEngineBufferPool*>(g_object_new(TARVEX_TYPE_ENGINE_BUFFER_POOL, nullptr));
    gst_object_ref_sink(pool);
    pool->engine->settings = settings;
    GstStructure* config = gst_buffer_pool_get_config(GST_BUFFER_POOL(pool));
    gst_buffer_pool_config_set_params(config, caps, settings.width * settings.height, buffers, buffers);
    // System memory: its address is what the engine is given.
    GstAllocationParams params;
    gst_allocation_params_init(&params);
    gst_buffer_pool_config_set_allocator(config, nullptr, &params);
    gst_buffer_pool_set_config(GST_BUFFER_POOL(pool), config);
    return pool;
}

const EngineSettings& engineSettings(TarvexEngineBufferPool* pool) {
    return pool->engine->settings;
}

int32_t startEngineStream(TarvexEngineBufferPool* pool) {
    Engine& engine = *pool->engine;
    if (engine.grabber == nullptr) return TARVEX_GRAB_E_STATE;
    if (engine.streaming) return 0;
    std::lock_guard<std::mutex> lock(*engine.settings.cameraLock);
    int32_t result = tarvex_grab_start(engine.grabber);
    if (result == 0) engine.streaming = true;
    return result;
}

int32_t stopEngineStream(TarvexEngineBufferPool* pool) {
    Engine& engine = *pool->engine;
    if (engine.grabber == nullptr || !engine.streaming) return 0;
    std::lock_guard<std::mutex> lock(*engine.settings.cameraLock);
    engine.streaming = false;
    return tarvex_grab_stop(engine.grabber);
}

bool engineStreaming(TarvexEngineBufferPool* pool) {
    return pool->engine->streaming;
}

void setEngineFlushing(TarvexEngineBufferPool* pool, bool flushing) {
    Engine& engine = *pool->engine;
    engine.flushing = flushing;
    std::lock_guard<std::mutex> lifetime(engine.lifetime);
    if (flushing && engine.grabber != nullptr) tarvex_grab_interrupt(engine.grabber);
}

void wakeEngine(TarvexEngineBufferPool* pool, bool wake) {
    Engine& engine = *pool->engine;
    engine.woken = wake;
    std::lock_guard<std::mutex> lifetime(engine.lifetime);
    if (wake && engine.grabber != nullptr) tarvex_grab_interrupt(engine.grabber);
}

const tarvex_grab_frame* engineFrame(TarvexEngineBufferPool* pool, GstBuffer* buffer) {
    for (const Slot& slot : pool->engine->slots)
        if (slot.buffer == buffer) return slot.frame;
    return nullptr;
}

tarvex_grab_stats engineStats(TarvexEngineBufferPool* pool) {
    tarvex_grab_stats stats{};
    std::lock_guard<std::mutex> lifetime(pool->engine->lifetime);
    if (pool->engine->grabber != nullptr) tarvex_grab_get_stats(pool->engine->grabber, &stats, sizeof stats);
    return stats;
}

}  // namespace tarvex_gst
