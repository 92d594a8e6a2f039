// The core's host inside the kernel driver: the system's monotonic clock and
// device objects for the cameras the core plugs in. A call the core cannot
// answer yet is held as a pending request (held_requests.h) until the camera
// time the core names, on the same clock.
#pragma once

#include <cstdint>

#include "host.h"
#include "kernel.h"

namespace tarvex::kernel {

class CameraDevice;

class WindowsHost final : public sim::SimHost {
public:
    explicit WindowsHost(PDRIVER_OBJECT driver);

    uint64_t realTimeUs() override;
    uint32_t plugDevice(const sim::DeviceNames& names, int32_t camera, uint64_t* token) override;
    void unplugDevice(uint64_t token) override;
    void clockModeChanged(bool) override {}

    // Deletes the device objects of cameras unplugged during the request
    // that is being answered (after it was completed).
    void deleteUnplugged();

private:
    PDRIVER_OBJECT driver_;
    LARGE_INTEGER frequency_ = {};
    static constexpr int MAX_UNPLUGGED = 64;
    CameraDevice* unplugged_[MAX_UNPLUGGED] = {};
    int unpluggedCount_ = 0;
};

}  // namespace tarvex::kernel
