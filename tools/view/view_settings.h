// What the viewer knows of its camera's settings, and the controls the page
// offers: each control's name, the values it takes and the call that sends
// it. A camera opens with fixed values and the library never reads them
// back, so the viewer starts from those and changes a value only when the
// camera took it: after a refused value it still shows the one the camera
// kept.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "tarvex.hpp"

namespace tarvex_tool::view {

struct ViewSettings {
    uint32_t mode = 0;  // resolution mode 0..2
    tarvex::Window window;
    int32_t blankingHorizontal = 0;
    int32_t blankingVertical = 0;
    bool mirror = false;
    int32_t exposure = 1049;
    int32_t exposureDelay = 0;
    std::array<int32_t, 4> gains{8, 8, 8, 8};
    std::array<int32_t, 4> adcLevels{0, 0, 0, 0};
    int32_t adcMode = 2;
    uint32_t snapshotMode = 0;  // 0 continuous, 1..3 a frame per trigger
    // The peripheral port's outputs (variant 2), by selector; empty until set
    // here, since the camera has no way to report them.
    std::array<std::optional<int32_t>, 7> outputs;
};

// The picture size of a resolution mode (0..2).
tarvex::Window fullWindow(uint32_t mode);

// Which kind of change a control makes. The window and the mode make the
// frame size, which belongs to the grabber while it streams: they, and the
// acquisition mode (a grabber in snapshot acquisition never gives up on
// transfers that find no trigger), are applied between two streams.
enum class ControlKind { Live, Restart, Port };

// A control as the page sends it: its name and its value as text
// ("exposure" "500", "window" "0,0,640,512").
struct ControlRequest {
    std::string name;
    std::string value;
};

// A request checked against its control's range, ready to send.
struct CheckedControl {
    ControlKind kind = ControlKind::Live;
    ViewSettings wanted;  // the settings with this one value changed
};

// Checks `request` against the control's range (and, for a window, the
// picture of the mode in `current`). Returns the message for the page when
// it is refused; nothing is sent then.
std::optional<std::string> checkControl(const ControlRequest& request, const ViewSettings& current,
                                        bool hasPort, CheckedControl& checked);

// Sends the one control that differs between `from` and `to` (a live or port
// control; the session applies restart controls itself). Throws tarvex::Error;
// the caller then keeps `from`.
void sendControl(tarvex::Camera& camera, const std::string& name, const ViewSettings& to);

// Sends the settings that differ from a freshly opened camera's, the mode
// always (the grabber sets the window at each start): used when a camera is
// opened, and again when it comes back. Throws tarvex::Error.
void sendAllSettings(tarvex::Camera& camera, const ViewSettings& settings, bool hasPort);

}  // namespace tarvex_tool::view
