// Requests the simulated driver holds, seen through a raw overlapped driver
// handle: a held request that is cancelled, whose handle is closed, whose
// thread ends, or that is still held when the driver unloads, completes as
// cancelled (error 995) - none is lost, and the camera logs it so.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "tarvex_sim.h"

namespace {

constexpr DWORD CODE_LAST_ERROR = 452;
constexpr DWORD STATUS_CANCELLED_CODE = 0xC0000120;  // what the caller's OVERLAPPED holds
constexpr uint32_t HOLD_MS = 20000;                  // far longer than any test waits

// One device-control call in flight, with an event of its own.
struct Request {
    OVERLAPPED overlapped{};
    int32_t word = 0;
    DWORD bytes = 0;

    Request() { overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr); }
    ~Request() { CloseHandle(overlapped.hEvent); }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // Waits for the completion; the status the system stored in the OVERLAPPED.
    DWORD completion() {
        if (WaitForSingleObject(overlapped.hEvent, 10000) != WAIT_OBJECT_0) return WAIT_TIMEOUT;
        return static_cast<DWORD>(overlapped.Internal);
    }
};

class HeldRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        tarvex_sim_detach_all();
        camera_ = tarvex_sim_attach("UA");
        ASSERT_GT(camera_, 0) << "is the simulated driver running?";
        int64_t number = 0;
        ASSERT_EQ(0, tarvex_sim_get(camera_, TARVEX_SIM_PROP_NUMBER, &number));
        name_ = "\\\\.\\KQ-TarvexNT" + std::to_string(number);
        device_ = openDevice();
        ASSERT_NE(INVALID_HANDLE_VALUE, device_);
        // Every last-error query is held.
        tarvex_sim_fault fault{};
        fault.kind = TARVEX_SIM_FAULT_HOLD;
        fault.code = static_cast<int32_t>(CODE_LAST_ERROR);
        fault.request = TARVEX_SIM_ANY;
        fault.nth = 1;
        fault.count = 0;
        fault.hold_ms = HOLD_MS;
        ASSERT_EQ(0, tarvex_sim_add_fault(camera_, &fault));
        tarvex_sim_log_clear(camera_);
    }

    void TearDown() override {
        if (device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
        tarvex_sim_detach_all();
    }

    HANDLE openDevice() const {
        return CreateFileA(name_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    }

    // Sends the last-error query, which the driver holds.
    static void send(HANDLE device, Request& request) {
        BOOL done = DeviceIoControl(device, CODE_LAST_ERROR, nullptr, 0, &request.word, sizeof request.word,
                                    &request.bytes, &request.overlapped);
        ASSERT_FALSE(done);
        ASSERT_EQ(static_cast<DWORD>(ERROR_IO_PENDING), GetLastError());
    }

    // Waits until the driver holds `count` calls of the camera.
    bool waitUntilHeld(int64_t count) {
        int64_t held = -1;
        for (int i = 0; i < 10000 && held != count; ++i) {
            if (i != 0) Sleep(1);
            if (tarvex_sim_get(camera_, TARVEX_SIM_PROP_CALLS_WAITING, &held) != 0) return false;
        }
        return held == count;
    }

    // The camera's log: how each call ended ("code 452 !995", "close").
    std::string logText() {
        std::string text;
        tarvex_sim_call calls[16];
        int32_t count = tarvex_sim_log_read(camera_, 0, calls, 16);
        for (int32_t i = 0; i < count; ++i) {
            char line[64];
            if (calls[i].code == 1) {
                std::snprintf(line, sizeof line, "close; ");
            } else {
                std::snprintf(line, sizeof line, "code %u !%u; ", calls[i].code, calls[i].error);
            }
            text += line;
        }
        return text;
    }

    int32_t camera_ = 0;
    std::string name_;
    HANDLE device_ = INVALID_HANDLE_VALUE;
};

TEST_F(HeldRequestTest, ACancelledRequestCompletesAsCancelled) {
    Request request;
    send(device_, request);
    ASSERT_TRUE(waitUntilHeld(1));
    EXPECT_TRUE(CancelIoEx(device_, &request.overlapped));
    EXPECT_FALSE(GetOverlappedResult(device_, &request.overlapped, &request.bytes, TRUE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_OPERATION_ABORTED), GetLastError());
    EXPECT_EQ("code 452 !995; ", logText());
    EXPECT_TRUE(waitUntilHeld(0));
}

// Only the closed handle's requests: one held on another handle stays held.
TEST_F(HeldRequestTest, ClosingAHandleCompletesItsHeldRequests) {
    HANDLE other = openDevice();
    ASSERT_NE(INVALID_HANDLE_VALUE, other);
    Request first;
    Request second;
    Request onOther;
    send(device_, first);
    send(device_, second);
    send(other, onOther);
    ASSERT_TRUE(waitUntilHeld(3));
    tarvex_sim_log_clear(camera_);
    CloseHandle(device_);
    device_ = INVALID_HANDLE_VALUE;
    EXPECT_EQ(STATUS_CANCELLED_CODE, first.completion());
    EXPECT_EQ(STATUS_CANCELLED_CODE, second.completion());
    EXPECT_TRUE(waitUntilHeld(1));
    // The system may deliver the close a little after the cancellations.
    for (int i = 0; i < 2000 && logText().find("close") == std::string::npos; ++i) Sleep(1);
    EXPECT_EQ("code 452 !995; code 452 !995; close; ", logText());
    CloseHandle(other);
    EXPECT_EQ(STATUS_CANCELLED_CODE, onOther.completion());
    EXPECT_TRUE(waitUntilHeld(0));
}

// Wine signals the event of a request whose thread has ended, but does not
// always fill in its status block (no thread is left to write it): the
// driver's log tells how it ended.
TEST_F(HeldRequestTest, ARequestWhoseThreadEndsCompletesAsCancelled) {
    Request request;
    std::thread([&] { send(device_, request); }).join();
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(request.overlapped.hEvent, 10000));
    EXPECT_EQ("code 452 !995; ", logText());
    EXPECT_TRUE(waitUntilHeld(0));
}

// The driver unloads with a request held: it completes as cancelled. The
// driver is started again afterwards. Run on its own (it restarts the
// driver every other program needs): --gtest_also_run_disabled_tests.
TEST_F(HeldRequestTest, DISABLED_UnloadingTheDriverCompletesHeldRequests) {
    Request request;
    send(device_, request);
    ASSERT_TRUE(waitUntilHeld(1));
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(nullptr, manager);
    SC_HANDLE service =
        OpenServiceA(manager, "tarvexsim", SERVICE_STOP | SERVICE_START | SERVICE_QUERY_STATUS);
    ASSERT_NE(nullptr, service);
    SERVICE_STATUS status{};
    EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(STATUS_CANCELLED_CODE, request.completion());
    CloseHandle(device_);
    device_ = INVALID_HANDLE_VALUE;
    for (int i = 0; i < 5000; ++i) {
        if (QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED) break;
        Sleep(1);
    }
    EXPECT_TRUE(StartServiceA(service, 0, nullptr));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

}  // namespace
