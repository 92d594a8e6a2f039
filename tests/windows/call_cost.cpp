// What one device-control call through tarvex.dll costs under Wine, against
// the simulated driver: TarvexGetLastError (one call that the driver answers
// at once) and TarvexTransfer of an unpaced full frame (a status query and a
// frame read). Prints microseconds per call; not a test.
//   call_cost [CALLS_PER_BATCH]      needs a prefix with the driver running
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tarvex.h"
#include "tarvex_sim.h"

namespace {

constexpr int BATCHES = 7;

double nowUs() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return value;
    }();
    LARGE_INTEGER ticks;
    QueryPerformanceCounter(&ticks);
    return static_cast<double>(ticks.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

// Runs `batches` batches of `calls` calls and prints the fastest, the median
// and the slowest batch in microseconds per call.
template <typename Call>
bool timeBatches(const char* what, int calls, Call call) {
    std::vector<double> perCall;
    for (int batch = 0; batch < BATCHES; ++batch) {
        double start = nowUs();
        for (int i = 0; i < calls; ++i) {
            if (!call()) {
                std::fprintf(stderr, "%s failed\n", what);
                return false;
            }
        }
        perCall.push_back((nowUs() - start) / calls);
    }
    std::sort(perCall.begin(), perCall.end());
    std::printf("%-40s min %8.1f  median %8.1f  max %8.1f us per call (%d x %d calls)\n", what,
                perCall.front(), perCall[perCall.size() / 2], perCall.back(), BATCHES, calls);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int calls = argc > 1 ? std::atoi(argv[1]) : 2000;
    if (calls <= 0) calls = 2000;
    tarvex_sim_detach_all();
    int32_t camera = tarvex_sim_attach("UA:paced=0");
    if (camera <= 0) {
        std::fprintf(stderr, "no simulated camera (is the driver running?)\n");
        return 1;
    }
    tarvex_sim_log_pause(camera, 1);
    CameraHandle handle = nullptr;
    if (TarvexGetDeviceNumber() < 1 || BeginTarvex(1, &handle) != 0) {
        std::fprintf(stderr, "the simulated camera does not open\n");
        tarvex_sim_detach_all();
        return 1;
    }
    bool good = timeBatches("TarvexGetLastError", calls, [&] {
        int32_t lastError = 0;
        return TarvexGetLastError(handle, &lastError) == 0;
    });
    static uint8_t frame[1280 * 1024];
    good = good && TarvexStartSnap(handle) == 0;
    good = good && timeBatches("TarvexTransfer, 1280 x 1024, unpaced", std::max(1, calls / 20), [&] {
               uint32_t bytes = 0;
               return TarvexTransfer(handle, frame, &bytes) == 0 && bytes == sizeof frame;
           });
    TarvexStopSnap(handle);
    EndTarvex(handle);
    tarvex_sim_detach_all();
    return good ? 0 : 1;
}
