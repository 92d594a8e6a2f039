/*
 * Turns the element's comma-separated text settings into checked integer lists and back, and sends
 * each camera control the settings hold through the camera library's calls. applyControl maps one
 * Control to one call, or to four per-channel calls for gains and ADC levels, and skips controls
 * left at their "camera's own" value. applyAllControls runs it over the controls in a fixed order
 * for a newly opened camera and stops at the first refusal. checkWindow compares a window with the
 * picture size of its resolution mode before streaming starts.
 */
#include "source_settings.h"

#include <cerrno>
#include <cstdlib>

namespace tarvex_gst {

// Scans with strtol, which also skips leading whitespace and accepts a sign; each number must be
// followed by a comma and another number, or by the end of the text. Example: "3,7" gives {3, 7},
// while "3," and "3 x" fail. The range checks run on the long before it is narrowed, so
// out-of-range text is refused rather than wrapped.
bool parseNumbers(const char* text, size_t fewest, size_t most, int32_t low, int32_t high, bool oneOrFour,
                  std::vector<int32_t>& values) {
    std::vector<int32_t> read;
    const char* at = text == nullptr ? "" : text;
    while (*at != '\0') {
        char* end = nullptr;
        errno = 0;
        long value = std::strtol(at, &end, 10);
        // errno is cleared just before the call so only an ERANGE overflow from this strtol fails
        // here; end == at means no digits were read at all.
        if (end == at || errno != 0 || value < low || value > high) return false;
        read.push_back(static_cast<int32_t>(value));
        at = end;
        if (*at == ',') {
            ++at;
            // A trailing comma fails the parse rather than quietly ending the list.
            if (*at == '\0') return false;
        } else if (*at != '\0') {
            return false;
        }
    }
    // The count is checked only when some number was read, so an empty text passes whatever
    // `fewest` is and clears the list.
    if (!read.empty() && (read.size() < fewest || read.size() > most)) return false;
    // Example: gains "5,6" holds two values and fails here, although 2 lies within fewest 1 and
    // most 4.
    if (oneOrFour && read.size() != 0 && read.size() != 1 && read.size() != 4) return false;
    values = std::move(read);
    return true;
}

std::string formatNumbers(const std::vector<int32_t>& values) {
    std::string text;
    for (int32_t value : values) {
        if (!text.empty()) text += ',';
        text += std::to_string(value);
    }
    return text;
}

namespace {

// A single value stands for all four channels; otherwise index `channel` is read, which needs four
// values, as parseNumbers with oneOrFour ensures for gains and ADC levels.
int32_t channelValue(const std::vector<int32_t>& values, uint32_t channel) {
    return values.size() == 1 ? values[0] : values[channel];
}

}  // namespace

Failure applyControl(CameraHandle camera, const SourceSettings& settings, Control control) {
    int32_t result = 0;
    switch (control) {
        case Control::Delay:
            // The delay is sent only as a pair; an empty list leaves the camera's blanking as it
            // is.
            if (settings.delay.size() != 2) return {};
            result = TarvexSetDelay(camera, settings.delay[0], settings.delay[1]);
            return result != 0 ? Failure{"TarvexSetDelay", result} : Failure{};
        case Control::Mirror:
            result = TarvexEnableVideoMirror(camera, 0, settings.mirror ? 1 : 0);
            return result != 0 ? Failure{"TarvexEnableVideoMirror", result} : Failure{};
        case Control::Exposure:
            if (settings.exposure < 0) return {};
            result = TarvexAECControl(camera, 1, settings.exposure);
            return result != 0 ? Failure{"TarvexAECControl", result} : Failure{};
        case Control::ExposureDelay:
            if (settings.exposureDelay < 0) return {};
            result = TarvexAECControl(camera, 2, settings.exposureDelay);
            return result != 0 ? Failure{"TarvexAECControl", result} : Failure{};
        case Control::Gains:
            // The emptiness test sits in the loop condition, so an empty list sends nothing;
            // otherwise four calls go out, one per channel, and the first refusal stops the rest.
            // Example: gains {20} sends 20 to channels 0 to 3.
            for (uint32_t channel = 0; !settings.gains.empty() && channel < 4; ++channel) {
                result = TarvexAGCControl(camera, 16 + channel, channelValue(settings.gains, channel));
                if (result != 0) return {"TarvexAGCControl", result};
            }
            return {};
        case Control::AdcLevels:
            for (uint32_t channel = 0; !settings.adcLevels.empty() && channel < 4; ++channel) {
                result = TarvexADCControl(camera, 16 + channel, channelValue(settings.adcLevels, channel));
                if (result != 0) return {"TarvexADCControl", result};
            }
            return {};
        case Control::AdcMode:
            if (settings.adcMode < 0) return {};
            result = TarvexADCControl(camera, 0, settings.adcMode);
            return result != 0 ? Failure{"TarvexADCControl", result} : Failure{};
        case Control::Snapshot:
            result = TarvexSetSnapMode(camera, settings.snapshot);
            return result != 0 ? Failure{"TarvexSetSnapMode", result} : Failure{};
    }
    return {};
}

Failure applyAllControls(CameraHandle camera, const SourceSettings& settings) {
    // A camera opens with mirroring off and in continuous acquisition: only
    // what differs from that is sent.
    for (Control control : {Control::Delay, Control::Exposure, Control::ExposureDelay, Control::Gains,
                            Control::AdcMode, Control::AdcLevels}) {
        // A Failure is true only when a call failed, so the first refusal is returned and the
        // controls after it in the list are not sent.
        if (Failure failure = applyControl(camera, settings, control)) return failure;
    }
    if (settings.mirror)
        if (Failure failure = applyControl(camera, settings, Control::Mirror)) return failure;
    if (settings.snapshot != 0)
        if (Failure failure = applyControl(camera, settings, Control::Snapshot)) return failure;
    return {};
}

std::optional<std::string> checkWindow(const SourceSettings& settings) {
    if (settings.window.empty()) return std::nullopt;
    // A resolution of -1 is checked against mode 0, the largest picture, which is also the mode
    // setCaps uses for a window when no resolution is set.
    int32_t mode = settings.resolution < 0 ? 0 : settings.resolution;
    // Widened to 64 bits so x + width cannot overflow. Example: window 1200,0,128,64 in mode 0
    // gives 1200 + 128 = 1328 > 1280 and is refused.
    int64_t x = settings.window[0], y = settings.window[1];
    int64_t width = settings.window[2], height = settings.window[3];
    PictureSize picture = kModeSizes[mode];
    if (x + width > picture.width || y + height > picture.height)
        return "window " + formatNumbers(settings.window) + " is outside the " +
               std::to_string(picture.width) + " x " + std::to_string(picture.height) +
               " picture of resolution " + std::to_string(mode);
    return std::nullopt;
}

}  // namespace tarvex_gst
