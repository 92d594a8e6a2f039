// What a program sees when it reads a paced camera too slowly: the camera
// goes on finishing frames, the driver keeps the newest few, and the next
// TarvexTransfer returns the number dropped as its positive status; the
// frame numbers stamped in the pictures show exactly that gap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../sim/core/scene.h"
#include "support/sim_fixture.h"

namespace {

using tarvex_test::SimCameraTest;

constexpr uint32_t FRAME_BYTES = 1280 * 1024;

class LostFramesTest : public SimCameraTest {
protected:
    void start(const char* description) {
        camera_ = attach(description);
        handle_ = open(camera_);
        ASSERT_EQ(0, TarvexStartSnap(handle_));
        frame_.resize(FRAME_BYTES);
    }

    // One transfer: its result, and the number stamped in the frame.
    int32_t transfer(uint32_t* number) {
        uint32_t bytes = 0;
        int32_t status = TarvexTransfer(handle_, frame_.data(), &bytes);
        EXPECT_EQ(status < 0 ? 0u : FRAME_BYTES, bytes);
        *number = 0;
        if (status >= 0) {
            EXPECT_TRUE(tarvex::sim::readFrameCounter(frame_.data(), 1280, 1024, *number));
        }
        return status;
    }

    int32_t camera_ = 0;
    CameraHandle handle_ = nullptr;
    std::vector<uint8_t> frame_;
};

struct SleepCase {
    const char* name;
    const char* description;
    uint64_t sleepUs;
    int32_t status;  // of the transfer after the sleep
};

class SleepBetweenTransfers : public LostFramesTest, public ::testing::WithParamInterface<SleepCase> {};

TEST_P(SleepBetweenTransfers, TheSecondTransferCountsTheFramesMissing) {
    TARVEX_REQUIRE_VIRTUAL_CLOCK();
    const SleepCase& c = GetParam();
    start(c.description);
    uint32_t first = 0, second = 0;
    ASSERT_EQ(0, transfer(&first));
    ASSERT_EQ(0, tarvex_sim_clock_advance_us(c.sleepUs));  // the program sleeps
    EXPECT_EQ(c.status, transfer(&second));
    EXPECT_EQ(first + 1 + static_cast<uint32_t>(c.status), second);
    EXPECT_EQ(c.status, property(camera_, TARVEX_SIM_PROP_FRAMES_LOST));
    clearLog(camera_);
    uint32_t third = 0;
    EXPECT_EQ(0, transfer(&third));
    EXPECT_EQ(second + 1, third);
    EXPECT_EQ((std::vector<std::string>{"code 456", "code 350 n=1310720"}), traffic(camera_));
}

// A full frame takes 32.768 ms; the ring holds 4 unless the description says
// otherwise. After 300 ms, 10 frames are finished when the status is asked.
INSTANTIATE_TEST_SUITE_P(Paced, SleepBetweenTransfers,
                         ::testing::Values(SleepCase{"NoSleep", "UA:paced=1", 0, 0},
                                           SleepCase{"Sleep100ms", "UA:paced=1", 100000, 0},
                                           SleepCase{"Sleep300ms", "UA:paced=1", 300000, 5},
                                           SleepCase{"Sleep300msRingOf2", "UA:paced=1:ring=2", 300000, 7},
                                           SleepCase{"Sleep1s", "UA:paced=1", 1000000, 26}),
                         [](const auto& info) { return std::string(info.param.name); });

// A transfer whose read fails keeps what its status query counted for the
// next one, which then delivers the frame the count led up to.
TEST_F(LostFramesTest, AFailedReadLeavesTheCountToTheNextTransfer) {
    TARVEX_REQUIRE_VIRTUAL_CLOCK();
    start("UA:paced=1");
    uint32_t first = 0, next = 0;
    ASSERT_EQ(0, transfer(&first));
    ASSERT_EQ(0, tarvex_sim_clock_advance_us(300000));
    fail(camera_, 350);
    EXPECT_EQ(ERR_DRIVER_CALL, transfer(&next));
    EXPECT_EQ(5, transfer(&next));
    EXPECT_EQ(first + 6, next);
}

}  // namespace
