// Sensor time of a paced camera: frames finish at the link rate whether or
// not anyone reads them, the driver's ring keeps the newest of them, a read
// takes the oldest it holds, and the transfer status (code 456) counts the
// frames dropped since the previous read, which the stamped frame numbers
// show as a gap.
#include "core/scene.h"
#include "sim_driver_fixture.h"

namespace tarvex_test {
namespace {

constexpr uint32_t FRAME_BYTES = 1280 * 1024;
constexpr uint64_t FRAME_US = 32768;  // a full frame on the link

class SensorTime : public SimDriverTest {
protected:
    // A paced camera streaming full frames; the time acquisition started.
    uint64_t startStreaming(const char* description = "UA:paced=1") {
        handle_ = attachAndOpen(description, &camera_);
        int32_t status = 0;
        callWithValue(handle_, 340, FRAME_BYTES, &status, 4);
        writeByte(handle_, 0xBC, 1);
        frame_.resize(FRAME_BYTES);
        return lastCall(camera_).time_us;
    }

    int32_t transferStatus() {
        int32_t status = -1;
        EXPECT_EQ(succeeded(4), call(handle_, 456, nullptr, 0, &status, 4));
        return status;
    }

    // Reads one frame and returns the number stamped in it.
    uint32_t readFrame() {
        EXPECT_EQ(succeeded(FRAME_BYTES), call(handle_, 350, nullptr, 0, frame_.data(), FRAME_BYTES));
        uint32_t number = 0;
        EXPECT_TRUE(tarvex::sim::readFrameCounter(frame_.data(), 1280, 1024, number));
        return number;
    }

    int32_t camera_ = 0;
    HANDLE handle_ = nullptr;
    std::vector<uint8_t> frame_;
};

TEST_F(SensorTime, FramesReadInTimeComeOneByOneWithNothingLost) {
    startStreaming();
    for (uint32_t k = 1; k <= 5; ++k) {
        EXPECT_EQ(0, transferStatus()) << "frame " << k;
        EXPECT_EQ(k, readFrame());
    }
    EXPECT_EQ(0, property(camera_, TARVEX_SIM_PROP_FRAMES_LOST));
}

// A reader takes frame 1, stays away, then asks for the status and reads.
// The status query comes one step after the time away, 32.768 ms + away +
// 1 ms after the start: by then floor(that / 32.768 ms) frames are finished,
// and the ring holds the newest of them.
struct AwayCase {
    const char* name;
    const char* description;
    uint64_t awayUs;
    int32_t lost;         // the status of the next transfer
    uint32_t nextNumber;  // the frame the next read delivers
};

class ReaderAway : public SensorTime, public ::testing::WithParamInterface<AwayCase> {};

TEST_P(ReaderAway, LosesTheFramesTheRingCouldNotHold) {
    const AwayCase& c = GetParam();
    startStreaming(c.description);
    EXPECT_EQ(0, transferStatus());
    ASSERT_EQ(1u, readFrame());
    ASSERT_EQ(0, tarvex_sim_clock_advance_us(c.awayUs));
    EXPECT_EQ(c.lost, transferStatus());
    EXPECT_EQ(c.nextNumber, readFrame());
    EXPECT_EQ(c.lost, property(camera_, TARVEX_SIM_PROP_FRAMES_LOST));
    // Then on, frame by frame, nothing more is lost.
    EXPECT_EQ(0, transferStatus());
    EXPECT_EQ(c.nextNumber + 1, readFrame());
}

INSTANTIATE_TEST_SUITE_P(Ring, ReaderAway,
                         ::testing::Values(AwayCase{"NotAway", "UA:paced=1", 0, 0, 2},
                                           // 4 frames finished: all in the ring, frame 2 comes at once.
                                           AwayCase{"Away100ms", "UA:paced=1", 100000, 0, 2},
                                           // 7 finished, the ring holds 4..7.
                                           AwayCase{"Away200ms", "UA:paced=1", 200000, 2, 4},
                                           // 10 finished, the ring holds 7..10.
                                           AwayCase{"Away300ms", "UA:paced=1", 300000, 5, 7},
                                           AwayCase{"Away300msRingOf1", "UA:paced=1:ring=1", 300000, 8, 10},
                                           AwayCase{"Away300msRingOf16", "UA:paced=1:ring=16", 300000, 0, 2},
                                           // 306 finished.
                                           AwayCase{"Away10s", "UA:paced=1", 10000000, 301, 303}),
                         [](const auto& info) { return std::string(info.param.name); });

// The status query sets aside the frame the next read delivers: frames that
// finish (and push others out of the ring) before the read change neither
// the count nor the frame; they show in the next status.
TEST_F(SensorTime, TheStatusHoldsForTheReadThatFollows) {
    startStreaming();
    ASSERT_EQ(0, transferStatus());
    ASSERT_EQ(1u, readFrame());
    ASSERT_EQ(0, tarvex_sim_clock_advance_us(300000));
    EXPECT_EQ(5, transferStatus());  // frame 7 set aside
    ASSERT_EQ(0, tarvex_sim_clock_advance_us(200000));
    EXPECT_EQ(5, transferStatus());  // asked again: the same answer
    EXPECT_EQ(7u, readFrame());
    // 16 finished by now: the ring holds 13..16, frames 8..12 are lost.
    EXPECT_EQ(5, transferStatus());
    EXPECT_EQ(13u, readFrame());
    EXPECT_EQ(10, property(camera_, TARVEX_SIM_PROP_FRAMES_LOST));
}

// A read that comes without a status query sets its frame aside itself.
TEST_F(SensorTime, AReadWithoutAStatusQueryTakesTheOldestFrameInTheRing) {
    startStreaming();
    ASSERT_EQ(0, tarvex_sim_clock_advance_us(300000));
    EXPECT_EQ(6u, readFrame());  // 9 finished: the ring holds 6..9
    EXPECT_EQ(7u, readFrame());
    EXPECT_EQ(5, property(camera_, TARVEX_SIM_PROP_FRAMES_LOST));
}

TEST_F(SensorTime, AReadWithTheRingEmptyWaitsForTheNextFrame) {
    uint64_t startUs = startStreaming();
    EXPECT_EQ(1u, readFrame());
    EXPECT_EQ((startUs + FRAME_US) / 1000, static_cast<uint64_t>(tarvex_sim_clock_ms()));
    ASSERT_EQ(0, tarvex_sim_clock_advance_us(10000));
    EXPECT_EQ(0, transferStatus());  // answered at once, frame 2 not finished yet
    EXPECT_EQ(startUs + FRAME_US + 10000 + STEP_US, lastCall(camera_).time_us);
    EXPECT_EQ(2u, readFrame());
    EXPECT_EQ((startUs + 2 * FRAME_US) / 1000, static_cast<uint64_t>(tarvex_sim_clock_ms()));
}

// Switching acquisition off empties the ring; switching it on starts the
// sensor again at frame 1, one frame time later.
TEST_F(SensorTime, ANewStartBeginsAgainAtFrameOne) {
    startStreaming();
    ASSERT_EQ(0, tarvex_sim_clock_advance_us(300000));
    ASSERT_EQ(5, transferStatus());
    writeByte(handle_, 0xBC, 0);
    EXPECT_EQ(failedWith(31), call(handle_, 350, nullptr, 0, frame_.data(), FRAME_BYTES));
    writeByte(handle_, 0xBC, 1);
    uint64_t restartUs = lastCall(camera_).time_us;
    EXPECT_EQ(0, transferStatus());
    EXPECT_EQ(1u, readFrame());
    EXPECT_EQ((restartUs + FRAME_US) / 1000, static_cast<uint64_t>(tarvex_sim_clock_ms()));
}

TEST_F(SensorTime, AnUnpacedCameraMakesAFrameForEachReadAndLosesNone) {
    startStreaming("UA:paced=0");
    ASSERT_EQ(0, tarvex_sim_clock_advance_us(10000000));
    EXPECT_EQ(0, transferStatus());
    EXPECT_EQ(1u, readFrame());
    EXPECT_EQ(2u, readFrame());
    EXPECT_EQ(0, property(camera_, TARVEX_SIM_PROP_FRAMES_LOST));
}

// A status set through the control interface replaces the driver's own
// count and sets nothing aside.
TEST_F(SensorTime, ASetStatusWordReplacesTheCount) {
    startStreaming();
    ASSERT_EQ(0, tarvex_sim_clock_advance_us(300000));
    ASSERT_EQ(0, tarvex_sim_set(camera_, TARVEX_SIM_PROP_TRANSFER_STATUS, 3));
    EXPECT_EQ(3, transferStatus());
    ASSERT_EQ(0, tarvex_sim_set(camera_, TARVEX_SIM_PROP_TRANSFER_STATUS, 0));
    EXPECT_EQ(5, transferStatus());
}

TEST_F(SensorTime, TheRingSizeIsAProperty) {
    startStreaming();
    EXPECT_EQ(4, property(camera_, TARVEX_SIM_PROP_RING_FRAMES));
    for (int64_t bad : {0, 65, -1})
        EXPECT_EQ(TARVEX_SIM_EINVAL, tarvex_sim_set(camera_, TARVEX_SIM_PROP_RING_FRAMES, bad));
    ASSERT_EQ(0, tarvex_sim_set(camera_, TARVEX_SIM_PROP_RING_FRAMES, 2));
    ASSERT_EQ(0, tarvex_sim_clock_advance_us(300000));
    EXPECT_EQ(7, transferStatus());  // 9 finished: the ring holds 8 and 9
    EXPECT_EQ(8u, readFrame());
}

}  // namespace
}  // namespace tarvex_test
