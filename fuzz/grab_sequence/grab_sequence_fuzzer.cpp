// Sequences of calls to the grab library (tarvex_grab.h), read from the
// fuzzer's input, against simulated cameras that the input opens, fails and
// unplugs while grabbers stream from them: create, add buffers, start, stop,
// wait, release (held, released twice, forged), interrupt, statistics,
// destroy with frames still held. On the way it checks that
//   - every result is one the function's documentation lists;
//   - create and add_buffer send nothing to the camera, and once stop (or a
//     stream's end) has returned no transfer reaches the camera any more;
//   - every frame handed out has the window of its grabber, fits its buffer,
//     and its sequence number covers the frames lost before it;
//   - a grabber with a callback gets exactly one terminal call per stream.
// After the sequence every grabber is destroyed, every camera closed and
// unplugged, and then no grab thread is left, no record locked or allocated,
// no driver handle open; LeakSanitizer sees any memory left behind.
//
// Input: operations, each an opcode byte and its arguments (0 when the input
// has run out).
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

#include "../api_sequence/library_counters.h"
#include "fuzz_checks.h"
#include "fuzz_input.h"
#include "tarvex.h"
#include "tarvex_grab.h"
#include "tarvex_sim.h"

namespace {

using tarvex_fuzz::Input;
using tarvex_fuzz::oneOf;
using tarvex_fuzz::require;

// Any result code of the camera library, which start and stop pass on.
bool cameraLibraryResult(int32_t result) {
    return oneOf(result, {TARVEX_OK, TARVEX_ERR_NO_DEVICE, TARVEX_ERR_INVALID_HANDLE,
                          TARVEX_ERR_UNRECOGNISED_DEVICE, TARVEX_ERR_NO_MEMORY, TARVEX_ERR_REQUEST_FAILED,
                          TARVEX_ERR_BUSY_TIMEOUT, TARVEX_ERR_DRIVER_CALL, TARVEX_ERR_NOT_SUPPORTED,
                          TARVEX_ERR_BAD_SELECTOR, TARVEX_ERR_OUT_OF_RANGE, TARVEX_ERR_STATUS_QUERY});
}

// The threads of the process, to see that destroyed grabbers leave none.
int threadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
}

// A joined thread may still be listed for a moment while the kernel takes
// it down: the count is given a second to come back to `expected`.
int threadsLeftOver(int expected) {
    for (int look = 0; look < 200; ++look) {
        int now = threadCount();
        if (now <= expected) return now - expected;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return threadCount() - expected;
}

// ---- The world of one input -------------------------------------------------------------------------

// What a callback grabber's delivery thread saw; it gives every frame back at once.
struct CallbackLog {
    std::atomic<uint64_t> frames{0};
    std::atomic<uint64_t> terminalCalls{0};
    std::atomic<bool> badTerminal{false};
    tarvex_grabber* grabber = nullptr;
};

void onFrame(void* context, const tarvex_grab_frame* frame, int32_t result) {
    auto* log = static_cast<CallbackLog*>(context);
    if (frame != nullptr) {
        if (result != 0) log->badTerminal = true;
        ++log->frames;
        if (tarvex_grab_release(log->grabber, frame) != 0) log->badTerminal = true;
        return;
    }
    if (!oneOf(result, {TARVEX_GRAB_E_STOPPED, TARVEX_GRAB_E_CAMERA_LOST})) log->badTerminal = true;
    ++log->terminalCalls;
}

struct Camera {
    int32_t simulated = 0;
    CameraHandle handle = nullptr;  // null once closed
};

struct Grabber {
    tarvex_grabber* grabber = nullptr;
    Camera* camera = nullptr;
    tarvex_grab_config config{};
    std::unique_ptr<CallbackLog> callback;  // set for a grabber that delivers to a callback
    std::vector<const tarvex_grab_frame*> held;
    std::vector<const tarvex_grab_frame*> released;  // given back, so no longer the application's
    uint64_t previousSequence = 0;                   // of the frame handed out before, in this stream
    uint64_t streamsStarted = 0;
    uint32_t buffers = 0;  // its own and the caller's
    bool everStarted = false;
    bool lastStartFailed = false;

    uint32_t frameBytes() const { return config.width * config.height; }
};

constexpr size_t kMostCameras = 2;
constexpr size_t kMostGrabbers = 3;
constexpr size_t kMostCallerBuffers = 8;

struct World {
    std::vector<std::unique_ptr<Camera>> cameras;
    std::vector<std::unique_ptr<Grabber>> grabbers;
    std::vector<std::unique_ptr<uint8_t[]>> callerBuffers;  // freed after the grabbers
};

int64_t traffic(const Camera& camera) {
    return tarvex_sim_log_count(camera.simulated);
}

tarvex_grab_stats statsOf(const Grabber& g) {
    tarvex_grab_stats stats{};
    int32_t result = tarvex_grab_get_stats(g.grabber, &stats, sizeof stats);
    require(result == 0, "tarvex_grab_get_stats", result);
    require(stats.running == 0 || stats.running == 1, "running is neither 0 nor 1", stats.running);
    require(oneOf(stats.end_result, {0, TARVEX_GRAB_E_STOPPED, TARVEX_GRAB_E_CAMERA_LOST}),
            "end_result out of its set", stats.end_result);
    require(stats.running == 0 || stats.end_result == 0, "a running stream has an end result",
            stats.end_result);
    require(stats.buffers == g.buffers, "buffers in the pool and buffers given differ",
            static_cast<int32_t>(stats.buffers));
    if (!g.callback)
        require(stats.held == g.held.size(), "frames held differ", static_cast<int32_t>(stats.held));
    require(stats.ready + stats.held <= stats.buffers, "more frames than buffers",
            static_cast<int32_t>(stats.ready));
    return stats;
}

// Whether no grabber streams from `camera`, so that its traffic is the test's alone.
bool quiet(const World& world, const Camera& camera) {
    for (const auto& g : world.grabbers)
        if (g->camera == &camera && statsOf(*g).running != 0) return false;
    return true;
}

// Once a stream has ended, its grabber calls the camera no more: with no
// other grabber streaming from it, the camera sees no traffic.
void expectQuietCamera(const World& world, const Grabber& g) {
    if (g.camera->handle == nullptr || !quiet(world, *g.camera)) return;
    int64_t before = traffic(*g.camera);
    statsOf(g);
    statsOf(g);
    require(traffic(*g.camera) == before, "the camera is still called after the stream ended");
}

// ---- Operations -----------------------------------------------------------------------------------------

void openCamera(Input& input, World& world) {
    if (world.cameras.size() >= kMostCameras) return;
    const char* description = input.pick<const char*>({"UA", "S4", "UA:paced=1"});
    int32_t simulated = tarvex_sim_attach(description);
    require(simulated > 0, "tarvex_sim_attach", simulated);
    auto camera = std::make_unique<Camera>();
    camera->simulated = simulated;
    // The library counts the cameras in the order the simulator lists them.
    TarvexGetDeviceNumber();
    int32_t ids[64];
    int32_t listed = tarvex_sim_cameras(ids, 64);
    int32_t index = 0;
    for (int32_t i = 0; i < listed && i < 64; ++i)
        if (ids[i] == simulated) index = i + 1;
    CameraHandle handle = nullptr;
    int32_t result = BeginTarvex(index, &handle);
    if (result != 0) {
        require(handle == nullptr, "a failed open leaves a handle", result);
        tarvex_sim_detach(simulated);
        return;
    }
    camera->handle = handle;
    world.cameras.push_back(std::move(camera));
}

Camera* chooseCamera(Input& input, World& world) {
    if (world.cameras.empty()) return nullptr;
    return world.cameras[input.below(static_cast<uint32_t>(world.cameras.size()))].get();
}

Grabber* chooseGrabber(Input& input, World& world) {
    if (world.grabbers.empty()) return nullptr;
    return world.grabbers[input.below(static_cast<uint32_t>(world.grabbers.size()))].get();
}

void create(Input& input, World& world) {
    Camera* camera = chooseCamera(input, world);
    if (camera == nullptr || camera->handle == nullptr || world.grabbers.size() >= kMostGrabbers) return;
    auto g = std::make_unique<Grabber>();
    g->camera = camera;
    tarvex_grab_config& c = g->config;
    tarvex_grab_config_init(&c);
    c.mode = input.pick<int32_t>(
        {TARVEX_GRAB_EVERY_FRAME, TARVEX_GRAB_LATEST_ONLY, TARVEX_GRAB_EVERY_FRAME, 2, -1});
    c.x = input.pick<int32_t>({0, 0, 8, -4, 1280});
    c.y = input.pick<int32_t>({0, 0, 6, 1024});
    // Windows the camera takes, too small or beyond its sensor (at most a
    // full frame of memory), and one whose size does not fit in 31 bits.
    c.width = input.pick<uint32_t>({16, 16, 4, 3, 0, 64, 1281});
    c.height = input.pick<uint32_t>({8, 8, 3, 2, 0, 48, 1025});
    if (input.chance(16)) c.width = c.height = 0x10000;
    c.buffer_count = input.pick<uint32_t>({2, 4, 0, 1});
    c.failures_to_give_up = input.pick<uint32_t>({50, 0, 1, 3});
    if (input.chance(4)) c.size = input.pick<uint32_t>({0, 4});
    if (input.chance(3)) {
        g->callback = std::make_unique<CallbackLog>();
        c.callback = onFrame;
        c.callback_context = g->callback.get();
    }
    bool valid = (c.mode == TARVEX_GRAB_EVERY_FRAME || c.mode == TARVEX_GRAB_LATEST_ONLY) && c.width != 0 &&
                 c.height != 0 && uint64_t{c.width} * c.height <= 0x7FFFFFFF && c.size == sizeof c;
    bool alone = quiet(world, *camera);
    int64_t before = traffic(*camera);
    tarvex_grabber* made = nullptr;
    int32_t result = tarvex_grab_create(camera->handle, &c, &made);
    if (alone) require(traffic(*camera) == before, "tarvex_grab_create talks to the camera");
    require(oneOf(result, {0, TARVEX_GRAB_E_INVALID, TARVEX_GRAB_E_NO_MEMORY}), "tarvex_grab_create result",
            result);
    require((result == 0) == (made != nullptr), "tarvex_grab_create: grabber and result disagree", result);
    if (result == TARVEX_GRAB_E_INVALID) require(!valid, "tarvex_grab_create refuses a valid configuration");
    if (result != 0) return;
    require(valid, "tarvex_grab_create takes an invalid configuration");
    g->grabber = made;
    g->buffers = c.buffer_count;
    if (g->callback) g->callback->grabber = made;
    world.grabbers.push_back(std::move(g));
}

void addBuffer(Input& input, World& world) {
    Grabber* g = chooseGrabber(input, world);
    if (g == nullptr || world.callerBuffers.size() >= kMostCallerBuffers) return;
    uint32_t capacity = g->frameBytes() + input.pick<uint32_t>({0, 0, 16, 0xFFFFFFFFu});
    bool null = input.chance(8);
    auto memory = std::make_unique<uint8_t[]>(null ? 1 : capacity);
    bool alone = quiet(world, *g->camera);
    int64_t before = traffic(*g->camera);
    int32_t result =
        tarvex_grab_add_buffer(g->grabber, null ? nullptr : memory.get(), capacity, memory.get());
    if (alone) require(traffic(*g->camera) == before, "tarvex_grab_add_buffer talks to the camera");
    bool valid = !null && capacity >= g->frameBytes();
    if (valid)
        require(result == static_cast<int32_t>(g->buffers) || result == TARVEX_GRAB_E_NO_MEMORY,
                "tarvex_grab_add_buffer: not the next index", result);
    else
        require(result == TARVEX_GRAB_E_INVALID, "tarvex_grab_add_buffer takes a bad buffer", result);
    if (result >= 0) ++g->buffers;
    world.callerBuffers.push_back(std::move(memory));
}

void start(Input& input, World& world) {
    Grabber* g = chooseGrabber(input, world);
    if (g == nullptr) return;
    tarvex_grab_stats before = statsOf(*g);
    int32_t result = tarvex_grab_start(g->grabber);
    require(oneOf(result, {TARVEX_GRAB_E_STATE, TARVEX_GRAB_E_NO_MEMORY}) || cameraLibraryResult(result),
            "tarvex_grab_start result", result);
    // A stream seen running may end (its camera lost) before the start: only
    // an empty pool is sure to be refused.
    if (g->buffers == 0) require(result == TARVEX_GRAB_E_STATE, "tarvex_grab_start does not refuse", result);
    g->lastStartFailed = result != 0;
    if (result != 0) {
        if (before.running == 0) require(statsOf(*g).running == 0, "a failed start leaves a stream running");
        return;
    }
    g->everStarted = true;
    ++g->streamsStarted;
    g->previousSequence = 0;
    // Frames of the earlier stream never taken went back to the pool; those
    // the application holds stay held.
}

void stop(Input& input, World& world) {
    Grabber* g = chooseGrabber(input, world);
    if (g == nullptr) return;
    tarvex_grab_stats before = statsOf(*g);
    bool alone = quiet(world, *g->camera);
    int64_t trafficBefore = traffic(*g->camera);
    int32_t result = tarvex_grab_stop(g->grabber);
    require(cameraLibraryResult(result), "tarvex_grab_stop result", result);
    if (before.running == 0) {
        // No stream, or one that has ended: nothing to do, nothing sent.
        require(result == 0, "stopping an ended stream fails", result);
        if (alone)
            require(traffic(*g->camera) == trafficBefore, "stopping an ended stream talks to the camera");
    }
    tarvex_grab_stats after = statsOf(*g);
    require(after.running == 0, "a stream still runs after tarvex_grab_stop");
    if (g->everStarted && !g->lastStartFailed)
        require(after.end_result != 0, "a stopped stream has no end result");
    expectQuietCamera(world, *g);
}

void checkFrame(const Grabber& g, const tarvex_grab_frame* frame, uint64_t previousSequence) {
    require(frame != nullptr, "tarvex_grab_wait gives 0 and no frame");
    require(frame->width == g.config.width && frame->height == g.config.height, "a frame of another window");
    require(frame->bytes <= g.frameBytes() && frame->bytes <= frame->capacity,
            "a frame larger than its window or buffer");
    require(frame->capacity >= g.frameBytes(), "a frame in a buffer smaller than the window");
    require(frame->buffer_index < g.buffers, "a frame in a buffer the pool does not have");
    require(frame->sequence == previousSequence + 1 + frame->lost_by_camera + frame->lost_by_pool,
            "the sequence number does not cover the frames lost before it");
}

void wait(Input& input, World& world) {
    Grabber* g = chooseGrabber(input, world);
    if (g == nullptr) return;
    int32_t timeoutMs = input.pick<int32_t>({0, 0, 1, 5});
    bool nullFrame = input.chance(16);
    const tarvex_grab_frame* frame = nullptr;
    int32_t result = tarvex_grab_wait(g->grabber, timeoutMs, nullFrame ? nullptr : &frame);
    require(oneOf(result, {0, TARVEX_GRAB_E_TIMEOUT, TARVEX_GRAB_E_INTERRUPTED, TARVEX_GRAB_E_STOPPED,
                           TARVEX_GRAB_E_CAMERA_LOST, TARVEX_GRAB_E_STATE, TARVEX_GRAB_E_INVALID}),
            "tarvex_grab_wait result", result);
    if (nullFrame) {
        require(result == TARVEX_GRAB_E_INVALID, "tarvex_grab_wait takes a null frame pointer", result);
        return;
    }
    if (g->callback || !g->everStarted) {
        require(result == TARVEX_GRAB_E_STATE, "tarvex_grab_wait does not refuse", result);
        return;
    }
    require(result != TARVEX_GRAB_E_STATE && result != TARVEX_GRAB_E_INVALID, "tarvex_grab_wait refuses",
            result);
    if (result != 0) {
        require(frame == nullptr, "tarvex_grab_wait fails and gives a frame", result);
        if (result == TARVEX_GRAB_E_STOPPED || result == TARVEX_GRAB_E_CAMERA_LOST) {
            require(statsOf(*g).end_result == result, "the terminal result and the statistics differ",
                    result);
            expectQuietCamera(world, *g);
        }
        return;
    }
    checkFrame(*g, frame, g->previousSequence);
    g->previousSequence = frame->sequence;
    g->held.push_back(frame);
    std::erase(g->released, frame);
}

void release(Input& input, World& world) {
    Grabber* g = chooseGrabber(input, world);
    if (g == nullptr) return;
    switch (input.below(3)) {
        case 0: {  // one it holds
            if (g->held.empty()) return;
            size_t at = input.below(static_cast<uint32_t>(g->held.size()));
            const tarvex_grab_frame* frame = g->held[at];
            g->held.erase(g->held.begin() + static_cast<std::ptrdiff_t>(at));
            int32_t result = tarvex_grab_release(g->grabber, frame);
            require(result == 0, "tarvex_grab_release of a held frame", result);
            g->released.push_back(frame);
            break;
        }
        case 1: {  // one given back already
            if (g->released.empty()) return;
            const tarvex_grab_frame* frame =
                g->released[input.below(static_cast<uint32_t>(g->released.size()))];
            int32_t result = tarvex_grab_release(g->grabber, frame);
            require(result == TARVEX_GRAB_E_INVALID, "tarvex_grab_release of a frame released before",
                    result);
            break;
        }
        default: {  // not a frame of the grabber at all
            tarvex_grab_frame forged{};
            int32_t result = tarvex_grab_release(g->grabber, input.chance(2) ? nullptr : &forged);
            require(result == TARVEX_GRAB_E_INVALID, "tarvex_grab_release of a forged frame", result);
            break;
        }
    }
}

void destroy(Input& input, World& world) {
    if (world.grabbers.empty()) return;
    size_t at = input.below(static_cast<uint32_t>(world.grabbers.size()));
    Grabber& g = *world.grabbers[at];
    tarvex_grab_destroy(g.grabber);
    if (g.callback) {
        require(!g.callback->badTerminal, "a callback got a bad call");
        require(g.callback->terminalCalls == g.streamsStarted, "not one terminal callback per stream");
    }
    world.grabbers.erase(world.grabbers.begin() + static_cast<std::ptrdiff_t>(at));
}

void addFault(Input& input, World& world) {
    Camera* camera = chooseCamera(input, world);
    if (camera == nullptr) return;
    tarvex_sim_fault fault{};
    fault.kind = static_cast<int32_t>(1 + input.below(5));
    // The stream's calls: the frame read, its status and last-error queries, the arming, the start request.
    fault.code = input.pick<int32_t>({350, 456, 452, 340, 329, TARVEX_SIM_ANY});
    fault.request = TARVEX_SIM_ANY;
    fault.nth = 1 + input.below(8);
    fault.count = input.pick<uint32_t>({1, 2, 60, 0});
    fault.error = input.pick<uint32_t>({0, 31, 1167});
    fault.short_by = input.pick<uint32_t>({1, 8, 100000});
    fault.status = input.pick<int32_t>({1, 3, -1, -1073741807});
    fault.hold_ms = input.pick<uint32_t>({1, 20});
    tarvex_sim_add_fault(camera->simulated, &fault);
}

void unplug(Input& input, World& world) {
    Camera* camera = chooseCamera(input, world);
    if (camera != nullptr) tarvex_sim_detach(camera->simulated);
}

// Settings the application may change on the camera while a grabber streams.
void changeCamera(Input& input, World& world) {
    Camera* camera = chooseCamera(input, world);
    if (camera == nullptr || camera->handle == nullptr) return;
    switch (input.below(3)) {
        case 0:
            TarvexSetSnapMode(camera->handle, input.pick<uint8_t>({0, 1, 0}));
            break;
        case 1:
            TarvexTriggerShot(camera->handle);
            break;
        default:
            tarvex_sim_set(camera->simulated, TARVEX_SIM_PROP_FRAME_TIMEOUT_MS,
                           input.pick<int64_t>({1, 50, 500}));
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    unsetenv("TARVEX_SIM");
    tarvex_sim_detach_all();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input(data, size);
    World world;
    const int threadsBefore = threadCount();
    // A camera's waits (a triggered frame, a busy bit) end on the virtual clock.
    tarvex_sim_clock_virtual(1, 0, 1000);

    for (int operations = 0; !input.done() && operations < 100; ++operations) {
        switch (input.below(14)) {
            case 0:
                openCamera(input, world);
                break;
            case 1:
                create(input, world);
                break;
            case 2:
                addBuffer(input, world);
                break;
            case 3:
            case 4:
                start(input, world);
                break;
            case 5:
                stop(input, world);
                break;
            case 6:
            case 7:
                wait(input, world);
                break;
            case 8:
                release(input, world);
                break;
            case 9:
                if (Grabber* g = chooseGrabber(input, world))
                    require(tarvex_grab_interrupt(g->grabber) == 0, "tarvex_grab_interrupt");
                break;
            case 10:
                destroy(input, world);
                break;
            case 11:
                addFault(input, world);
                break;
            case 12:
                unplug(input, world);
                break;
            default:
                changeCamera(input, world);
                break;
        }
    }

    while (!world.grabbers.empty()) destroy(input, world);
    for (const auto& camera : world.cameras) {
        if (camera->handle == nullptr) continue;
        int32_t result = EndTarvex(camera->handle);
        require(result == 0, "EndTarvex", result);
    }
    tarvex_sim_detach_all();
    tarvex_sim_clock_virtual(0, 0, 0);

    tarvex_fuzz::LibraryCounters left = tarvex_fuzz::readLibraryCounters();
    require(left.outstandingLocks == 0 && left.heapBlocks == 0 && left.globalBlocks == 0 &&
                left.driverHandles == 0,
            "the camera library holds something after every camera was closed");
    int leftOver = threadsLeftOver(threadsBefore);
    require(leftOver == 0, "a grab thread is left after every grabber was destroyed", leftOver);
    return 0;
}
