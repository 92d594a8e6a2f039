/*
 * Turns a control request from the page, a name and a text value, into a checked copy of the
 * settings and the kind of change it is, and sends settings to a tarvex::Camera. checkControl
 * looks the name up first in a table of single-number controls and then among the special cases. A
 * refusal is returned as a message and sends nothing. sendControl sends one named setting from the
 * wanted copy. sendAllSettings sets the resolution and then only the fields that differ from a
 * default ViewSettings.
 */
#include "view_settings.h"

#include <charconv>
#include <vector>

namespace tarvex_tool::view {

namespace {

// output4 fires the port action, so it has no stored value and sendAllSettings never sends it.
constexpr uint32_t kPortAction = 4;

struct Range {
    int32_t low;
    int32_t high;
};

// "12" or "-3,4,5": `count` integers separated by commas, nothing else.
std::optional<std::vector<int32_t>> parseNumbers(const std::string& text, size_t count) {
    // from_chars takes no spaces and no leading '+'. For example, '-3,4,5' with count 3 gives {-3,
    // 4, 5}, while '1,2' with count 1 fails on the text left over.
    std::vector<int32_t> numbers;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (numbers.size() < count) {
        int32_t number = 0;
        auto [next, error] = std::from_chars(at, end, number);
        // This also fails on text outside the int32_t range, which from_chars reports as
        // result_out_of_range.
        if (error != std::errc()) return std::nullopt;
        numbers.push_back(number);
        at = next;
        if (numbers.size() < count) {
            if (at == end || *at != ',') return std::nullopt;
            ++at;
        }
    }
    if (at != end) return std::nullopt;
    return numbers;
}

std::string rangeText(Range range) {
    return std::to_string(range.low) + ".." + std::to_string(range.high);
}

// A control of one number: where it lives in the settings and its range.
struct NumberControl {
    const char* name;
    Range range;
    ControlKind kind;
    // A plain function pointer, so the table's captureless lambdas convert to it.
    int32_t* (*field)(ViewSettings&);
};

int32_t* gainField(ViewSettings& s, size_t channel) {
    return &s.gains[channel];
}
int32_t* levelField(ViewSettings& s, size_t channel) {
    return &s.adcLevels[channel];
}

// The controls of one number in a field of the settings; the others (mode,
// window, blanking, mirror, acquisition, port) are checked one by one below.
const NumberControl kNumberControls[] = {
    {"exposure", {0, 16383}, ControlKind::Live, [](ViewSettings& s) { return &s.exposure; }},
    {"exposure_delay", {0, 2047}, ControlKind::Live, [](ViewSettings& s) { return &s.exposureDelay; }},
    {"gain0", {0, 127}, ControlKind::Live, [](ViewSettings& s) { return gainField(s, 0); }},
    {"gain1", {0, 127}, ControlKind::Live, [](ViewSettings& s) { return gainField(s, 1); }},
    {"gain2", {0, 127}, ControlKind::Live, [](ViewSettings& s) { return gainField(s, 2); }},
    {"gain3", {0, 127}, ControlKind::Live, [](ViewSettings& s) { return gainField(s, 3); }},
    {"adc_level0", {0, 511}, ControlKind::Live, [](ViewSettings& s) { return levelField(s, 0); }},
    {"adc_level1", {0, 511}, ControlKind::Live, [](ViewSettings& s) { return levelField(s, 1); }},
    {"adc_level2", {0, 511}, ControlKind::Live, [](ViewSettings& s) { return levelField(s, 2); }},
    {"adc_level3", {0, 511}, ControlKind::Live, [](ViewSettings& s) { return levelField(s, 3); }},
    {"adc_mode", {0, 255}, ControlKind::Live, [](ViewSettings& s) { return &s.adcMode; }},
};

std::optional<std::string> checkNumber(const std::string& name, const std::string& value, Range range,
                                       int32_t& number) {
    // For exposure, the value '20000' is refused with the message: exposure takes a whole number
    // 0..16383, not '20000'.
    auto numbers = parseNumbers(value, 1);
    if (!numbers || (*numbers)[0] < range.low || (*numbers)[0] > range.high)
        return name + " takes a whole number " + rangeText(range) + ", not '" + value + "'";
    number = (*numbers)[0];
    return std::nullopt;
}

std::optional<std::string> checkWindow(const std::string& value, const ViewSettings& current,
                                       tarvex::Window& window) {
    auto numbers = parseNumbers(value, 4);
    if (!numbers) return "window takes X,Y,WIDTH,HEIGHT, not '" + value + "'";
    window = {(*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]};
    tarvex::Window picture = fullWindow(current.mode);
    if (window.width < 4 || window.height < 3) return "the window is at least 4 x 3 pixels";
    // The sums are done in int64_t, so x + width cannot overflow int32_t; the limits are the
    // current mode's full picture.
    if (window.x < 0 || window.y < 0 || int64_t{window.x} + window.width > picture.width ||
        int64_t{window.y} + window.height > picture.height)
        return "the window " + value + " lies outside the " + std::to_string(picture.width) + " x " +
               std::to_string(picture.height) + " picture of mode " + std::to_string(current.mode);
    return std::nullopt;
}

std::optional<size_t> outputSelector(const std::string& name) {
    // Accepts only 'output0' to 'output6'; rfind at position 0 is a prefix test.
    if (name.size() != 7 || name.rfind("output", 0) != 0 || name[6] < '0' || name[6] > '6')
        return std::nullopt;
    return static_cast<size_t>(name[6] - '0');
}

}  // namespace

tarvex::Window fullWindow(uint32_t mode) {
    // Each mode step halves both sides, so mode 2 gives a quarter of the sensor's width and
    // height.
    int32_t scale = 1 << mode;
    return {0, 0, TARVEX_SENSOR_WIDTH / scale, TARVEX_SENSOR_HEIGHT / scale};
}

std::optional<std::string> checkControl(const ControlRequest& request, const ViewSettings& current,
                                        bool hasPort, CheckedControl& checked) {
    // The whole current settings are copied first, so a control changes only its own fields and
    // the rest stay as they are.
    checked.wanted = current;
    ViewSettings& wanted = checked.wanted;
    const std::string& name = request.name;
    for (const NumberControl& control : kNumberControls) {
        if (name != control.name) continue;
        // The kind is set before the value is checked, so a refusal still carries it.
        checked.kind = control.kind;
        // The table's field pointer lets checkNumber write straight into the wanted copy.
        return checkNumber(name, request.value, control.range, *control.field(wanted));
    }
    int32_t number = 0;
    if (name == "mirror") {
        checked.kind = ControlKind::Live;
        if (auto refused = checkNumber(name, request.value, {0, 1}, number)) return refused;
        wanted.mirror = number != 0;
        return std::nullopt;
    }
    if (name == "blanking") {
        checked.kind = ControlKind::Live;
        auto numbers = parseNumbers(request.value, 2);
        if (!numbers) return "blanking takes HORIZONTAL,VERTICAL, not '" + request.value + "'";
        if ((*numbers)[0] < -9 || (*numbers)[0] > 2038) return "the horizontal blanking is -9..2038";
        if ((*numbers)[1] < -25 || (*numbers)[1] > 2022) return "the vertical blanking is -25..2022";
        wanted.blankingHorizontal = (*numbers)[0];
        wanted.blankingVertical = (*numbers)[1];
        return std::nullopt;
    }
    if (name == "mode") {
        checked.kind = ControlKind::Restart;
        // Mode 3 has no defined picture size, so no window can be set in it.
        if (auto refused = checkNumber(name, request.value, {0, 2}, number)) return refused;
        wanted.mode = static_cast<uint32_t>(number);
        // The window is not rescaled with the mode: the whole new picture.
        wanted.window = fullWindow(wanted.mode);
        return std::nullopt;
    }
    if (name == "window") {
        checked.kind = ControlKind::Restart;
        return checkWindow(request.value, current, wanted.window);
    }
    if (name == "snapshot_mode") {
        checked.kind = ControlKind::Restart;
        if (auto refused = checkNumber(name, request.value, {0, 3}, number)) return refused;
        wanted.snapshotMode = static_cast<uint32_t>(number);
        return std::nullopt;
    }
    // The port check comes before the value check, so a camera without a port refuses every output
    // name, whatever its value.
    if (auto selector = outputSelector(name)) {
        checked.kind = ControlKind::Port;
        if (!hasPort) return "this camera has no peripheral port (cameras of variant 2 have one)";
        if (*selector == kPortAction) return std::nullopt;  // fires the action; the value is not used
        // Selectors 0 and 1 take a byte; selectors 2, 3, 5 and 6 take 0 or 1.
        Range range = *selector <= 1 ? Range{0, 255} : Range{0, 1};
        if (auto refused = checkNumber(name, request.value, range, number)) return refused;
        wanted.outputs[*selector] = number;
        return std::nullopt;
    }
    // For an unknown name, checked.kind is left as it was.
    return "there is no control '" + name + "'";
}

void sendControl(tarvex::Camera& camera, const std::string& name, const ViewSettings& to) {
    // Names not matched below, such as mode, window and snapshot_mode, send nothing.
    if (name == "exposure") return camera.setExposure(to.exposure);
    if (name == "exposure_delay") return camera.setExposureDelay(to.exposureDelay);
    if (name == "adc_mode") return camera.setAdcMode(to.adcMode);
    if (name == "mirror") return camera.setMirror(to.mirror);
    if (name == "blanking") return camera.setBlanking(to.blankingHorizontal, to.blankingVertical);
    if (name.rfind("gain", 0) == 0) {
        // The channel is the name's last digit, so 'gain2' gives 2; the name must already have
        // passed checkControl.
        uint32_t channel = static_cast<uint32_t>(name.back() - '0');
        return camera.setGain(channel, to.gains[channel]);
    }
    if (name.rfind("adc_level", 0) == 0) {
        uint32_t channel = static_cast<uint32_t>(name.back() - '0');
        return camera.setAdcLevel(channel, to.adcLevels[channel]);
    }
    if (auto selector = outputSelector(name)) {
        // An unset output is sent as 0.
        uint32_t value = to.outputs[*selector] ? static_cast<uint32_t>(*to.outputs[*selector]) : 0;
        int32_t result = TarvexPeriDeviceControl(camera.handle(), static_cast<uint32_t>(*selector), value);
        // A nonzero peripheral result is thrown as a tarvex::Error that names the call.
        if (result != 0) throw tarvex::Error("TarvexPeriDeviceControl", result);
    }
}

void sendAllSettings(tarvex::Camera& camera, const ViewSettings& settings, bool hasPort) {
    // Fields equal to a default ViewSettings are skipped; only the resolution is always set.
    const ViewSettings atOpen;
    camera.setResolution(settings.mode);
    if (settings.blankingHorizontal != atOpen.blankingHorizontal ||
        settings.blankingVertical != atOpen.blankingVertical)
        sendControl(camera, "blanking", settings);
    if (settings.mirror != atOpen.mirror) sendControl(camera, "mirror", settings);
    if (settings.exposure != atOpen.exposure) sendControl(camera, "exposure", settings);
    if (settings.exposureDelay != atOpen.exposureDelay) sendControl(camera, "exposure_delay", settings);
    for (uint32_t channel = 0; channel < 4; ++channel) {
        if (settings.gains[channel] != atOpen.gains[channel])
            camera.setGain(channel, settings.gains[channel]);
        if (settings.adcLevels[channel] != atOpen.adcLevels[channel])
            camera.setAdcLevel(channel, settings.adcLevels[channel]);
    }
    if (settings.adcMode != atOpen.adcMode) sendControl(camera, "adc_mode", settings);
    if (settings.snapshotMode != atOpen.snapshotMode) camera.setSnapMode(settings.snapshotMode);
    // Outputs are sent only to a camera with a port, never selector 4, and only those that hold a
    // value.
    for (size_t selector = 0; hasPort && selector < settings.outputs.size(); ++selector)
        if (selector != kPortAction && settings.outputs[selector])
            sendControl(camera, "output" + std::to_string(selector), settings);
}

}  // namespace tarvex_tool::view
