// The C interface of the grab library (tarvex_grab.h): argument checks, and
// no exception ever crosses it.
#include <cstring>
#include <new>

#include "grabber.h"
#include "monotonic_clock.h"

// The opaque handle of the C header is a Grabber subclass with inherited constructors, so this
// interface can new and delete it directly.
struct tarvex_grabber : tarvex::grab::Grabber {
    using Grabber::Grabber;
};

namespace {

constexpr uint64_t MAX_FRAME_BYTES = 0x7FFFFFFF;  // the camera library's frame size is a signed 32-bit value

bool validConfig(const tarvex_grab_config& config) {
    // A caller struct smaller than this build's is refused, while a larger one passes and only its
    // known leading fields are read.
    if (config.size < sizeof(tarvex_grab_config)) return false;
    if (config.mode != TARVEX_GRAB_EVERY_FRAME && config.mode != TARVEX_GRAB_LATEST_ONLY) return false;
    // The product is taken in 64 bits, so 65536 × 65536 = 4294967296 exceeds the limit instead of
    // wrapping to 0.
    uint64_t bytes = uint64_t{config.width} * config.height;
    return bytes != 0 && bytes <= MAX_FRAME_BYTES;
}

// Runs `call`; memory or a thread that cannot be had comes back as a result.
template <typename Call>
int32_t withoutExceptions(Call call) {
    try {
        return call();
    } catch (...) {
        // Every exception maps to this one result, not only std::bad_alloc.
        return TARVEX_GRAB_E_NO_MEMORY;
    }
}

}  // namespace

extern "C" {

TARVEX_GRAB_API void tarvex_grab_config_init(tarvex_grab_config* config) {
    if (config == nullptr) return;
    *config = tarvex_grab_config{};
    config->size = sizeof(tarvex_grab_config);
    config->mode = TARVEX_GRAB_EVERY_FRAME;
    config->width = TARVEX_SENSOR_WIDTH;
    config->height = TARVEX_SENSOR_HEIGHT;
    config->buffer_count = 4;
    config->failures_to_give_up = 50;
}

TARVEX_GRAB_API int32_t tarvex_grab_create(CameraHandle camera, const tarvex_grab_config* config,
                                           tarvex_grabber** grabber) {
    // The out-pointer is cleared before the other checks, so every failure below leaves the caller
    // holding null.
    if (grabber == nullptr) return TARVEX_GRAB_E_INVALID;
    *grabber = nullptr;
    if (config == nullptr || config->size < sizeof(tarvex_grab_config)) return TARVEX_GRAB_E_INVALID;
    tarvex_grab_config copy;
    // Only this build's struct size is copied from a caller struct that may be larger.
    std::memcpy(&copy, config, sizeof copy);
    if (!validConfig(copy)) return TARVEX_GRAB_E_INVALID;
    try {
        auto* made = new tarvex_grabber(camera, copy);
        try {
            // If allocation fails, the half-built grabber is deleted and the exception is rethrown
            // to the outer handler, so *grabber stays null.
            made->allocateBuffers(copy.buffer_count);
        } catch (...) {
            delete made;
            throw;
        }
        *grabber = made;
        return 0;
    } catch (...) {
        return TARVEX_GRAB_E_NO_MEMORY;
    }
}

TARVEX_GRAB_API int32_t tarvex_grab_add_buffer(tarvex_grabber* grabber, void* data, uint32_t capacity,
                                               void* user) {
    if (grabber == nullptr) return TARVEX_GRAB_E_INVALID;
    return withoutExceptions([&] { return grabber->addBuffer(data, capacity, user); });
}

TARVEX_GRAB_API int32_t tarvex_grab_start(tarvex_grabber* grabber) {
    if (grabber == nullptr) return TARVEX_GRAB_E_INVALID;
    return withoutExceptions([&] { return grabber->start(); });
}

TARVEX_GRAB_API int32_t tarvex_grab_stop(tarvex_grabber* grabber) {
    if (grabber == nullptr) return TARVEX_GRAB_E_INVALID;
    return withoutExceptions([&] { return grabber->stop(); });
}

TARVEX_GRAB_API int32_t tarvex_grab_wait(tarvex_grabber* grabber, int32_t timeout_ms,
                                         const tarvex_grab_frame** frame) {
    // The out-pointer is cleared before the checks, so an invalid-argument result leaves it null.
    if (frame != nullptr) *frame = nullptr;
    if (grabber == nullptr || frame == nullptr) return TARVEX_GRAB_E_INVALID;
    return withoutExceptions([&] { return grabber->wait(timeout_ms, frame); });
}

TARVEX_GRAB_API int32_t tarvex_grab_release(tarvex_grabber* grabber, const tarvex_grab_frame* frame) {
    if (grabber == nullptr || frame == nullptr) return TARVEX_GRAB_E_INVALID;
    return grabber->release(frame);
}

TARVEX_GRAB_API int32_t tarvex_grab_interrupt(tarvex_grabber* grabber) {
    if (grabber == nullptr) return TARVEX_GRAB_E_INVALID;
    grabber->interrupt();
    return 0;
}

TARVEX_GRAB_API int32_t tarvex_grab_get_stats(const tarvex_grabber* grabber, tarvex_grab_stats* stats,
                                              uint32_t size) {
    if (grabber == nullptr || stats == nullptr) return TARVEX_GRAB_E_INVALID;
    tarvex_grab_stats all;
    grabber->statistics(all);
    // At most size bytes are copied, so a caller built with a smaller stats struct gets only its
    // leading fields, and a size of 0 copies nothing.
    std::memcpy(stats, &all, size < sizeof all ? size : sizeof all);
    return 0;
}

TARVEX_GRAB_API void tarvex_grab_destroy(tarvex_grabber* grabber) {
    // delete on null does nothing.
    delete grabber;
}

TARVEX_GRAB_API uint64_t tarvex_grab_clock_ns(void) {
    return tarvex::grab::monotonicNs();
}

TARVEX_GRAB_API const char* tarvex_grab_result_name(int32_t result) {
    switch (result) {
        case TARVEX_GRAB_E_TIMEOUT:
            return "TARVEX_GRAB_E_TIMEOUT";
        case TARVEX_GRAB_E_STOPPED:
            return "TARVEX_GRAB_E_STOPPED";
        case TARVEX_GRAB_E_CAMERA_LOST:
            return "TARVEX_GRAB_E_CAMERA_LOST";
        case TARVEX_GRAB_E_INTERRUPTED:
            return "TARVEX_GRAB_E_INTERRUPTED";
        case TARVEX_GRAB_E_INVALID:
            return "TARVEX_GRAB_E_INVALID";
        case TARVEX_GRAB_E_STATE:
            return "TARVEX_GRAB_E_STATE";
        case TARVEX_GRAB_E_NO_MEMORY:
            return "TARVEX_GRAB_E_NO_MEMORY";
        default:
            // Codes that are not specific to the grab library are named by TarvexResultName.
            return TarvexResultName(result);
    }
}

}  // extern "C"
