// The simulated camera's entry as a driver module: the library calls it once
// when it starts, before it counts the cameras, and the cameras that the
// TARVEX_SIM environment variable describes are attached here so that the
// count finds them. They run paced, as a real camera would, unless their
// description says paced=0.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/camera_description.h"
#include "core/control_protocol.h"
#include "sim_runtime.h"
#include "tarvex_device.h"
#include "tarvex_sim.h"

namespace {

// A refused value is quoted from the part at fault, and only this much of it,
// so that a long value does not flood the terminal.
constexpr size_t kQuotedCharacters = 40;

// Says why `list` was refused: the parser's reason and the part at fault, or
// what the attach ran into.
void reportRefusal(const char* list, int32_t result) {
    size_t length = std::strlen(list);
    tarvex::sim::DescriptionProblem problem;
    auto parsed = std::make_unique<tarvex::sim::CameraList>();
    tarvex::sim::parseCameraList(list, static_cast<uint32_t>(length), *parsed, &problem);
    if (problem.what == nullptr) {
        if (length > tarvex::sim::CONTROL_TEXT_BYTES)
            std::fprintf(stderr, "TARVEX_SIM: longer than %u characters; no simulated camera attached\n",
                         static_cast<unsigned>(tarvex::sim::CONTROL_TEXT_BYTES));
        else if (result == TARVEX_SIM_ENOSPACE)
            std::fprintf(stderr,
                         "TARVEX_SIM: no room for the cameras (a number= already taken, or 64 cameras "
                         "attached); no simulated camera attached\n");
        else
            std::fprintf(stderr, "TARVEX_SIM: the cameras cannot be attached (error %d)\n",
                         static_cast<int>(result));
        return;
    }
    char quoted[kQuotedCharacters + 1];
    size_t shown = 0;
    for (const char* c = list + problem.offset; *c != 0 && shown < kQuotedCharacters; ++c)
        quoted[shown++] = static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F ? '?' : *c;
    quoted[shown] = 0;
    bool cut = problem.offset + shown < length;
    std::fprintf(stderr, "TARVEX_SIM: %s, at character %u: \"%s%s\"; no simulated camera attached\n",
                 problem.what, static_cast<unsigned>(problem.offset) + 1, quoted, cut ? "..." : "");
}

}  // namespace

extern "C" TARVEX_DRIVER_EXPORT uint32_t tarvex_driver_entry(uint32_t interfaceVersion) {
    if (interfaceVersion < TARVEX_DEVICE_INTERFACE_VERSION) return TARVEX_DEVICE_ERROR_NOT_SUPPORTED;
    if (!tarvex::sim::simRuntime().enterOnce()) return 0;
    const char* list = std::getenv("TARVEX_SIM");
    if (list == nullptr || list[0] == 0) return 0;
    int32_t attached = tarvex::sim::attachCameraList(list, true);
    if (attached < 0) reportRefusal(list, attached);
    return 0;
}
