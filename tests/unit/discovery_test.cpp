// Choosing the naming scheme, counting cameras and opening the n-th one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/camera_detection.h"
#include "discovery/interface_devices.h"
#include "platform/linux/test_switches.h"
#include "platform/win32.h"
#include "support/row_names.h"
#include "support/sim_fixture.h"
#include "tarvex_device.h"

namespace tarvex {
namespace {

using tarvex_test::rowName;
using tarvex_test::SimCameraTest;

class DiscoveryTest : public SimCameraTest {
protected:
    // Restores a present setup library and the current version, then runs detectCameras again, so
    // deviceCount and useLegacyNaming hold default values before the base teardown and the next
    // test.
    void TearDown() override {
        tarvex_system_set_setupapi(TARVEX_SETUPAPI_PRESENT);
        tarvex_system_set_version(CURRENT_NT);
        detectCameras();
        SimCameraTest::TearDown();
    }
    // The version word the teardown restores; it is also one of the naming rows.
    static constexpr uint32_t CURRENT_NT = 0x23F00206;
};

struct VersionCase {
    uint32_t version;
    int32_t legacy;
    const char* system;
};

class NamingScheme : public DiscoveryTest, public ::testing::WithParamInterface<VersionCase> {};

// detectCameras must run after the version is set, because useLegacyNaming is read from its
// result; only the NT 4.0 row expects 1.
TEST_P(NamingScheme, IsChosenFromTheSystemVersion) {
    tarvex_system_set_version(GetParam().version);
    detectCameras();
    EXPECT_EQ(GetParam().legacy, useLegacyNaming) << GetParam().system;
}

// Each row is named from its version in hex, for example version_0x05650004.
INSTANTIATE_TEST_SUITE_P(Systems, NamingScheme,
                         ::testing::Values(VersionCase{0x05650004, 1, "Windows NT 4.0"},
                                           VersionCase{0xC3B60004, 0, "Windows 95 family, major version 4"},
                                           VersionCase{0x08930005, 0, "Windows 2000"},
                                           VersionCase{0x1DB10106, 0, "Windows 7"},
                                           VersionCase{0x23F00206, 0, "current NT"}),
                         [](const auto& info) { return rowName("version_0x%08X", info.param.version); });

// Checks both the legacy and the current version, and both the deviceCount that detectCameras sets
// and the count that TarvexGetDeviceNumber returns.
TEST_F(DiscoveryTest, NoCameraCountsZeroInBothSchemes) {
    for (uint32_t version : {0x05650004u, CURRENT_NT}) {
        tarvex_system_set_version(version);
        detectCameras();
        EXPECT_EQ(0, deviceCount);
        EXPECT_EQ(0, TarvexGetDeviceNumber());
    }
}

// Cameras 1 and 3 with no 2: the legacy count stops at the gap and gives 1. Opening number 3 then
// fails with ERR_NO_DEVICE, and camera 3 sees no traffic at all.
TEST_F(DiscoveryTest, LegacyCountStopsAtTheFirstMissingNumber) {
    attach("UA:number=1");
    int32_t third = attach("UA:number=3");
    tarvex_system_set_version(0x05650004);
    detectCameras();
    EXPECT_EQ(1, deviceCount);
    CameraHandle handle = nullptr;
    EXPECT_EQ(ERR_NO_DEVICE, BeginTarvex(3, &handle));
    EXPECT_TRUE(traffic(third).empty());
}

// Under the legacy version the second numbered camera is opened with an empty suffix: its log
// shows "open " and then close.
TEST_F(DiscoveryTest, LegacyOpenUsesTheNumberedName) {
    attach("UA:number=1");
    int32_t second = attach("UA:number=2");
    tarvex_system_set_version(0x05650004);
    detectCameras();
    ASSERT_EQ(2, deviceCount);
    clearLog(second);
    HANDLE device = openCameraDevice(2);
    ASSERT_NE(INVALID_HANDLE_VALUE, device);
    CloseHandle(device);
    EXPECT_EQ(traffic(second), (std::vector<std::string>{"open ", "close"}));
}

// No version is set here, so the current scheme applies. Asking for device 2 opens the second
// attached camera with the suffix \0, which is also left at the end of devicePath; the first
// camera sees nothing.
TEST_F(DiscoveryTest, InterfaceOpenTakesMemberNMinusOneWithSuffixZero) {
    int32_t first = attach("UA");
    int32_t second = attach("S4");
    ASSERT_EQ(2, deviceCount);
    clearLog(first);
    clearLog(second);
    HANDLE device = openCameraDevice(2);
    ASSERT_NE(INVALID_HANDLE_VALUE, device);
    CloseHandle(device);
    EXPECT_TRUE(traffic(first).empty());
    EXPECT_EQ(traffic(second), (std::vector<std::string>{"open \\0", "close"}));
    EXPECT_EQ('0', devicePath[std::string(devicePath).size() - 1]);
    EXPECT_EQ('\\', devicePath[std::string(devicePath).size() - 2]);
}

TEST_F(DiscoveryTest, MissingSetupLibraryCountsZeroAndOpensNothingSilently) {
    attach("UA");
    // For each broken setup library state, opening camera 1 fails and nothing is printed; the
    // count is not checked in the NO_DETAIL state.
    for (int state : {TARVEX_SETUPAPI_MISSING, TARVEX_SETUPAPI_NO_ENUM, TARVEX_SETUPAPI_NO_DETAIL}) {
        tarvex_system_set_setupapi(state);
        testing::internal::CaptureStdout();
        if (state != TARVEX_SETUPAPI_NO_DETAIL) {
            EXPECT_EQ(0, TarvexGetDeviceNumber()) << state;
        }
        EXPECT_EQ(INVALID_HANDLE_VALUE, openCameraDevice(1)) << state;
        EXPECT_EQ("", testing::internal::GetCapturedStdout()) << state;
    }
}

// The count of 1 is taken while the camera is attached. After the detach the open fails with
// ERR_INVALID_HANDLE, clears the handle and prints nothing.
TEST_F(DiscoveryTest, CameraRemovedBetweenCountAndOpenFailsWithoutMessage) {
    int32_t camera = attach("UA");
    ASSERT_EQ(1, deviceCount);
    tarvex_sim_detach(camera);
    testing::internal::CaptureStdout();
    CameraHandle handle = nullptr;
    EXPECT_EQ(ERR_INVALID_HANDLE, BeginTarvex(1, &handle));
    EXPECT_EQ(nullptr, handle);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

// A driver of our own whose device can refuse its opens.
struct RefusingDriver {
    // Refuses with access denied while refuse is set and succeeds otherwise, which lets one driver
    // serve both the refusing test and the one where opens succeed.
    static uint32_t open(void* driver, const char*, void**) {
        return static_cast<RefusingDriver*>(driver)->refuse ? TARVEX_DEVICE_ERROR_ACCESS_DENIED : 0;
    }
    // Succeeds at once and reports zero bytes returned.
    static uint32_t control(void*, void*, uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t* bytes) {
        *bytes = 0;
        return 0;
    }
    bool refuse = true;
};

// Only open and control are given; the other two entries are null.
const tarvex_device_ops REFUSING_OPS = {RefusingDriver::open, nullptr, RefusingDriver::control, nullptr};

// Registers a device of this interface class at the given path. The path string and the driver
// must outlive the device, so each test removes the device before they go out of scope.
uint32_t createInterfaceDevice(RefusingDriver& driver, const std::string& path) {
    tarvex_device_desc desc{};
    desc.interface_class = "{2217C0A0-97CF-11DE-A807-444553540000}";
    desc.device_path = path.c_str();
    desc.ops = &REFUSING_OPS;
    desc.driver = &driver;
    uint32_t id = 0;
    EXPECT_EQ(0u, tarvex_device_create(&desc, &id));
    return id;
}

// A refused interface open prints exactly one line: FAILED to open, then the path with the \0
// suffix, then a newline.
TEST_F(DiscoveryTest, FailedInterfaceOpenWritesOneLine) {
    RefusingDriver driver;
    uint32_t id = createInterfaceDevice(driver, "\\\\?\\root#test#0000#{2217c0a0}");
    // Called for its enumeration, so the newly created device can be found by the open below.
    TarvexGetDeviceNumber();
    testing::internal::CaptureStdout();
    EXPECT_EQ(INVALID_HANDLE_VALUE, openCameraDevice(1));
    EXPECT_EQ("FAILED to open \\\\?\\root#test#0000#{2217c0a0}\\0\n", testing::internal::GetCapturedStdout());
    tarvex_device_remove(id);
}

// The 4-character prefix plus 249 letters gives 253 characters; adding the 2-character suffix and
// a terminator gives 256. The second path is one letter longer, so it needs 257, and opening it
// must fail even though its driver accepts.
TEST_F(DiscoveryTest, PathThatDoesNotFitTheBufferIsNotOpened) {
    RefusingDriver driver;
    driver.refuse = false;
    uint32_t fits = createInterfaceDevice(driver, "\\\\?\\" + std::string(256 - 4 - 3, 'a'));
    uint32_t tooLong = createInterfaceDevice(driver, "\\\\?\\" + std::string(256 - 4 - 2, 'b'));
    ASSERT_EQ(2, TarvexGetDeviceNumber());
    HANDLE device = openCameraDevice(1);
    EXPECT_NE(INVALID_HANDLE_VALUE, device);
    CloseHandle(device);
    EXPECT_EQ(INVALID_HANDLE_VALUE, openCameraDevice(2));
    tarvex_device_remove(fits);
    tarvex_device_remove(tooLong);
}

}  // namespace
}  // namespace tarvex
