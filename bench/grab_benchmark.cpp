// The acquisition engine (tarvex_grab.h) on simulated cameras:
//   - full frames of an unpaced camera through a grabber against a bare
//     TarvexTransfer loop into one buffer and into two in turn, in one run
//     (the shares of the rates are printed at the end), with the heap
//     allocations and the process's CPU time per frame;
//   - a paced camera (about 30 frames a second) read by a consumer that
//     needs 25 ms per frame, with 4 buffers: the frames lost and the delay
//     from a frame's transfer to the consumer, median and 99th percentile;
//   - `tarvex record` of the paced camera at its full rate: frames lost.
// The paced runs take real time: about 2 s each.
//
//   grab_benchmark --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "allocation_counter.h"
#include "share_reporter.h"
#include "tarvex.h"
#include "tarvex_grab.h"
#include "tarvex_sim.h"
#if defined(TARVEX_TOOL_HAS_RECORD)
#include "tool.h"
#endif

namespace {

constexpr uint32_t FRAME_BYTES = TARVEX_SENSOR_WIDTH * TARVEX_SENSOR_HEIGHT;

// One simulated camera, opened, with its call log off.
class OpenCamera {
public:
    explicit OpenCamera(const char* description) {
        tarvex_sim_detach_all();
        id_ = tarvex_sim_attach(description);
        TarvexGetDeviceNumber();
        if (id_ > 0 && BeginTarvex(1, &handle_) == 0) tarvex_sim_log_pause(id_, 1);
    }
    ~OpenCamera() {
        if (handle_ != nullptr) EndTarvex(handle_);
        tarvex_sim_detach_all();
    }
    CameraHandle handle() const { return handle_; }

private:
    int32_t id_ = 0;
    CameraHandle handle_ = nullptr;
};

// CPU time of the whole process (every thread) per frame: on a busy machine
// a steadier comparison than the rates, since it does not count the time
// the threads wait for a core.
void reportProcessCpu(benchmark::State& state, std::clock_t before) {
    double seconds = static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC;
    state.counters["process_cpu_us_per_frame"] =
        benchmark::Counter(seconds * 1e6, benchmark::Counter::kAvgIterations);
}

// A grabber with 4 buffers of full frames, started on a camera of
// `description`; get() is null when it could not be started.
class RunningGrabber {
public:
    explicit RunningGrabber(const char* description) : camera_(description) {
        tarvex_grab_config config;
        tarvex_grab_config_init(&config);
        started_ = camera_.handle() != nullptr &&
                   tarvex_grab_create(camera_.handle(), &config, &grabber_) == 0 &&
                   tarvex_grab_start(grabber_) == 0;
    }
    ~RunningGrabber() { tarvex_grab_destroy(grabber_); }
    tarvex_grabber* get() const { return started_ ? grabber_ : nullptr; }

private:
    OpenCamera camera_;
    tarvex_grabber* grabber_ = nullptr;
    bool started_ = false;
};

void reportAllocations(benchmark::State& state, uint64_t before) {
    if (!bench::allocationCountingWorks()) return;
    state.counters["allocs_per_frame"] = benchmark::Counter(
        static_cast<double>(bench::allocationCount() - before), benchmark::Counter::kAvgIterations);
}

// TarvexTransfer back to back on one thread, into `buffers` buffers in turn:
// one is the best case for the caches, two is what a pool with a quick
// consumer writes into (the grab thread fills one while the other is handed
// out).
void bareTransferLoop(benchmark::State& state, size_t buffers) {
    OpenCamera camera("UA:paced=0");
    if (camera.handle() == nullptr || TarvexStartSnap(camera.handle()) != 0) {
        state.SkipWithError("no simulated camera");
        return;
    }
    std::vector<std::vector<uint8_t>> frames(buffers, std::vector<uint8_t>(FRAME_BYTES));
    uint32_t count = 0;
    // The camera draws its picture once, and every buffer is written once.
    for (std::vector<uint8_t>& frame : frames) TarvexTransfer(camera.handle(), frame.data(), &count);
    uint64_t before = bench::allocationCount();
    std::clock_t cpu = std::clock();
    size_t next = 0;
    for (auto _ : state) {
        if (TarvexTransfer(camera.handle(), frames[next].data(), &count) < 0) {
            state.SkipWithError("transfer failed");
            break;
        }
        next = (next + 1) % buffers;
        benchmark::ClobberMemory();
    }
    reportAllocations(state, before);  // first: a counter's name takes memory
    reportProcessCpu(state, cpu);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FRAME_BYTES);
    TarvexStopSnap(camera.handle());
}

void BM_BareTransferLoop(benchmark::State& state) {
    bareTransferLoop(state, 1);
}
BENCHMARK(BM_BareTransferLoop)->UseRealTime();

void BM_BareTransferLoopTwoBuffers(benchmark::State& state) {
    bareTransferLoop(state, 2);
}
BENCHMARK(BM_BareTransferLoopTwoBuffers)->UseRealTime();

// The consumer takes each frame and gives it back at once: the rate is the
// grab thread's, and the hand-over costs what it costs.
void BM_GrabberEveryFrame(benchmark::State& state) {
    RunningGrabber running("UA:paced=0");
    tarvex_grabber* grabber = running.get();
    if (grabber == nullptr) {
        state.SkipWithError("no grabber");
        return;
    }
    const tarvex_grab_frame* frame = nullptr;
    for (int i = 0; i < 8; ++i) {  // every buffer written once
        tarvex_grab_wait(grabber, -1, &frame);
        tarvex_grab_release(grabber, frame);
    }
    uint64_t before = bench::allocationCount();
    std::clock_t cpu = std::clock();
    for (auto _ : state) {
        if (tarvex_grab_wait(grabber, -1, &frame) != 0) {
            state.SkipWithError("no frame");
            break;
        }
        tarvex_grab_release(grabber, frame);
    }
    reportAllocations(state, before);  // first: a counter's name takes memory
    reportProcessCpu(state, cpu);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FRAME_BYTES);
    tarvex_grab_stats stats{};
    tarvex_grab_get_stats(grabber, &stats, sizeof stats);
    state.counters["lost"] = static_cast<double>(stats.lost_by_camera + stats.lost_by_pool);
}
BENCHMARK(BM_GrabberEveryFrame)->UseRealTime();

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t at = static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

// A paced camera, 4 buffers and a consumer that needs 25 ms of the 32.8 ms
// between frames.
void BM_PacedSlowConsumer(benchmark::State& state) {
    RunningGrabber running("UA:paced=1");
    tarvex_grabber* grabber = running.get();
    if (grabber == nullptr) {
        state.SkipWithError("no grabber");
        return;
    }
    // The first frame, taken before the timing starts, lets the consumer fall into step.
    const tarvex_grab_frame* first = nullptr;
    if (tarvex_grab_wait(grabber, 5000, &first) == 0) tarvex_grab_release(grabber, first);
    std::vector<double> latencyUs;
    uint64_t lost = 0;
    for (auto _ : state) {
        const tarvex_grab_frame* frame = nullptr;
        if (tarvex_grab_wait(grabber, 5000, &frame) != 0) {
            state.SkipWithError("no frame");
            break;
        }
        latencyUs.push_back(static_cast<double>(tarvex_grab_clock_ns() - frame->timestamp_ns) / 1000.0);
        lost += frame->lost_by_camera + frame->lost_by_pool;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        tarvex_grab_release(grabber, frame);
    }
    state.counters["lost"] = static_cast<double>(lost);
    state.counters["latency_p50_us"] = percentile(latencyUs, 0.50);
    state.counters["latency_p99_us"] = percentile(latencyUs, 0.99);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PacedSlowConsumer)->Iterations(60)->UseRealTime()->Unit(benchmark::kMillisecond);

#if defined(TARVEX_TOOL_HAS_RECORD)
// `tarvex --sim UA:paced=1 record --frames 60 -o FILE.tif`, in process.
void BM_RecordPacedCamera(benchmark::State& state) {
    tarvex_sim_detach_all();
    std::string path = (std::filesystem::temp_directory_path() / "tarvex-record-benchmark.tif").string();
    double lost = -1, fps = 0;
    for (auto _ : state) {
        std::ostringstream out, err;
        int status = tarvex_tool::runTool({"--sim", "UA:paced=1", "record", "--frames", "60", "-o", path},
                                          {out, err, false});
        unsigned long long frames = 0, lostFrames = 0;
        double seconds = 0;
        unsigned width = 0, height = 0;
        char file[512];
        if (status != 0 ||
            std::sscanf(out.str().c_str(),
                        "Recorded %llu frames of %u x %u to %511s in %lf s: %lf fps, %llu lost", &frames,
                        &width, &height, file, &seconds, &fps, &lostFrames) != 7) {
            state.SkipWithError(("record failed: " + out.str() + err.str()).c_str());
            break;
        }
        lost = static_cast<double>(lostFrames);
    }
    std::filesystem::remove(path);
    state.counters["lost"] = lost;
    state.counters["fps"] = fps;
}
BENCHMARK(BM_RecordPacedCamera)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::ShareReporter reporter({
        {"BM_GrabberEveryFrame", "BM_BareTransferLoop",
         "The grabber delivers %.1f %% of the bare TarvexTransfer loop's rate (one buffer)"},
        {"BM_BareTransferLoopTwoBuffers", "BM_BareTransferLoop",
         "A bare loop into two buffers in turn runs at %.1f %% of the one-buffer loop's rate"},
        {"BM_GrabberEveryFrame", "BM_BareTransferLoopTwoBuffers",
         "The grabber delivers %.1f %% of the two-buffer bare loop's rate"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
