// The camera description parser (TARVEX_SIM, tarvex_sim_attach and the
// tool's --sim) on arbitrary text. Whatever the text, the parser answers 0
// or a documented code; a refused text names its problem at a place inside
// the text; an accepted one yields cameras whose strings are terminated and
// within their limits, and a model string that fits its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/camera_description.h"
#include "tarvex_sim.h"

namespace {

using tarvex::sim::CameraDescription;
using tarvex::sim::CameraList;
using tarvex::sim::DescriptionProblem;

void require(bool condition) {
    if (!condition) std::abort();
}

void checkRefusal(int32_t result, const DescriptionProblem& problem, size_t length) {
    require(result == TARVEX_SIM_EINVAL || result == TARVEX_SIM_ENOSPACE);
    require(problem.what != nullptr && problem.what[0] != 0);
    require(problem.offset <= length);
}

void checkString(const char* text, uint32_t length) {
    require(length <= tarvex::sim::MAX_STRING_UNITS);
    require(text[length] == 0);
}

void checkCamera(const CameraDescription& camera) {
    checkString(camera.ident, camera.identLength);
    require(camera.identLength > 0);
    require(std::memchr(camera.ident, ',', camera.identLength) == nullptr);
    if (camera.hasModel) checkString(camera.model, camera.modelLength);
    if (camera.hasSerial) checkString(camera.serial, camera.serialLength);
    require(camera.number <= tarvex::sim::MAX_NUMBER);
    require(camera.paced >= -1 && camera.paced <= 1);
    require(camera.inputs >= -1 && camera.inputs <= 0xFF);
    // The model string that string descriptor 2 gets, into a tight buffer.
    char model[tarvex::sim::MAX_STRING_UNITS];
    uint32_t written = tarvex::sim::composeModel(camera, camera.number, model, sizeof model);
    require(written <= sizeof model);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The control request that carries a description holds at most 4096 bytes.
    if (size > 4096) return -1;
    // An exact-size copy: a read past the text's end is caught.
    std::unique_ptr<char[]> text(new char[size == 0 ? 1 : size]);
    std::memcpy(text.get(), data, size);
    auto length = static_cast<uint32_t>(size);

    auto list = std::make_unique<CameraList>();
    DescriptionProblem problem;
    int32_t result = tarvex::sim::parseCameraList(text.get(), length, *list, &problem);
    if (result == 0) {
        require(problem.what == nullptr);
        require(list->count <= tarvex::sim::MAX_CAMERAS);
        for (uint32_t i = 0; i < list->count; ++i) checkCamera(list->specs[i]);
    } else {
        checkRefusal(result, problem, size);
    }

    CameraDescription camera;
    result = tarvex::sim::parseCameraDescription(text.get(), length, camera, &problem);
    if (result == 0) {
        require(problem.what == nullptr);
        checkCamera(camera);
    } else {
        checkRefusal(result, problem, size);
        require(result == TARVEX_SIM_EINVAL);
    }
    return 0;
}
