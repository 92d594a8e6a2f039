// tarvex view on a paced simulated camera at its full rate and full frame
// (1280 x 1024, about 30 frames a second), with one client that asks for
// every picture as the page does:
//   - the delay from a frame's completion (its transfer returned) to the last
//     byte of its JPEG handed to the client's socket, median and 99th
//     percentile, and the pictures served per second;
//   - CPU: the session thread's (histogram and JPEG) in per cent of one
//     core, and the whole process's, against the same camera read by a bare
//     latest-only grabber (the camera's own cost: the simulated sensor and
//     the driver's copy).
// Each run takes real time, about 3 s.
//
//   view_benchmark --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include "tarvex.hpp"
#include "tarvex_sim.h"
#include "view/view_server.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kRun = 3s;
constexpr const char* kCamera = "UA:paced=1";

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool attachCamera() {
    tarvex_sim_detach_all();
    int32_t id = tarvex_sim_attach(kCamera);
    if (id <= 0 || tarvex::cameraCount() < 1) return false;
    tarvex_sim_log_pause(id, 1);
    return true;
}

void BM_ViewerPacedFullFrames(benchmark::State& state) {
    if (!attachCamera()) {
        state.SkipWithError("no simulated camera");
        return;
    }
    for (auto _ : state) {
        tarvex_tool::view::ViewServer server(1);
        server.start("127.0.0.1", 0);
        httplib::Client client("127.0.0.1", server.port());
        client.set_keep_alive(true);
        // Warm up: the first pictures, then measure from a clean start.
        uint64_t after = 0;
        for (int i = 0; i < 10; ++i)
            if (auto response = client.Get("/api/frame.jpg?after=" + std::to_string(after)))
                if (response->status == 200) after = std::stoull(response->get_header_value("X-Frame-Id"));
        double cpu = processCpuSeconds(), wall = wallSeconds();
        uint64_t served = 0;
        for (auto end = std::chrono::steady_clock::now() + kRun; std::chrono::steady_clock::now() < end;) {
            auto response = client.Get("/api/frame.jpg?after=" + std::to_string(after));
            if (!response || response->status != 200) continue;
            after = std::stoull(response->get_header_value("X-Frame-Id"));
            ++served;
        }
        double seconds = wallSeconds() - wall;
        double cpuPercent = 100 * (processCpuSeconds() - cpu) / seconds;
        tarvex_tool::view::LatencySummary latency = server.frames().latency();
        tarvex_tool::view::SessionStatus status = server.session().status();
        server.stop();
        state.counters["pictures_per_s"] = static_cast<double>(served) / seconds;
        state.counters["latency_p50_ms"] = latency.p50Us / 1000;
        state.counters["latency_p99_ms"] = latency.p99Us / 1000;
        state.counters["session_cpu_pct"] = status.health.viewerCpuPercent;
        state.counters["process_cpu_pct"] = cpuPercent;
        state.counters["lost"] = static_cast<double>(status.health.lostByCamera);
    }
    tarvex_sim_detach_all();
}
BENCHMARK(BM_ViewerPacedFullFrames)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The same camera read by a latest-only grabber that gives each frame back at once.
void BM_BareGrabberPacedFullFrames(benchmark::State& state) {
    if (!attachCamera()) {
        state.SkipWithError("no simulated camera");
        return;
    }
    for (auto _ : state) {
        tarvex::Camera camera(1);
        tarvex::GrabOptions options;
        options.mode = tarvex::GrabMode::LatestOnly;
        tarvex::Grabber grabber(camera, options);
        grabber.start();
        double cpu = processCpuSeconds(), wall = wallSeconds();
        uint64_t frames = 0;
        for (auto end = std::chrono::steady_clock::now() + kRun; std::chrono::steady_clock::now() < end;)
            if (tarvex::Frame frame = grabber.next(100ms)) ++frames;
        double seconds = wallSeconds() - wall;
        state.counters["frames_per_s"] = static_cast<double>(frames) / seconds;
        state.counters["process_cpu_pct"] = 100 * (processCpuSeconds() - cpu) / seconds;
        grabber.stop();
    }
    tarvex_sim_detach_all();
}
BENCHMARK(BM_BareGrabberPacedFullFrames)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
