// Resolution mode, output window, blanking and mirroring: the register values
// the sensor receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/row_names.h"
#include "support/sim_fixture.h"

namespace {

using tarvex_test::rowName;
using tarvex_test::SimCameraTest;
using Lines = std::vector<std::string>;

// Each test attaches one simulated camera described as "UA" and opens it, so register writes can
// be checked in the camera's traffic log and the frame size as the driver is armed with it.
class GeometryTest : public SimCameraTest {
protected:
    void SetUp() override {
        SimCameraTest::SetUp();
        camera_ = attach("UA");
        handle_ = open(camera_);
    }

    // The frame size the next start arms the stream with.
    int64_t nextFrameBytes() {
        // A start arms the stream with the current frame size and the stop ends it at once; the
        // armed byte count stays readable afterwards, so no frame has to be transferred to see the
        // size.
        EXPECT_EQ(0, TarvexStartSnap(handle_));
        EXPECT_EQ(0, TarvexStopSnap(handle_));
        return property(camera_, TARVEX_SIM_PROP_ARMED_BYTES);
    }

    int32_t camera_ = 0;
    CameraHandle handle_ = nullptr;
};

// ---- Resolution mode --------------------------------------------------------

struct ResolutionCase {
    uint32_t mode;
    Lines writes;  // register 0x20 mode-1 field, 0x1E mode-2 field, 0x1E mode-3 field
};

class ResolutionTest : public GeometryTest, public ::testing::WithParamInterface<ResolutionCase> {};

// Setting the mode writes the three fields even when they already hold the wanted value. Their
// register values at open are 0x1304 and 0x8600; mode 1 sets bits 3 and 4 of 0x20 (0x04 to 0x1C),
// mode 2 bits 2 and 3 of 0x1E (0x860C), and mode 3 bits 4 and 5 of 0x1E (0x8630).
TEST_P(ResolutionTest, WritesTheThreeModeFieldsInOrder) {
    EXPECT_EQ(0, TarvexSetResolution(handle_, GetParam().mode));
    EXPECT_EQ(GetParam().writes, trafficWithoutPolls(camera_));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ResolutionTest,
    ::testing::Values(
        ResolutionCase{0,
                       {"to B0 v=3 i=0 [20 13 04]", "to B0 v=3 i=0 [1E 86 00]", "to B0 v=3 i=0 [1E 86 00]"}},
        ResolutionCase{1,
                       {"to B0 v=3 i=0 [20 13 1C]", "to B0 v=3 i=0 [1E 86 00]", "to B0 v=3 i=0 [1E 86 00]"}},
        ResolutionCase{2,
                       {"to B0 v=3 i=0 [20 13 04]", "to B0 v=3 i=0 [1E 86 0C]", "to B0 v=3 i=0 [1E 86 0C]"}},
        ResolutionCase{3,
                       {"to B0 v=3 i=0 [20 13 04]", "to B0 v=3 i=0 [1E 86 00]", "to B0 v=3 i=0 [1E 86 30]"}},
        // Only the low byte of the mode counts.
        ResolutionCase{0x101,
                       {"to B0 v=3 i=0 [20 13 1C]", "to B0 v=3 i=0 [1E 86 00]", "to B0 v=3 i=0 [1E 86 00]"}}),
    [](const auto& info) { return rowName("mode_0x%X", info.param.mode); });

// Going from mode 2 to mode 1 writes 0x8600 to 0x1E twice, so the 0x0C bits of mode 2 do not stay
// set beside the new mode.
TEST_F(GeometryTest, ChangingModeClearsTheFieldsOfTheOldOne) {
    ASSERT_EQ(0, TarvexSetResolution(handle_, 2));
    clearLog(camera_);
    EXPECT_EQ(0, TarvexSetResolution(handle_, 1));
    EXPECT_EQ((Lines{"to B0 v=3 i=0 [20 13 1C]", "to B0 v=3 i=0 [1E 86 00]", "to B0 v=3 i=0 [1E 86 00]"}),
              trafficWithoutPolls(camera_));
}

// The range check runs before the handle lock, so a null handle with a bad mode still gets
// ERR_OUT_OF_RANGE; 0x104 is refused because its low byte is 4, and 0xFF as it stands.
TEST_F(GeometryTest, AModeAboveThreeIsRefusedBeforeTheHandle) {
    for (uint32_t mode : {4u, 0x104u, 0xFFu}) {
        EXPECT_EQ(ERR_OUT_OF_RANGE, TarvexSetResolution(handle_, mode));
        EXPECT_EQ(ERR_OUT_OF_RANGE, TarvexSetResolution(nullptr, mode));
    }
    EXPECT_EQ(ERR_INVALID_HANDLE, TarvexSetResolution(nullptr, 1));
    EXPECT_TRUE(traffic(camera_).empty());
}

// The last field write decides the result and whether the mode is recorded;
// the recorded mode shows in the scale of the next window.
TEST_F(GeometryTest, OnlyTheLastFieldWriteDecides) {
    // The failures fall on earlier writes, the call still returns 0, and mode 1 is recorded: a 100
    // x 100 window is then scaled by 2, giving 100 x 2 - 1 = 199 = 0xC7 for both sizes.
    fail(camera_, 9, 0xB0, 1, 2);
    EXPECT_EQ(0, TarvexSetResolution(handle_, 1));
    clearLog(camera_);
    ASSERT_EQ(0, TarvexSetOutputWindow(handle_, 0, 0, 100, 100));
    EXPECT_EQ(Lines{"to B0 v=9 i=0 [01 00 0C 00 14 00 C7 00 C7]"}, trafficWithoutPolls(camera_));

    // Now the third write fails, so the call fails, mode 2 is not recorded, and the window keeps
    // the scale of mode 1 (0xC7, not 100 x 4 - 1 = 0x18F).
    fail(camera_, 9, 0xB0, 3);
    EXPECT_EQ(ERR_REQUEST_FAILED, TarvexSetResolution(handle_, 2));
    clearLog(camera_);
    ASSERT_EQ(0, TarvexSetOutputWindow(handle_, 0, 0, 100, 100));
    EXPECT_EQ(Lines{"to B0 v=9 i=0 [01 00 0C 00 14 00 C7 00 C7]"}, trafficWithoutPolls(camera_));
}

// ---- Output window ----------------------------------------------------------

struct WindowCase {
    const char* name;
    uint32_t mode;
    int32_t x, y, width, height;
    const char* write;  // the one frame of registers 0x01-0x04
};

class WindowTest : public GeometryTest, public ::testing::WithParamInterface<WindowCase> {};

// The frame holds register 0x01 and four words: row start (y x scale + 12), column start (x x
// scale + 20), height x scale - 1 and width x scale - 1, each cut to 16 bits. The scale is 1, 2 or
// 4 for modes 0, 1 and 2; for example QuarterSize gives 20 x 4 + 12 = 92 = 0x5C and 256 x 4 - 1 =
// 1023 = 0x3FF.
TEST_P(WindowTest, WritesTheFourWindowRegistersInOneFrame) {
    const WindowCase& c = GetParam();
    ASSERT_EQ(0, TarvexSetResolution(handle_, c.mode));
    clearLog(camera_);
    EXPECT_EQ(0, TarvexSetOutputWindow(handle_, c.x, c.y, c.width, c.height));
    EXPECT_EQ(Lines{c.write}, trafficWithoutPolls(camera_));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowTest,
    ::testing::Values(
        WindowCase{"FullFrame", 0, 0, 0, 1280, 1024, "to B0 v=9 i=0 [01 00 0C 00 14 03 FF 04 FF]"},
        WindowCase{"HalfSize", 1, 0, 0, 640, 512, "to B0 v=9 i=0 [01 00 0C 00 14 03 FF 04 FF]"},
        WindowCase{"QuarterSize", 2, 10, 20, 320, 256, "to B0 v=9 i=0 [01 00 5C 00 3C 03 FF 04 FF]"},
        WindowCase{"Smallest", 0, 0, 0, 4, 3, "to B0 v=9 i=0 [01 00 0C 00 14 00 02 00 03]"},
        // 65530 + 12 wraps to 6.
        WindowCase{"RowWraps", 0, 0, 65530, 640, 480, "to B0 v=9 i=0 [01 00 06 00 14 01 DF 02 7F]"},
        // Negative positions wrap the same way: -20 x 4 + 20 = -60 = 0xFFC4.
        WindowCase{"NegativeColumn", 2, -20, 0, 320, 256, "to B0 v=9 i=0 [01 00 0C FF C4 03 FF 04 FF]"},
        // Huge positions neither overflow nor are refused: 4 x 0x7FFFFFFF + 20 = 0x...10.
        WindowCase{"HugePosition", 2, 0x7FFFFFFF, 0x7FFFFFFF, 320, 256,
                   "to B0 v=9 i=0 [01 00 08 00 10 03 FF 04 FF]"},
        // The widest window that still has a 32-bit frame size: 4 x 65536 - 1 wraps.
        WindowCase{"WidthWraps", 2, 0, 0, 65536, 32767, "to B0 v=9 i=0 [01 00 0C 00 14 FF FB FF FF]"}),
    [](const auto& info) { return std::string(info.param.name); });

// The frame size is the window's own width x height, not its scaled sensor size: 640 x 512 =
// 327680 in mode 1, and 4 x 3 = 12.
TEST_F(GeometryTest, TheWindowFixesTheNextFrameSize) {
    ASSERT_EQ(0, TarvexSetResolution(handle_, 1));
    ASSERT_EQ(0, TarvexSetOutputWindow(handle_, 0, 0, 640, 512));
    EXPECT_EQ(327680, nextFrameBytes());
    ASSERT_EQ(0, TarvexSetOutputWindow(handle_, 8, 8, 4, 3));
    EXPECT_EQ(12, nextFrameBytes());
}

// A change of mode leaves the window as it is: the frame size stays the
// window's until the window is set again.
TEST_F(GeometryTest, ResolutionLeavesTheWindowAlone) {
    ASSERT_EQ(0, TarvexSetResolution(handle_, 2));
    // 1310720 is 1280 x 1024, the frame size at open, still in force after mode 2 because no
    // window was set.
    EXPECT_EQ(1310720, nextFrameBytes());
}

struct RefusedWindow {
    int32_t width, height;
};

class RefusedWindowTest : public GeometryTest, public ::testing::WithParamInterface<RefusedWindow> {};

// The size check runs before the handle, so a null handle is refused the same way, and a refused
// window leaves the frame size at 1280 x 1024.
TEST_P(RefusedWindowTest, IsRefusedBeforeTheHandleWithNothingSent) {
    const RefusedWindow& w = GetParam();
    EXPECT_EQ(ERR_OUT_OF_RANGE, TarvexSetOutputWindow(handle_, 0, 0, w.width, w.height));
    EXPECT_EQ(ERR_OUT_OF_RANGE, TarvexSetOutputWindow(nullptr, 0, 0, w.width, w.height));
    EXPECT_TRUE(traffic(camera_).empty());
    EXPECT_EQ(1310720, nextFrameBytes());
}

// 4 x 3 is the smallest window taken, so 3 wide or 2 high is refused; 65536 x 32768 = 2^31 and
// 46341 x 46341 = 2147488281 both pass 2^31 - 1, while 65536 x 32767 in WidthWraps fits.
INSTANTIATE_TEST_SUITE_P(Sizes, RefusedWindowTest,
                         ::testing::Values(RefusedWindow{3, 3}, RefusedWindow{4, 2}, RefusedWindow{0, 0},
                                           RefusedWindow{-1280, 1024}, RefusedWindow{1280, INT32_MIN},
                                           // Frame sizes beyond 2^31 - 1 bytes.
                                           RefusedWindow{65536, 32768}, RefusedWindow{46341, 46341},
                                           RefusedWindow{INT32_MAX, INT32_MAX}, RefusedWindow{INT32_MAX, 3}),
                         [](const auto& info) {
                             return rowName("%d_by_%d", info.param.width, info.param.height);
                         });

// Mode 3 has no scale in the window table, so any window is refused there without a write and the
// armed size does not change.
TEST_F(GeometryTest, ModeThreeRefusesAWindowWithNothingSent) {
    ASSERT_EQ(0, TarvexSetResolution(handle_, 3));
    clearLog(camera_);
    EXPECT_EQ(ERR_OUT_OF_RANGE, TarvexSetOutputWindow(handle_, 0, 0, 160, 128));
    EXPECT_TRUE(traffic(camera_).empty());
    EXPECT_EQ(1310720, nextFrameBytes());
}

// The frame size is taken over only after a successful write; a failed one leaves 1280 x 1024.
TEST_F(GeometryTest, AFailedWindowWriteKeepsTheOldFrameSize) {
    fail(camera_, 9, 0xB0);
    EXPECT_EQ(ERR_REQUEST_FAILED, TarvexSetOutputWindow(handle_, 0, 0, 640, 480));
    EXPECT_EQ(1310720, nextFrameBytes());
}

// A busy bit that never clears makes the window write time out, and the frame size stays that of
// open.
TEST_F(GeometryTest, BusyTimeoutOfTheWindowWriteIsReported) {
    TARVEX_REQUIRE_VIRTUAL_CLOCK();
    ASSERT_EQ(0, tarvex_sim_set(camera_, TARVEX_SIM_PROP_BUSY_READS_BIT0, -1));
    EXPECT_EQ(ERR_BUSY_TIMEOUT, TarvexSetOutputWindow(handle_, 0, 0, 640, 480));
    ASSERT_EQ(0, tarvex_sim_set(camera_, TARVEX_SIM_PROP_BUSY_READS_BIT0, 1));
    EXPECT_EQ(1310720, nextFrameBytes());
}

// ---- Blanking -----------------------------------------------------------------

struct DelayCase {
    int32_t horizontal, vertical;
    const char* write;
};

class DelayTest : public GeometryTest, public ::testing::WithParamInterface<DelayCase> {};

// Register 0x05 and the next register get horizontal + 9 and vertical + 25, each cut to 16 bits:
// 2038 + 9 = 2047 = 0x7FF, -10 + 9 = -1 = 0xFFFF, and INT32_MAX + 9 wraps to 0x0008.
TEST_P(DelayTest, WritesBothBlankingRegistersInOneFrame) {
    const DelayCase& c = GetParam();
    EXPECT_EQ(0, TarvexSetDelay(handle_, c.horizontal, c.vertical));
    EXPECT_EQ(Lines{c.write}, trafficWithoutPolls(camera_));
}

INSTANTIATE_TEST_SUITE_P(Delays, DelayTest,
                         ::testing::Values(DelayCase{0, 0, "to B0 v=5 i=0 [05 00 09 00 19]"},
                                           DelayCase{-9, -25, "to B0 v=5 i=0 [05 00 00 00 00]"},
                                           DelayCase{2038, 2022, "to B0 v=5 i=0 [05 07 FF 07 FF]"},
                                           DelayCase{-10, 0, "to B0 v=5 i=0 [05 FF FF 00 19]"},
                                           DelayCase{INT32_MAX, INT32_MIN, "to B0 v=5 i=0 [05 00 08 00 19]"}),
                         [](const auto& info) {
                             return rowName("horizontal_%d_vertical_%d", info.param.horizontal,
                                            info.param.vertical);
                         });

// A null handle is refused as such even while the write would fail.
TEST_F(GeometryTest, DelayPassesAWriteFailureThrough) {
    fail(camera_, 9, 0xB0);
    EXPECT_EQ(ERR_REQUEST_FAILED, TarvexSetDelay(handle_, 1, 1));
    EXPECT_EQ(ERR_INVALID_HANDLE, TarvexSetDelay(nullptr, 1, 1));
}

// ---- Mirror -------------------------------------------------------------------

TEST_F(GeometryTest, MirrorSetsAndClearsBitsSevenAndFifteen) {
    // Register 0x20 goes from 0x1304 to 0x9384, bits 15 and 7 set; in these three calls the second
    // argument decides, 5 and 1 setting both bits and 0 clearing them, whatever the first.
    EXPECT_EQ(0, TarvexEnableVideoMirror(handle_, 0, 5));
    EXPECT_EQ(0, TarvexEnableVideoMirror(handle_, -1, 1));
    EXPECT_EQ(0, TarvexEnableVideoMirror(handle_, 12345, 0));
    EXPECT_EQ((Lines{"to B0 v=3 i=0 [20 93 84]", "to B0 v=3 i=0 [20 93 84]", "to B0 v=3 i=0 [20 13 04]"}),
              trafficWithoutPolls(camera_));
}

TEST_F(GeometryTest, MirrorKeepsTheResolutionField) {
    ASSERT_EQ(0, TarvexSetResolution(handle_, 1));
    clearLog(camera_);
    EXPECT_EQ(0, TarvexEnableVideoMirror(handle_, 0, 1));
    // The mirror bits are ORed into the shadow of 0x20 that holds the mode-1 field: 0x131C |
    // 0x8080 = 0x939C.
    EXPECT_EQ(Lines{"to B0 v=3 i=0 [20 93 9C]"}, trafficWithoutPolls(camera_));
    EXPECT_EQ(0x939C, sensorRegister(camera_, 0x20));
}

TEST_F(GeometryTest, MirrorPassesAWriteFailureThrough) {
    fail(camera_, 9, 0xB0);
    EXPECT_EQ(ERR_REQUEST_FAILED, TarvexEnableVideoMirror(handle_, 0, 1));
    EXPECT_EQ(ERR_INVALID_HANDLE, TarvexEnableVideoMirror(nullptr, 0, 1));
}

}  // namespace
