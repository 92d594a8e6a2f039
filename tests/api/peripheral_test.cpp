// The peripheral port of variant-2 cameras.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/row_names.h"
#include "support/sim_fixture.h"

namespace {

using tarvex_test::rowName;
using tarvex_test::SimCameraTest;
using Lines = std::vector<std::string>;

// Every test starts with a variant-two camera ("UA") already opened. The tests compare
// traffic(camera_) with only their own requests, so the open's lines are not in it.
class PeripheralTest : public SimCameraTest {
protected:
    void SetUp() override {
        SimCameraTest::SetUp();
        camera_ = attach("UA");
        handle_ = open(camera_);
    }

    // Builds the D1 line for an output byte, with the value field in decimal and the payload in
    // hex. For example, 0x3D gives "to D1 v=61 i=0 [3D]". The longest line, for 0xFF, has 20
    // characters, which fits the 32-byte buffer.
    static std::string outputLine(uint8_t byte) {
        char line[32];
        std::snprintf(line, sizeof line, "to D1 v=%u i=0 [%02X]", byte, byte);
        return line;
    }

    int32_t camera_ = 0;
    CameraHandle handle_ = nullptr;
};

// One output set from the byte at open (0x3C).
struct OutputCase {
    // Output number passed to TarvexPeriDeviceControl; only its low byte counts.
    uint32_t selector;
    uint32_t value;
    // The byte expected both in the single D1 write and in the simulator's output property.
    uint8_t sent;
};

// Each case runs on a freshly opened camera, so the byte before the call is always 0x3C.
class OutputTest : public PeripheralTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputTest, ComposesTheOutputByteFromTheOneAtOpen) {
    const OutputCase& c = GetParam();
    EXPECT_EQ(0, TarvexPeriDeviceControl(handle_, c.selector, c.value));
    EXPECT_EQ(Lines{outputLine(c.sent)}, traffic(camera_));
    EXPECT_EQ(c.sent, property(camera_, TARVEX_SIM_PROP_PERIPHERAL_OUTPUTS));
}

// Read as: clear the output's bit, then set it from the value. Outputs 0 and 1 OR in value shifted
// left by the output, keeping 8 bits; 1 with 0x80 gives 0x100 and adds nothing. The inverted
// outputs map 2→bit 2, 3→bit 3, 5→bit 4, 6→bit 5, and clear that bit when the value's bit 0 is 1:
// 5 with 1 gives 0x3C & ~0x10 = 0x2C. Selector 0x102 acts as 2.
INSTANTIATE_TEST_SUITE_P(BitTable, OutputTest,
                         ::testing::Values(
                             // Outputs 0 and 1 take the value's low byte as it is.
                             OutputCase{0, 1, 0x3D}, OutputCase{0, 0, 0x3C}, OutputCase{1, 1, 0x3E},
                             OutputCase{0, 3, 0x3F},      // spills into bit 1
                             OutputCase{1, 0x80, 0x3C},   // shifted past bit 7: lost
                             OutputCase{1, 0x101, 0x3E},  // only the low byte
                             OutputCase{0, 0xFF, 0xFF},   // the whole byte lands
                             // Outputs 2, 3, 5, 6 are inverted and take bit 0 only.
                             OutputCase{2, 1, 0x38}, OutputCase{2, 0, 0x3C}, OutputCase{3, 1, 0x34},
                             OutputCase{3, 2, 0x3C}, OutputCase{5, 1, 0x2C}, OutputCase{6, 1, 0x1C},
                             OutputCase{6, 0xFF, 0x1C},
                             // Only the low byte of the selector counts.
                             OutputCase{0x102, 1, 0x38}),
                         [](const auto& info) {
                             // Selectors print in decimal, so 0x102 gives
                             // "selector_258_value_0x1".
                             return rowName("selector_%u_value_0x%X", info.param.selector, info.param.value);
                         });

TEST_F(PeripheralTest, OutputsAccumulateInTheRecord) {
    // Each call composes from the byte the previous call left: 0x3C→0x3D (bit 0 set)→0x1D (output
    // 6 clears bit 5)→0x19 (output 2 clears bit 2)→0x18 (output 0 with value 0 clears bit 0).
    EXPECT_EQ(0, TarvexPeriDeviceControl(handle_, 0, 1));
    EXPECT_EQ(0, TarvexPeriDeviceControl(handle_, 6, 1));
    EXPECT_EQ(0, TarvexPeriDeviceControl(handle_, 2, 1));
    EXPECT_EQ(0, TarvexPeriDeviceControl(handle_, 0, 0));
    EXPECT_EQ((Lines{outputLine(0x3D), outputLine(0x1D), outputLine(0x19), outputLine(0x18)}),
              traffic(camera_));
}

TEST_F(PeripheralTest, SelectorFourIsTheActionAndLeavesTheOutputs) {
    // Counted from the value after open, because the open itself sends the D3 action.
    int64_t actionsAtOpen = property(camera_, TARVEX_SIM_PROP_PERIPHERAL_ACTIONS);
    EXPECT_EQ(0, TarvexPeriDeviceControl(handle_, 4, 0xFF));
    // 0x104 acts as selector 4. The action is an empty D3 write whatever the value, and it leaves
    // the output byte alone: the next output still starts from 0x3C.
    EXPECT_EQ(0, TarvexPeriDeviceControl(handle_, 0x104, 1));
    EXPECT_EQ(0, TarvexPeriDeviceControl(handle_, 0, 1));
    EXPECT_EQ((Lines{"to D3 v=0 i=0 [00]", "to D3 v=0 i=0 [00]", outputLine(0x3D)}), traffic(camera_));
    EXPECT_EQ(actionsAtOpen + 2, property(camera_, TARVEX_SIM_PROP_PERIPHERAL_ACTIONS));
}

TEST_F(PeripheralTest, ASelectorAboveSixIsRefusedWithNothingSent) {
    for (uint32_t selector : {7u, 9u, 255u, 0x107u}) {
        // Selector 0x107 has the low byte 7, so it is refused just like 7.
        EXPECT_EQ(ERR_BAD_SELECTOR, TarvexPeriDeviceControl(handle_, selector, 1));
    }
    // With a null handle the result is ERR_INVALID_HANDLE even for the bad selector 9, so the
    // handle is checked before the selector.
    EXPECT_EQ(ERR_INVALID_HANDLE, TarvexPeriDeviceControl(nullptr, 9, 1));
    EXPECT_TRUE(traffic(camera_).empty());
}

TEST_F(PeripheralTest, AFailedOutputRequestKeepsTheNewByte) {
    // The D1 write fails, yet 0x3D is kept as the stored byte. The final selector-1 call therefore
    // composes 0x3F rather than 0x3E.
    fail(camera_, 9, 0xD1);
    EXPECT_EQ(ERR_REQUEST_FAILED, TarvexPeriDeviceControl(handle_, 0, 1));
    // A short count on the D3 action also counts as a failed request.
    shortCount(camera_, 9, 0xD3);
    EXPECT_EQ(ERR_REQUEST_FAILED, TarvexPeriDeviceControl(handle_, 4, 0));
    EXPECT_EQ(0, TarvexPeriDeviceControl(handle_, 1, 1));
    EXPECT_EQ(outputLine(0x3F), traffic(camera_).back());
}

struct InputCase {
    // Raw byte the simulated port presents on its inputs.
    uint8_t device;
    // Status byte expected back from TarvexGetArriveStatus.
    uint8_t status;
};

class InputTest : public PeripheralTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(InputTest, InvertsInputsOneAndTwo) {
    ASSERT_EQ(0, tarvex_sim_set(camera_, TARVEX_SIM_PROP_PERIPHERAL_INPUTS, GetParam().device));
    // Preset to 0xEE so a status of zero or any other value is clearly written.
    uint8_t status = 0xEE;
    EXPECT_EQ(0, TarvexGetArriveStatus(handle_, &status));
    EXPECT_EQ(GetParam().status, status);
    EXPECT_EQ(Lines{"from D2 v=1 i=0 n=1"}, traffic(camera_));
}

// Only bits 0 to 2 count: bit 0 passes unchanged and bits 1 and 2 are inverted. So 0x01 gives
// 0x07, 0x02 gives 0x04, and 0xF8 gives the same 0x06 as 0x00. Names read like "inputs_0xF8".
INSTANTIATE_TEST_SUITE_P(Bytes, InputTest,
                         ::testing::Values(InputCase{0x07, 0x01}, InputCase{0x00, 0x06},
                                           InputCase{0xF8, 0x06}, InputCase{0x01, 0x07},
                                           InputCase{0x02, 0x04}, InputCase{0x04, 0x02},
                                           InputCase{0xFF, 0x01}),
                         [](const auto& info) { return rowName("inputs_0x%02X", info.param.device); });

TEST_F(PeripheralTest, AFailedOrShortInputReadLeavesTheStatusZero) {
    ASSERT_EQ(0, tarvex_sim_set(camera_, TARVEX_SIM_PROP_PERIPHERAL_INPUTS, 0x01));
    uint8_t status = 0xEE;
    // A failed read, a short read and an invalid handle all write zero to the status, each time
    // over a fresh 0xEE.
    fail(camera_, 6, 0xD2);
    EXPECT_EQ(ERR_REQUEST_FAILED, TarvexGetArriveStatus(handle_, &status));
    EXPECT_EQ(0, status);
    status = 0xEE;
    shortCount(camera_, 6, 0xD2);
    EXPECT_EQ(ERR_REQUEST_FAILED, TarvexGetArriveStatus(handle_, &status));
    EXPECT_EQ(0, status);
    status = 0xEE;
    EXPECT_EQ(ERR_INVALID_HANDLE, TarvexGetArriveStatus(nullptr, &status));
    EXPECT_EQ(0, status);
}

TEST_F(PeripheralTest, ANullStatusIsRefusedWithNothingSent) {
    EXPECT_EQ(ERR_OUT_OF_RANGE, TarvexGetArriveStatus(handle_, nullptr));
    // The null status is checked before the handle: ERR_OUT_OF_RANGE wins even with a null handle.
    EXPECT_EQ(ERR_OUT_OF_RANGE, TarvexGetArriveStatus(nullptr, nullptr));
    EXPECT_TRUE(traffic(camera_).empty());
}

// A camera without the port refuses both functions, the variant before the
// selector.
TEST_F(PeripheralTest, AVariantOneCameraHasNoPort) {
    int32_t plain = attach("S4");
    // The second attached camera is opened at index 2.
    CameraHandle handle = open(plain, 2);
    // Selector 9, which a variant-two camera refuses as ERR_BAD_SELECTOR, gives ERR_NOT_SUPPORTED
    // here.
    EXPECT_EQ(ERR_NOT_SUPPORTED, TarvexPeriDeviceControl(handle, 9, 1));
    EXPECT_EQ(ERR_NOT_SUPPORTED, TarvexPeriDeviceControl(handle, 4, 1));
    EXPECT_EQ(ERR_NOT_SUPPORTED, TarvexPeriDeviceControl(handle, 0, 1));
    uint8_t status = 0xEE;
    EXPECT_EQ(ERR_NOT_SUPPORTED, TarvexGetArriveStatus(handle, &status));
    EXPECT_EQ(0, status);
    EXPECT_TRUE(traffic(plain).empty());
}

}  // namespace
