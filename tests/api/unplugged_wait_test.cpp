// A wait that is under way when its camera is unplugged ends at its deadline
// on the virtual clock, as it does in real time: once the camera is gone its
// calls fail before they reach any driver, and the waiting library's own
// reads of the tick count let the time pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sim_fixture.h"

namespace {

using tarvex_test::SimCameraTest;
using Lines = std::vector<std::string>;

struct UnpluggedWait {
    const char* name;
    int32_t code;     // the call that unplugs the camera instead of answering
    int32_t request;  // its vendor request
    uint32_t nth;
    ApiStatus (*wait)(CameraHandle);
    ApiStatus result;
    int64_t deadlineMs;
    Lines traffic;  // what reached the camera: nothing after the unplugging call
};

ApiStatus waitSync(CameraHandle handle) {
    return TarvexWaitSync(handle);
}

// A device-memory write: one chunk, then a busy poll of the status byte.
ApiStatus writeDeviceMemory(CameraHandle handle) {
    const uint8_t data[4] = {1, 2, 3, 4};
    return TarvexDeviceMemWrite(handle, 0, data, sizeof data);
}

class UnpluggedWaitTest : public SimCameraTest, public ::testing::WithParamInterface<UnpluggedWait> {};

TEST_P(UnpluggedWaitTest, EndsAtTheDeadline) {
    TARVEX_REQUIRE_VIRTUAL_CLOCK();
    const UnpluggedWait& c = GetParam();
    int32_t camera = attach("UA");
    CameraHandle handle = open(camera);
    ASSERT_EQ(0, tarvex_sim_set(camera, TARVEX_SIM_PROP_BUSY_READS_BIT0, -1));
    uint8_t high = 1;
    ASSERT_EQ(0, tarvex_sim_script_sync(camera, &high, 1));
    tarvex_sim_fault unplug{};
    unplug.kind = TARVEX_SIM_FAULT_DETACH;
    unplug.code = c.code;
    unplug.request = c.request;
    unplug.nth = c.nth;
    unplug.count = 1;
    ASSERT_EQ(0, tarvex_sim_add_fault(camera, &unplug));

    int64_t before = tarvex_sim_clock_ms();
    EXPECT_EQ(c.result, c.wait(handle));
    int64_t elapsedMs = tarvex_sim_clock_ms() - before;
    EXPECT_GE(elapsedMs, c.deadlineMs);
    EXPECT_LE(elapsedMs, c.deadlineMs + 3);
    EXPECT_EQ(c.traffic, traffic(camera));
}

INSTANTIATE_TEST_SUITE_P(
    Waits, UnpluggedWaitTest,
    ::testing::Values(UnpluggedWait{"FrameSync",
                                    326,
                                    TARVEX_SIM_ANY,
                                    3,
                                    waitSync,
                                    0,
                                    5000,
                                    {"code 326 (0) n=1", "code 326 (0) n=1", "code 326 (0) n=1 !1167"}},
                      UnpluggedWait{"BusyPoll",
                                    6,
                                    0xB4,
                                    2,
                                    writeDeviceMemory,
                                    ERR_BUSY_TIMEOUT,
                                    1000,
                                    {"to BA v=4 i=0 [01 02 03 04]", "from B4 v=1 i=0 n=1",
                                     "from B4 v=1 i=0 n=1 !1167"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
