// The camera record right after open, and opens that run out of memory.
#include <gtest/gtest.h>

#include <cstring>

#include "camera/camera_state.h"
#include "platform/linux/test_switches.h"
#include "support/sim_fixture.h"
#include "tarvex_device.h"

namespace tarvex {
namespace {

using tarvex_test::SimCameraTest;

class CameraOpenTest : public SimCameraTest {
protected:
    // Cancels any failure plan of the three kinds before the base teardown runs, so a plan a test
    // left unused cannot fail allocations in the base cleanup or in later tests.
    void TearDown() override {
        tarvex_system_fail_allocation(TARVEX_ALLOC_GLOBAL, 0, 0);
        tarvex_system_fail_allocation(TARVEX_ALLOC_LOCK, 0, 0);
        tarvex_system_fail_allocation(TARVEX_ALLOC_HEAP, 0, 0);
        SimCameraTest::TearDown();
    }
};

TEST_F(CameraOpenTest, RecordHoldsTheValuesAtOpen) {
    // The release option should reappear in bytes 12 and 13 of the device descriptor, low byte
    // first: 0x0123 gives 0x23 then 0x01, as the last two checks expect.
    attach("UA:release=0x0123");
    CameraHandle handle = open(1);
    // The handle is not the record's address; locking yields the address, and the closing unlock
    // balances this lock.
    auto* camera = static_cast<CameraState*>(GlobalLock(handle));
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(VARIANT_2, camera->variant);
    EXPECT_EQ(0, camera->snapping);
    EXPECT_EQ(0, camera->resolution);
    // The three scale entries start as 1, 2 and 4.
    EXPECT_EQ(1, camera->scaleFactor[0]);
    EXPECT_EQ(2, camera->scaleFactor[1]);
    EXPECT_EQ(4, camera->scaleFactor[2]);
    EXPECT_EQ(0, camera->snapMode);
    EXPECT_EQ(1, camera->triggerPolarity);
    EXPECT_EQ(1, camera->strobePolarity);
    EXPECT_EQ(1, camera->snapSpeed);
    EXPECT_EQ(1280, camera->windowWidth);
    EXPECT_EQ(1024, camera->windowHeight);
    EXPECT_EQ(0, camera->frameBytes);
    EXPECT_EQ(0, camera->lastTransferStatus);
    EXPECT_EQ(2, camera->adcMode);
    EXPECT_EQ(0x3C, camera->peripheralOutputs);
    // The sensor shadow starts as a byte-for-byte copy of the defaults table, compared over the
    // shadow's full size.
    EXPECT_EQ(0, std::memcmp(SensorRegisterDefaults, camera->sensorShadow, sizeof camera->sensorShadow));
    EXPECT_EQ(0x23, camera->deviceDescriptor[12]);
    EXPECT_EQ(0x01, camera->deviceDescriptor[13]);
    GlobalUnlock(handle);
}

// Each pass fails just the next allocation of one kind (nth 1, count 1). The open must then report
// ERR_NO_MEMORY, clear the handle, leave the simulated camera with no open handle and leave the
// global block count where it was.
TEST_F(CameraOpenTest, RecordThatCannotBeAllocatedOrLockedFailsTheOpenCleanly) {
    int32_t camera = attach("UA");
    for (int kind : {TARVEX_ALLOC_GLOBAL, TARVEX_ALLOC_LOCK}) {
        uint32_t blocksBefore = tarvex_system_live_blocks(TARVEX_ALLOC_GLOBAL);
        tarvex_system_fail_allocation(kind, 1, 1);
        // A non-null starting value, so the null check below proves that the failed open wrote the
        // handle.
        CameraHandle handle = reinterpret_cast<CameraHandle>(0x1234);
        EXPECT_EQ(ERR_NO_MEMORY, BeginTarvex(1, &handle)) << kind;
        EXPECT_EQ(nullptr, handle);
        EXPECT_EQ(0, property(camera, TARVEX_SIM_PROP_OPEN_HANDLES)) << kind;
        EXPECT_EQ(blocksBefore, tarvex_system_live_blocks(TARVEX_ALLOC_GLOBAL)) << kind;
    }
}

TEST_F(CameraOpenTest, FrameThatCannotBeAllocatedIsIgnoredAtOpen) {
    int32_t camera = attach("UA");
    // The first heap block of an open is the interface detail record, the
    // second the register frame.
    tarvex_system_fail_allocation(TARVEX_ALLOC_HEAP, 2, 1);
    CameraHandle handle = nullptr;
    ASSERT_EQ(0, BeginTarvex(1, &handle));
    // The register write of the open sequence found no memory and sent nothing.
    for (const std::string& line : traffic(camera)) EXPECT_EQ(std::string::npos, line.find("to B0"));
    EndTarvex(handle);
}

// Baselines are taken after attach, so only blocks an open or close keeps would change them; both
// the simulated camera and the device layer must also end with no open handle.
TEST_F(CameraOpenTest, ManyOpensAndClosesLeaveNothingBehind) {
    int32_t camera = attach("UA");
    // Pauses the camera's traffic log for the loop's 10000 opens and closes.
    tarvex_sim_log_pause(camera, 1);
    uint32_t blocks = tarvex_system_live_blocks(TARVEX_ALLOC_GLOBAL);
    uint32_t heap = tarvex_system_live_blocks(TARVEX_ALLOC_HEAP);
    for (int i = 0; i < 10000; ++i) {
        CameraHandle handle = nullptr;
        ASSERT_EQ(0, BeginTarvex(1, &handle));
        ASSERT_EQ(0, EndTarvex(handle));
    }
    EXPECT_EQ(blocks, tarvex_system_live_blocks(TARVEX_ALLOC_GLOBAL));
    EXPECT_EQ(heap, tarvex_system_live_blocks(TARVEX_ALLOC_HEAP));
    EXPECT_EQ(0, property(camera, TARVEX_SIM_PROP_OPEN_HANDLES));
    EXPECT_EQ(0u, tarvex_device_open_handles());
}

}  // namespace
}  // namespace tarvex
