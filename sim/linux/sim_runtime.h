// The simulator of the Linux driver module: one instance, its host over the
// device namespace of tarvex_device.h, and the one lock every entry into the
// camera core is made under.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/control.h"
#include "core/simulator.h"

namespace tarvex::sim {

class LinuxHost final : public SimHost {
public:
    uint64_t realTimeUs() override;
    uint32_t plugDevice(const DeviceNames& names, int32_t camera, uint64_t* token) override;
    void unplugDevice(uint64_t token) override;
    void clockModeChanged(bool) override {}
};

struct SimRuntime {
    std::mutex lock;
    // Signalled after every entry into the core: a waiting call looks again.
    std::condition_variable changed;
    uint64_t generation = 0;
    LinuxHost host;
    Simulator simulator{host};
    bool tickSourceInstalled = false;
    // The virtual clock when the system's tick count was last read.
    uint64_t tickReadAtUs = UINT64_MAX;
    bool entered = false;

    // To be called, under the lock, at the end of every entry into the core.
    void afterEntry();

    // A control request, made under the lock.
    ControlReply control(const ControlRequest& request, const ControlData& data);

    // The system's tick count on the virtual clock (milliseconds).
    uint64_t readTicks();

    // True the first time only: the module's entry point runs once.
    bool enterOnce();
};

// The process's simulator; created on first use and never destroyed, so that
// exit-time code may use it.
SimRuntime& simRuntime();

// tarvex_sim_attach_list with the default for cameras that do not say paced=.
int32_t attachCameraList(const char* list, bool defaultPaced);

}  // namespace tarvex::sim
