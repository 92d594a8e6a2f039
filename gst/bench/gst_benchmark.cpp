// tarvexsrc against the acquisition engine it sits on, in one run: full
// frames of an unpaced simulated camera (its call log off), in runs of
// 10000 frames from start to end of stream,
//   - through a grabber with 4 buffers whose consumer gives each frame back
//     at once (the engine's own rate);
//   - through `tarvexsrc num-buffers=10000 ! fakesink sync=false` (the
//     element's pool hands the engine 4 buffers of GStreamer memory).
// The end of the report gives the element's rate as a share of the engine's;
// each benchmark also reports the process's CPU time per frame (all its
// threads), steadier than the rates on a busy machine.
//
//   gst_benchmark --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <ctime>

#include "share_reporter.h"
#include "tarvex.h"
#include "tarvex_grab.h"
#include "tarvex_sim.h"
#include "tarvexsrc.h"

namespace {

constexpr uint32_t kFrameBytes = TARVEX_SENSOR_WIDTH * TARVEX_SENSOR_HEIGHT;
constexpr int kFramesPerRun = 10000;

void reportRun(benchmark::State& state, std::clock_t cpuBefore) {
    double frames = static_cast<double>(state.iterations()) * kFramesPerRun;
    state.SetBytesProcessed(static_cast<int64_t>(frames) * kFrameBytes);
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    double cpuSeconds = static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    state.counters["process_cpu_us_per_frame"] = frames > 0 ? cpuSeconds * 1e6 / frames : 0;
}

// One unpaced simulated camera with its call log off, for this benchmark.
class SimulatedCamera {
public:
    SimulatedCamera() {
        tarvex_sim_detach_all();
        id_ = tarvex_sim_attach("UA");
        tarvex_sim_log_pause(id_, 1);
        TarvexGetDeviceNumber();
    }
    ~SimulatedCamera() { tarvex_sim_detach_all(); }
    bool attached() const { return id_ > 0; }

private:
    int32_t id_ = 0;
};

void BM_EngineFullFrames(benchmark::State& state) {
    SimulatedCamera camera;
    CameraHandle handle = nullptr;
    if (!camera.attached() || BeginTarvex(1, &handle) != 0) {
        state.SkipWithError("no camera");
        return;
    }
    tarvex_grab_config config;
    tarvex_grab_config_init(&config);  // 4 buffers of full frames, every frame
    std::clock_t cpu = std::clock();
    for (auto _ : state) {
        tarvex_grabber* grabber = nullptr;
        if (tarvex_grab_create(handle, &config, &grabber) != 0 || tarvex_grab_start(grabber) != 0) {
            state.SkipWithError("no grabber");
            tarvex_grab_destroy(grabber);
            break;
        }
        const tarvex_grab_frame* frame = nullptr;
        for (int i = 0; i < kFramesPerRun && tarvex_grab_wait(grabber, -1, &frame) == 0; ++i)
            tarvex_grab_release(grabber, frame);
        tarvex_grab_destroy(grabber);
    }
    EndTarvex(handle);
    reportRun(state, cpu);
}
BENCHMARK(BM_EngineFullFrames)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ElementToFakesink(benchmark::State& state) {
    SimulatedCamera camera;
    std::string description = "tarvexsrc num-buffers=" + std::to_string(kFramesPerRun) +
                              " buffers=4 ! fakesink sync=false enable-last-sample=false";
    std::clock_t cpu = std::clock();
    for (auto _ : state) {
        GError* error = nullptr;
        GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
        if (pipeline == nullptr) {
            state.SkipWithError(error != nullptr ? error->message : "no pipeline");
            g_clear_error(&error);
            break;
        }
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* end = gst_bus_timed_pop_filtered(
            bus, GST_CLOCK_TIME_NONE, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        bool failed = end == nullptr || GST_MESSAGE_TYPE(end) == GST_MESSAGE_ERROR;
        if (end != nullptr) gst_message_unref(end);
        gst_object_unref(bus);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        if (failed) {
            state.SkipWithError("the pipeline failed");
            break;
        }
    }
    reportRun(state, cpu);
}
BENCHMARK(BM_ElementToFakesink)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    tarvex_src_register(nullptr);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::ShareReporter reporter({
        {"BM_ElementToFakesink", "BM_EngineFullFrames",
         "tarvexsrc to fakesink delivers %.1f %% of the engine's own rate"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
