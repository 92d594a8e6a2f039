// Opening and closing cameras: the open sequence on the wire, refused
// identifications, failures that must not stop an open, and closing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/row_names.h"
#include "support/sim_fixture.h"

namespace {

using tarvex_test::rowName;
using tarvex_test::SimCameraTest;
using tarvex_test::textName;
using Lines = std::vector<std::string>;

// Every open sends these five lines before the identification is judged. A refused identification
// stops right after them and sends only "close". Failing the "code 80 ... n=6" read
// (UnreadableIdentificationIsUnrecognised) gives ERR_UNRECOGNISED_DEVICE, so that line is the read
// of the identification.
const Lines OPEN_START = {
    "open \\0", "code 0x220000", "code 20 (0)", "code 20 (1)", "code 80 [01 00 1B 00] n=6",
};

// Sent only after an accepted identification, the same for both variants. The B0 write of [1E 86
// 00] is what VariantTwoOpenSequence reads back as 0x8600 in sensor register 0x1E. Variant two
// then adds its two port writes after the last settings line.
const Lines OPEN_AFTER_IDENTIFICATION = {
    "to B0 v=3 i=0 [1E 86 00]",
    "from B4 v=1 i=0 n=1",
    "from B4 v=1 i=0 n=1",
    "code 68 [00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00] n=18",
    // The stop sequence, so that a camera left streaming comes to rest.
    "to BC v=0 i=0 [00]",
    "code 320 (1)",
    "code 456",
    "code 344",
    "to D0 v=0 i=0 [00]",
    // The initial settings.
    "to B5 v=2 i=0 [02]",
    "to B7 v=0 i=0 [00]",
    "to B8 v=1 i=0 [01]",
    "to B9 v=1 i=0 [01]",
    "to B6 v=1 i=0 [01]",
};

// Joins the parts in the order given, so an expected sequence can be built from the shared pieces
// above. An empty list gives an empty result.
Lines concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Keeps every handle that begin opened, so TearDown ends it even when an assertion stops the test
// midway. Handles obtained any other way are not kept here.
class OpenTest : public SimCameraTest {
protected:
    ApiStatus begin(int32_t index, CameraHandle* handle) {
        ApiStatus result = BeginTarvex(index, handle);
        // Only a zero result records the handle, so a failed open is never passed to EndTarvex.
        if (result == 0) opened_.push_back(*handle);
        return result;
    }
    void TearDown() override {
        // The recorded handles are ended before the base fixture's own tear-down runs.
        for (CameraHandle handle : opened_) EndTarvex(handle);
        SimCameraTest::TearDown();
    }
    std::vector<CameraHandle> opened_;
};

TEST_F(OpenTest, VariantTwoOpenSequence) {
    // Index 1 is the first attached camera: with one camera attached,
    // IndexOutsideTheCountOpensNothing shows that 0 and 2 are both refused.
    int32_t camera = attach("UA");
    CameraHandle handle = nullptr;
    ASSERT_EQ(0, begin(1, &handle));
    EXPECT_NE(nullptr, handle);
    // "UA" is a variant-two camera. Its sequence ends with the two port writes: D1 with 60 (0x3C,
    // the output byte the peripheral tests compose from) and an empty D3.
    EXPECT_EQ(traffic(camera),
              concat({OPEN_START, OPEN_AFTER_IDENTIFICATION, {"to D1 v=60 i=0 [3C]", "to D3 v=0 i=0 [00]"}}));
    EXPECT_EQ(0x8600, sensorRegister(camera, 0x1E));
}

TEST_F(OpenTest, VariantOneOpenSequenceHasNoPortRequests) {
    // "S4" is a variant-one camera: the same sequence without the D1 and D3 port writes.
    int32_t camera = attach("S4");
    CameraHandle handle = nullptr;
    ASSERT_EQ(0, begin(1, &handle));
    EXPECT_EQ(traffic(camera), concat({OPEN_START, OPEN_AFTER_IDENTIFICATION}));
}

TEST_F(OpenTest, OnlyTheLowBytesOfTheFirstTwoCharactersIdentify) {
    int32_t camera = attach("UA");
    // U+0155 and U+0141: low bytes 'U' and 'A'.
    const uint16_t descriptor[2] = {0x0155, 0x0141};
    // Overwrites the identification string with 16-bit characters whose high bytes are nonzero.
    // The open still succeeds, so each character is compared by its low byte only.
    tarvex_sim_write_memory(camera, TARVEX_SIM_MEM_STRING1, 0, descriptor, sizeof descriptor);
    CameraHandle handle = nullptr;
    EXPECT_EQ(0, begin(1, &handle));
}

class RefusedIdentification : public OpenTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedIdentification, IsUnrecognisedAndClosesTheDriverHandle) {
    int32_t camera = attach(GetParam());
    // The handle is preset to a non-null value to prove that a refused open writes nullptr back.
    CameraHandle handle = reinterpret_cast<CameraHandle>(0x1234);
    EXPECT_EQ(ERR_UNRECOGNISED_DEVICE, begin(1, &handle));
    EXPECT_EQ(nullptr, handle);
    Lines expected = OPEN_START;
    expected.push_back("close");
    EXPECT_EQ(traffic(camera), expected);
    // No driver handle stays open: the one opened for the identification read was closed again.
    EXPECT_EQ(0, property(camera, TARVEX_SIM_PROP_OPEN_HANDLES));
}

// The refused texts are a wrong first character, a wrong second one, the right letters in lower
// case (so the comparison is case-sensitive), and a single character.
INSTANTIATE_TEST_SUITE_P(Identifications, RefusedIdentification, ::testing::Values("SA", "U4", "ua", "U"),
                         [](const auto& info) { return textName(info.param); });

TEST_F(OpenTest, IndexOutsideTheCountOpensNothing) {
    int32_t camera = attach("UA");
    // Clearing the attach traffic lets the empty check at the end prove that no request at all was
    // sent for any of the indices.
    clearLog(camera);
    // Zero, negative, one past the single attached camera, and the most negative value: all give
    // ERR_NO_DEVICE and null the handle.
    for (int32_t index : {0, -1, 2, INT32_MIN}) {
        CameraHandle handle = reinterpret_cast<CameraHandle>(0x1234);
        EXPECT_EQ(ERR_NO_DEVICE, begin(index, &handle)) << index;
        EXPECT_EQ(nullptr, handle);
    }
    EXPECT_TRUE(traffic(camera).empty());
}

TEST_F(OpenTest, NullHandlePointerIsRefusedBeforeAnythingIsSent) {
    int32_t camera = attach("UA");
    clearLog(camera);
    // A null output pointer gives ERR_OUT_OF_RANGE rather than a device error, and nothing reaches
    // the camera.
    EXPECT_EQ(ERR_OUT_OF_RANGE, BeginTarvex(1, nullptr));
    EXPECT_TRUE(traffic(camera).empty());
}

TEST_F(OpenTest, UnreadableIdentificationIsUnrecognised) {
    int32_t camera = attach("UA");
    fail(camera, 80);
    CameraHandle handle = nullptr;
    EXPECT_EQ(ERR_UNRECOGNISED_DEVICE, begin(1, &handle));
    // The driver handle is still closed after the unreadable identification.
    EXPECT_EQ(0, property(camera, TARVEX_SIM_PROP_OPEN_HANDLES));
}

// Each step after the camera was identified may fail: the open succeeds.
class StepFailingAtOpen : public OpenTest,
                          public ::testing::WithParamInterface<std::pair<int32_t, int32_t>> {};

TEST_P(StepFailingAtOpen, StillOpens) {
    int32_t camera = attach("UA");
    fail(camera, GetParam().first, GetParam().second);
    CameraHandle handle = nullptr;
    EXPECT_EQ(0, begin(1, &handle));
    EXPECT_NE(nullptr, handle);
    // Every later step was still sent.
    Lines lines = traffic(camera);
    // Only the first 18 characters are compared, the length of the D3 line. The check still
    // matches when the failing step is D3 itself and its line carries a failure suffix.
    EXPECT_EQ("to D3 v=0 i=0 [00]", lines.back().substr(0, 18));
}

// In these pairs, code 9 picks a "to" request and code 6 a "from" request by their request byte;
// TARVEX_SIM_ANY matches every call of that code. The entries cover the steps after the
// identification in the order they are sent.
INSTANTIATE_TEST_SUITE_P(Steps, StepFailingAtOpen,
                         ::testing::Values(std::pair{0x220000, TARVEX_SIM_ANY}, std::pair{20, TARVEX_SIM_ANY},
                                           std::pair{9, 0xB0}, std::pair{6, 0xB4},
                                           std::pair{68, TARVEX_SIM_ANY}, std::pair{9, 0xBC},
                                           std::pair{320, TARVEX_SIM_ANY}, std::pair{456, TARVEX_SIM_ANY},
                                           std::pair{344, TARVEX_SIM_ANY}, std::pair{9, 0xD0},
                                           std::pair{9, 0xB5}, std::pair{9, 0xB7}, std::pair{9, 0xB8},
                                           std::pair{9, 0xB9}, std::pair{9, 0xB6}, std::pair{9, 0xD1},
                                           std::pair{9, 0xD3}),
                         [](const auto& info) {
                             int32_t code = info.param.first;
                             int32_t request = info.param.second;
                             // With a request the name reads like "code_9_request_B0". Without
                             // one, codes above 0xFFFF print in hex ("code_0x220000") and the rest
                             // in decimal ("code_20").
                             if (request != TARVEX_SIM_ANY)
                                 return rowName("code_%d_request_%02X", code, request);
                             return rowName(code > 0xFFFF ? "code_0x%X" : "code_%d", code);
                         });

TEST_F(OpenTest, CameraFailingEveryRequestStillOpensWithAZeroDescriptor) {
    int32_t camera = attach("UA:release=0x0234");
    // These two calls, with their extra arguments, and the failed code 68 read make the camera
    // fail the open's requests. The open must still succeed.
    fail(camera, 9, TARVEX_SIM_ANY, 1, 0);
    fail(camera, 6, TARVEX_SIM_ANY, 1, 0);
    fail(camera, 68);
    CameraHandle handle = nullptr;
    ASSERT_EQ(0, begin(1, &handle));
    // Preset to 0xFFFF so a zero read back proves the value was written. It is zero rather than
    // the attached 0x0234, so the descriptor left after the failed read is all zero.
    uint16_t release = 0xFFFF;
    int32_t size = sizeof release;
    EXPECT_EQ(0, TarvexGetDeviceInfo(handle, TARVEX_INFO_RELEASE, &release, &size));
    EXPECT_EQ(0, release);
}

TEST_F(OpenTest, CloseOfARestingCameraSendsNothingButTheClose) {
    int32_t camera = attach("UA");
    CameraHandle handle = open(camera);
    // A camera that was never started gets no stop sequence on close.
    EXPECT_EQ(0, close(handle));
    EXPECT_EQ(traffic(camera), (Lines{"close"}));
}

TEST_F(OpenTest, CloseOfAStreamingCameraStopsItFirst) {
    int32_t camera = attach("UA");
    CameraHandle handle = open(camera);
    ASSERT_EQ(0, TarvexStartSnap(handle));
    clearLog(camera);
    // The five lines before "close" are the same stop sequence that the open sends.
    EXPECT_EQ(0, close(handle));
    EXPECT_EQ(traffic(camera), (Lines{"to BC v=0 i=0 [00]", "code 320 (1)", "code 456", "code 344",
                                      "to D0 v=0 i=0 [00]", "close"}));
}

TEST_F(OpenTest, ClosedOrForeignHandlesAreRefused) {
    int32_t camera = attach("UA");
    CameraHandle handle = open(camera);
    ASSERT_EQ(0, close(handle));
    uint8_t buffer[64] = {};
    // The bad handles are the one just closed, null, a pointer to a stack buffer and an arbitrary
    // address. EndTarvex and TarvexStartSnap refuse every one of them.
    for (CameraHandle bad : {handle, static_cast<CameraHandle>(nullptr), static_cast<CameraHandle>(buffer),
                             reinterpret_cast<CameraHandle>(0x12345678)}) {
        EXPECT_EQ(ERR_INVALID_HANDLE, EndTarvex(bad));
        EXPECT_EQ(ERR_INVALID_HANDLE, TarvexStartSnap(bad));
    }
    // The only traffic is the genuine close, so none of the bad handles reached the driver.
    EXPECT_EQ(traffic(camera), (Lines{"close"}));
}

TEST_F(OpenTest, SameIndexOpenedTwiceGivesTwoIndependentHandles) {
    int32_t camera = attach("UA");
    CameraHandle first = open(camera);
    CameraHandle second = open(camera);
    EXPECT_NE(first, second);
    // Each open holds its own driver handle in the simulator.
    EXPECT_EQ(2, property(camera, TARVEX_SIM_PROP_OPEN_HANDLES));
}

}  // namespace
