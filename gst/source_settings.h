// The settings of tarvexsrc, named as the tool's options: what they hold,
// how the text ones are read, and how each control reaches the camera.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tarvex.h"

namespace tarvex_gst {

// The camera's USB 2.0 link carries about 40 MB/s of picture: a frame of
// `bytes` bytes takes this long to cross it, which makes the camera's pace
// in continuous acquisition.
inline constexpr uint64_t kLinkBytesPerSecond = 40'000'000;
inline uint64_t linkTimeNs(uint64_t bytes) {
    return bytes * 1'000'000'000u / kLinkBytesPerSecond;
}

// The output picture of resolution modes 0, 1 and 2. Mode 3, which has no
// defined size, takes no output window, and the engine sets one at every
// start: the element offers modes 0 to 2.
struct PictureSize {
    uint32_t width;
    uint32_t height;
};
inline constexpr PictureSize kModeSizes[] = {{1280, 1024}, {640, 512}, {320, 256}};
inline constexpr int32_t kModesWithSize = 3;

struct SourceSettings {
    int32_t camera = 1;
    int32_t resolution = -1;      // 0 to 2; -1: downstream caps choose
    std::vector<int32_t> window;  // empty, or x, y, width, height in pixels of the mode
    std::vector<int32_t> delay;   // empty, or horizontal, vertical blanking
    bool mirror = false;
    int32_t exposure = -1;  // -1: the camera's own
    int32_t exposureDelay = -1;
    std::vector<int32_t> gains;      // empty, one for all four channels, or four
    std::vector<int32_t> adcLevels;  // the same
    int32_t adcMode = -1;
    uint32_t snapshot = 0;  // 0 continuous; 1 to 3 a frame per trigger
    uint32_t buffers = 4;
    bool latestOnly = false;
};

// The controls that may change while the camera streams.
enum class Control { Delay, Mirror, Exposure, ExposureDelay, Gains, AdcLevels, AdcMode, Snapshot };

// A call on the camera that failed.
struct Failure {
    const char* function = nullptr;
    int32_t result = 0;
    explicit operator bool() const { return function != nullptr; }
};

// Reads "A,B,..." into `values`: between `fewest` and `most` integers within
// [low, high]; also 1 or 4 when `oneOrFour`. An empty text gives no values.
// Returns false, and leaves `values` alone, on anything else.
bool parseNumbers(const char* text, size_t fewest, size_t most, int32_t low, int32_t high, bool oneOrFour,
                  std::vector<int32_t>& values);
std::string formatNumbers(const std::vector<int32_t>& values);

// Sends one control as the settings hold it (nothing for a control left to
// the camera). Returns the failed call, if one failed.
Failure applyControl(CameraHandle camera, const SourceSettings& settings, Control control);

// Sends every control the settings give, as a freshly opened camera needs.
Failure applyAllControls(CameraHandle camera, const SourceSettings& settings);

// What is wrong with the window of the settings for their resolution mode,
// or nothing.
std::optional<std::string> checkWindow(const SourceSettings& settings);

}  // namespace tarvex_gst
