// tarvex snap: the file holds the frame the camera delivered for the settings
// the command sent, and the camera is left closed and at rest on every path.
#include <filesystem>

#include "frame_files.h"
#include "tool_fixture.h"

namespace tarvex_test {
namespace {

// Fixture shared by every snap test: adds one check that each test ends with.
class SnapTest : public ToolTest {
protected:
    // The simulated camera's streaming flag and open-handle count must both read 0, so any path
    // that leaves the stream running or a handle open fails here.
    void expectAtRest(int32_t camera) {
        EXPECT_EQ(0, property(camera, TARVEX_SIM_PROP_STREAMING));
        EXPECT_EQ(0, property(camera, TARVEX_SIM_PROP_OPEN_HANDLES));
    }
};

// One picture case: the options are appended after "snap -o file", and the readout describes the
// window and settings the expected frame is rendered from; an empty readout is the case with no
// options.
struct SnapCase {
    const char* name;
    std::vector<std::string> options;
    Readout readout;
};
// Used by gtest to print a parameter, so a failing case shows its name rather than its raw bytes.
void PrintTo(const SnapCase& c, std::ostream* out) {
    *out << c.name;
}

class SnapPictureTest : public SnapTest, public ::testing::WithParamInterface<SnapCase> {};

// Snaps one frame with the case's options, then checks the PNG's size, reads the number the camera
// stamped into it and compares every pixel with the frame the simulator renders for that readout
// and number.
TEST_P(SnapPictureTest, PngHoldsTheDeliveredFrameOfTheWindow) {
    const SnapCase& c = GetParam();
    int32_t camera = attach("UA");
    clearLog(camera);
    // The options go after the output name, so a case with none is a plain "snap -o frame.png".
    std::vector<std::string> arguments{"snap", "-o", file("frame.png")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());

    ToolRun result = run(arguments);

    ASSERT_EQ(0, result.status) << result;
    Picture png = readPng(file("frame.png"));
    const uint32_t width = c.readout.width, height = c.readout.height;
    ASSERT_EQ(width, png.width);
    ASSERT_EQ(height, png.height);
    uint32_t number = 0;
    // The stamped number is needed because each frame's picture differs by it; expectedFrame must
    // be given the same number to match.
    ASSERT_TRUE(tarvex::sim::readFrameCounter(png.pixels.data(), png.width, png.height, number));
    EXPECT_EQ(0u, differentPixels(expectedFrame(camera, c.readout, number), png));
    EXPECT_EQ(1, property(camera, TARVEX_SIM_PROP_FRAMES_DELIVERED));
    // The armed size follows the window, e.g. quarterWindow arms 100 x 50 = 5000 bytes.
    EXPECT_EQ(width * height, property(camera, TARVEX_SIM_PROP_ARMED_BYTES));

    // For the quarter case this is "81920", 320 x 256.
    std::string bytes = std::to_string(width * height);
    std::vector<std::string> lines = traffic(camera);
    // Armed with the window's size, one frame of that size, stopped, closed.
    size_t start = findLine(lines, "code 340 (" + bytes + ")");
    // The frame read must carry n equal to the window's bytes, so a read sized for the whole
    // sensor fails the sequence.
    EXPECT_TRUE(inOrder(lines,
                        {"to BC v=1", "code 456", "code 350 n=" + bytes, "to BC v=0", "code 320 (1)",
                         "code 344", "to D0", "close"},
                        start));
    // Nothing may reach the camera after it is closed.
    EXPECT_EQ("close", lines.back());
    expectAtRest(camera);
    // The tool's output names the picture's size as "W x H".
    EXPECT_NE(std::string::npos, result.out.find(std::to_string(width) + " x " + std::to_string(height)));
}

// Mode 1 halves and mode 2 quarters each side, hence scale 2 for 640 x 512 and scale 4 for 320 x
// 256; --window takes x, y, width, height, so "10,20,100,50" is a 100 x 50 window at (10, 20).
INSTANTIATE_TEST_SUITE_P(
    Geometry, SnapPictureTest,
    ::testing::Values(
        SnapCase{"full", {}, {}},
        SnapCase{"half", {"--mode", "1"}, {.width = 640, .height = 512, .scale = 2}},
        SnapCase{"resolutionIsModeToo", {"--resolution", "1"}, {.width = 640, .height = 512, .scale = 2}},
        SnapCase{"quarter", {"--mode", "2"}, {.width = 320, .height = 256, .scale = 4}},
        SnapCase{"quarterWindow",
                 {"--mode", "2", "--window", "10,20,100,50"},
                 {.width = 100, .height = 50, .x = 10, .y = 20, .scale = 4}},
        SnapCase{"mirroredWindow",
                 {"--window", "100,200,64,48", "--mirror"},
                 {.width = 64, .height = 48, .x = 100, .y = 200, .mirror = true}},
        SnapCase{"brighter", {"--exposure", "2098", "--gain", "12"}, {.exposure = 2098, .gain = 12}},
        SnapCase{"snapshot", {"--mode", "1", "--snapshot"}, {.width = 640, .height = 512, .scale = 2}}),
    [](const ::testing::TestParamInfo<SnapCase>& info) { return std::string(info.param.name); });

// Sends every sensor setting at once and reads the resulting registers back from the simulated
// sensor.
TEST_F(SnapTest, SettingsReachTheSensorBeforeTheStreamStarts) {
    int32_t camera = attach("UA");
    ToolRun result = run({"snap",
                          "-o",
                          file("frame.png"),
                          "--mode",
                          "2",
                          "--window",
                          "10,20,100,50",
                          "--delay",
                          "-9,-25",
                          "--exposure",
                          "946",
                          "--exposure-delay",
                          "7",
                          "--gain",
                          "1,2,3,4",
                          "--adc-level",
                          "5,6,7,8",
                          "--adc-mode",
                          "3",
                          "--mirror"});
    ASSERT_EQ(0, result.status) << result;

    // Only the bits under each mask are compared, so other bits of a shared register do not affect
    // the result.
    struct Expected {
        uint8_t address;
        uint16_t mask, value;
    } expected[] = {
        {0x01, 0xFFFF, 92},   {0x02, 0xFFFF, 60},     {0x03, 0xFFFF, 199}, {0x04, 0xFFFF, 399},
        {0x05, 0xFFFF, 0},    {0x06, 0xFFFF, 0},      {0x09, 0x3FFF, 946}, {0x0C, 0x07FF, 7},
        {0x2D, 0x007F, 1},    {0x2B, 0x007F, 2},      {0x2E, 0x007F, 3},   {0x2C, 0x007F, 4},
        {0x63, 0x01FF, 5},    {0x60, 0x01FF, 6},      {0x61, 0x01FF, 7},   {0x64, 0x01FF, 8},
        {0x1E, 0x000C, 0x0C}, {0x20, 0x8080, 0x8080},
    };
    for (const Expected& e : expected)
        EXPECT_EQ(e.value, sensorRegister(camera, e.address) & e.mask) << "register " << int(e.address);
    std::vector<std::string> lines = trafficWithoutPolls(camera);
    // The arm call is sized to the 100 x 50 window: 5000 bytes.
    size_t armed = findLine(lines, "code 340 (5000)");
    // inOrder proves only that the v=3 call follows "to D3"; the EXPECT_LT below also bounds it
    // before the arm call, so the setting reaches the sensor before the stream starts.
    EXPECT_TRUE(inOrder(lines, {"to B5 v=3"}, findLine(lines, "to D3")));
    EXPECT_LT(findLine(lines, "to B5 v=3", findLine(lines, "to D3")), armed);
}

// The grab thread's read waits for the trigger that the command fires once
// the stream has started: the read ends after it.
TEST_F(SnapTest, SnapshotFiresTheTriggerAfterTheStart) {
    int32_t camera = attach("UA");
    clearLog(camera);
    // The value 2 given to --snapshot shows up as "to B7 v=2", sent before the arm.
    ASSERT_EQ(0, run({"snap", "-o", file("frame.png"), "--snapshot", "2"}).status);
    std::vector<std::string> lines = trafficWithoutPolls(camera);
    EXPECT_TRUE(inOrder(lines, {"to B7 v=2", "code 340", "to BC v=1", "to B0 v=3 i=0 [0B", "code 350"},
                        findLine(lines, "to D3")));
    // One trigger, one frame: the trigger is fired only once.
    EXPECT_EQ(1, property(camera, TARVEX_SIM_PROP_FRAMES_DELIVERED));
}

// The upper-case ".PGM" still selects PGM, so the extension is matched without regard to case.
TEST_F(SnapTest, PgmByItsExtension) {
    int32_t camera = attach("UA");
    ASSERT_EQ(0, run({"snap", "-o", file("frame.PGM"), "--mode", "2"}).status);
    Picture pgm = readPgm(file("frame.PGM"));
    ASSERT_EQ(320u, pgm.width);
    ASSERT_EQ(256u, pgm.height);
    uint32_t number = 0;
    ASSERT_TRUE(tarvex::sim::readFrameCounter(pgm.pixels.data(), pgm.width, pgm.height, number));
    // The whole picture, not just its size, must be the quarter-mode frame with the stamped
    // number.
    EXPECT_EQ(0u,
              differentPixels(expectedFrame(camera, {.width = 320, .height = 256, .scale = 4}, number), pgm));
}

// A failing camera: the code's name, a non-zero exit, no file, and the stream
// stopped and the camera closed after the failure.
struct FailureCase {
    // Case name, the fault to inject, and the text the tool's error output must contain.
    const char* name;
    tarvex_sim_fault fault;
    const char* message;
};
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class SnapFailureTest : public SnapTest, public ::testing::WithParamInterface<FailureCase> {};

// Injects the case's fault, runs a plain full-frame snap, and checks the error text, that no file
// was written, and the stop and close sequence.
TEST_P(SnapFailureTest, ReportsTheCodeAndLeavesTheCameraAtRest) {
    int32_t camera = attach("UA");
    // The fault is added before the log is cleared, so the traffic read later holds only the
    // tool's run.
    ASSERT_EQ(0, tarvex_sim_add_fault(camera, &GetParam().fault));
    clearLog(camera);

    ToolRun result = run({"snap", "-o", file("frame.png")});

    EXPECT_EQ(1, result.status) << result;
    EXPECT_NE(std::string::npos, result.err.find(GetParam().message)) << result;
    EXPECT_FALSE(std::filesystem::exists(file("frame.png")));
    std::vector<std::string> lines = traffic(camera);
    // Even after a failure, the arm is followed by the stop and the close.
    EXPECT_TRUE(inOrder(lines, {"code 340", "to BC v=0", "code 320 (1)", "code 344", "to D0", "close"}));
    EXPECT_EQ("close", lines.back());
    expectAtRest(camera);
}

// The fault matches any request with the given code, fires on its nth call and, with count 1, only
// once; status is the code a status fault reports.
tarvex_sim_fault fault(int32_t kind, int32_t code, uint32_t nth = 1, int32_t status = 0) {
    tarvex_sim_fault f{};
    f.kind = kind;
    f.code = code;
    f.request = TARVEX_SIM_ANY;
    f.nth = nth;
    f.count = 1;
    f.status = status;
    return f;
}

// The short frame's message follows from the full frame: 1280 x 1024 = 1310720 bytes, one fewer
// delivered.
INSTANTIATE_TEST_SUITE_P(
    Faults, SnapFailureTest,
    ::testing::Values(FailureCase{"frameRead", fault(TARVEX_SIM_FAULT_FAIL, 350),
                                  "TarvexTransfer failed: ERR_DRIVER_CALL (-9)"},
                      // The open's stop sequence makes the first status query; the frame's is the second.
                      FailureCase{"transactionError", fault(TARVEX_SIM_FAULT_STATUS, 456, 2, -1073741807),
                                  "USBD_STATUS_XACT_ERROR (-1073741807)"},
                      FailureCase{"statusQuery", fault(TARVEX_SIM_FAULT_FAIL, 456, 2),
                                  "ERR_STATUS_QUERY (-17)"},
                      FailureCase{"shortFrame", fault(TARVEX_SIM_FAULT_SHORT, 350),
                                  "short frame: 1310719 of 1310720 bytes"},
                      // A start that fails is followed by a stop all the same: its steps were all sent.
                      FailureCase{"start", fault(TARVEX_SIM_FAULT_FAIL, 340),
                                  "tarvex_grab_start failed: ERR_DRIVER_CALL (-9)"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// "XX" is a camera the library refuses, so the run fails at BeginTarvex before any file is made.
TEST_F(SnapTest, RefusedCameraNamesTheCode) {
    ToolRun result = run({"--sim", "XX", "snap", "-o", file("frame.png")});
    EXPECT_EQ(1, result.status) << result;
    EXPECT_NE(std::string::npos, result.err.find("BeginTarvex failed: ERR_UNRECOGNISED_DEVICE (-3)"))
        << result;
    EXPECT_FALSE(std::filesystem::exists(file("frame.png")));
    // The simulated camera of --sim is unplugged when the run ends.
    EXPECT_EQ(0, tarvex_sim_cameras(nullptr, 0));
}

// The interrupt flag is already raised when the command starts, so the run ends with status 130
// having saved nothing, but it still stops and closes.
TEST_F(SnapTest, InterruptedBeforeTheFrameStopsAndCloses) {
    int32_t camera = attach("UA");
    clearLog(camera);
    tarvex_tool::requestInterrupt();
    ToolRun result = run({"snap", "-o", file("frame.png")});
    EXPECT_EQ(130, result.status) << result;
    // The grab thread may have fetched its one frame; nothing was saved.
    EXPECT_LE(property(camera, TARVEX_SIM_PROP_FRAMES_DELIVERED), 1);
    EXPECT_FALSE(std::filesystem::exists(file("frame.png")));
    std::vector<std::string> lines = traffic(camera);
    EXPECT_TRUE(inOrder(lines, {"code 340", "to BC v=0", "code 344", "close"}));
    expectAtRest(camera);
}

}  // namespace
}  // namespace tarvex_test
