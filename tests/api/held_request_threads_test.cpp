// Calls whose request the driver holds (pends) for a while - a frame still
// on its way, a snapshot frame waiting for its trigger, a call held by a
// fault - alone and beside calls on other threads. Each call returns when its
// own request has completed, with its own result. These run on the real
// clock: a held call must really be held while the other thread works.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/sim_fixture.h"

namespace {

using tarvex_test::SimCameraTest;
using Lines = std::vector<std::string>;

constexpr uint32_t FRAME_BYTES = 1280 * 1024;
constexpr int32_t CODE_READ_FRAME = 350;

class HeldRequestThreadTest : public SimCameraTest {
protected:
    void SetUp() override {
        SimCameraTest::SetUp();
        ASSERT_EQ(0, tarvex_sim_clock_virtual(0, 0, 0));
        camera_ = attach("UA");
        handle_ = open(camera_);
        frame_.assign(FRAME_BYTES, 0xEE);
    }

    // Waits until the driver holds `count` calls of the camera.
    bool waitUntilHeld(int64_t count) {
        int64_t held = -1;
        for (int i = 0; i < 10000 && held != count; ++i) {
            if (i != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (tarvex_sim_get(camera_, TARVEX_SIM_PROP_CALLS_WAITING, &held) != 0) return false;
        }
        return held == count;
    }

    // The camera's record of the last frame read, or null.
    static const tarvex_sim_call* lastFrameRead(const std::vector<tarvex_sim_call>& log) {
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
            if (it->code == CODE_READ_FRAME) return &*it;
        }
        return nullptr;
    }

    // A transfer on a thread of its own. When it returns, it looks at the
    // camera's log at once: its frame read must already be there, completed.
    class Transfer {
    public:
        explicit Transfer(HeldRequestThreadTest& test) : test_(test) {
            thread_ = std::thread([this] {
                result_ = TarvexTransfer(test_.handle_, test_.frame_.data(), &count_);
                logAtReturn_ = calls(test_.camera_);
            });
        }
        ~Transfer() {
            if (thread_.joinable()) thread_.join();
        }
        void join() { thread_.join(); }
        int32_t result() const { return result_; }
        uint32_t count() const { return count_; }
        const std::vector<tarvex_sim_call>& logAtReturn() const { return logAtReturn_; }

    private:
        HeldRequestThreadTest& test_;
        std::thread thread_;
        int32_t result_ = 1;
        uint32_t count_ = 0;
        std::vector<tarvex_sim_call> logAtReturn_;
    };

    int32_t camera_ = 0;
    CameraHandle handle_ = nullptr;
    std::vector<uint8_t> frame_;
};

// The driver holds the frame read 150 ms: the transfer returns after the
// read completed, with the whole frame, as the driver wrote it.
TEST_F(HeldRequestThreadTest, AHeldFrameReadReturnsTheFrameAtItsCompletion) {
    ASSERT_EQ(0, TarvexStartSnap(handle_));
    hold(camera_, CODE_READ_FRAME, 150);
    clearLog(camera_);
    int64_t before = tarvex_sim_clock_ms();
    uint32_t count = 0;
    EXPECT_EQ(0, TarvexTransfer(handle_, frame_.data(), &count));
    EXPECT_GE(tarvex_sim_clock_ms() - before, 150);
    EXPECT_EQ(FRAME_BYTES, count);
    EXPECT_EQ((Lines{"code 456", "code 350 n=1310720"}), traffic(camera_));
    std::vector<tarvex_sim_call> log = calls(camera_);
    const tarvex_sim_call* read = lastFrameRead(log);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(FRAME_BYTES, read->bytes_returned);
    EXPECT_EQ(0, std::memcmp(read->data, frame_.data(), sizeof read->data));
    EXPECT_NE(0xEE, frame_.back());
    EXPECT_EQ(1, property(camera_, TARVEX_SIM_PROP_FRAMES_DELIVERED));
    EXPECT_EQ(0, property(camera_, TARVEX_SIM_PROP_CALLS_WAITING));
}

// While one thread's frame read is held, another thread makes 50 quick calls
// on the same handle: each returns its own answer (a different last-error
// word each time), all of them before the held read completes, and the
// transfer still gets its frame once the read is let go.
TEST_F(HeldRequestThreadTest, FiftyQuickCallsBesideAHeldReadGetTheirOwnResults) {
    constexpr int CALLS = 50;
    ASSERT_EQ(0, TarvexStartSnap(handle_));
    hold(camera_, CODE_READ_FRAME, 20000);  // until the faults are cleared below
    clearLog(camera_);
    Transfer transfer(*this);
    ASSERT_TRUE(waitUntilHeld(1));
    for (int i = 0; i < CALLS; ++i) {
        ASSERT_EQ(0, tarvex_sim_set(camera_, TARVEX_SIM_PROP_LAST_ERROR, 1000 + i));
        int32_t lastError = 0;
        EXPECT_EQ(0, TarvexGetLastError(handle_, &lastError));
        EXPECT_EQ(1000 + i, lastError);
    }
    EXPECT_EQ(1, property(camera_, TARVEX_SIM_PROP_CALLS_WAITING));
    ASSERT_EQ(0, tarvex_sim_clear_faults(camera_));
    transfer.join();

    EXPECT_EQ(0, transfer.result());
    EXPECT_EQ(FRAME_BYTES, transfer.count());
    const tarvex_sim_call* readAtReturn = lastFrameRead(transfer.logAtReturn());
    ASSERT_NE(nullptr, readAtReturn) << "the transfer returned before its read completed";
    EXPECT_EQ(0, std::memcmp(readAtReturn->data, frame_.data(), sizeof readAtReturn->data));

    std::vector<tarvex_sim_call> log = calls(camera_);
    const tarvex_sim_call* read = lastFrameRead(log);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(0u, read->error);
    int answered = 0;
    for (const tarvex_sim_call& call : log) {
        if (call.code != 452) continue;
        int32_t word = 0;
        std::memcpy(&word, call.data, sizeof word);
        EXPECT_EQ(1000 + answered, word);
        EXPECT_LT(call.sequence, read->sequence) << "call " << answered << " completed after the read";
        ++answered;
    }
    EXPECT_EQ(CALLS, answered);
}

// A snapshot read waits for a trigger (or gives up). Whatever another thread
// does to the camera meanwhile ends the wait at once, and the transfer
// returns when its read has completed: with the frame after a trigger, with
// a failure after a stop or an unplug.
struct EndCase {
    const char* name;
    std::function<void(CameraHandle, int32_t)> act;
    Lines actTraffic;      // the act's calls, whole, in order
    const char* deciding;  // the act's call after which the read completes
    int32_t result;        // what the transfer returns
    uint32_t readError;    // how its frame read ended
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldSnapshotReadThreadTest : public HeldRequestThreadTest,
                                   public ::testing::WithParamInterface<EndCase> {};

TEST_P(HeldSnapshotReadThreadTest, EndsAtItsCompletionWhenAnotherThreadActs) {
    const EndCase& c = GetParam();
    // Long enough that only the act can end the wait.
    ASSERT_EQ(0, tarvex_sim_set(camera_, TARVEX_SIM_PROP_FRAME_TIMEOUT_MS, 20000));
    ASSERT_EQ(0, TarvexSetSnapMode(handle_, 1));
    ASSERT_EQ(0, TarvexStartSnap(handle_));
    clearLog(camera_);
    Transfer transfer(*this);
    ASSERT_TRUE(waitUntilHeld(1));
    c.act(handle_, camera_);
    transfer.join();

    EXPECT_EQ(c.result, transfer.result());
    const tarvex_sim_call* readAtReturn = lastFrameRead(transfer.logAtReturn());
    ASSERT_NE(nullptr, readAtReturn) << "the transfer returned before its read completed";
    EXPECT_EQ(c.readError, readAtReturn->error);
    if (c.readError == 0) {
        EXPECT_EQ(FRAME_BYTES, transfer.count());
    }

    // The transfer's status query, then the act, with the read completing
    // after the act's deciding call.
    Lines lines = trafficWithoutPolls(camera_);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("code 456", lines.front());
    lines.erase(lines.begin());
    std::string readLine = "code 350 n=1310720";
    if (c.readError != 0) readLine += " !" + std::to_string(c.readError);
    auto read = std::find(lines.begin(), lines.end(), readLine);
    ASSERT_NE(lines.end(), read) << readLine;
    EXPECT_LT(std::find(lines.begin(), lines.end(), std::string(c.deciding)), read);
    lines.erase(read);
    EXPECT_EQ(c.actTraffic, lines);
    EXPECT_EQ(0, property(camera_, TARVEX_SIM_PROP_CALLS_WAITING));
}

void unplugAtTheNextLastErrorQuery(CameraHandle handle, int32_t camera) {
    tarvex_sim_fault unplug = tarvex_test::faultOn(TARVEX_SIM_FAULT_DETACH, 452, TARVEX_SIM_ANY, 1, 1);
    ASSERT_EQ(0, tarvex_sim_add_fault(camera, &unplug));
    int32_t lastError = 0;
    EXPECT_EQ(ERR_STATUS_QUERY, TarvexGetLastError(handle, &lastError));
}

INSTANTIATE_TEST_SUITE_P(
    Acts, HeldSnapshotReadThreadTest,
    ::testing::Values(
        EndCase{"Trigger", [](CameraHandle handle, int32_t) { EXPECT_EQ(0, TarvexTriggerShot(handle)); },
                Lines{"to B0 v=3 i=0 [0B 00 01]"}, "to B0 v=3 i=0 [0B 00 01]", 0, 0},
        EndCase{"Stop", [](CameraHandle handle, int32_t) { EXPECT_EQ(0, TarvexStopSnap(handle)); },
                Lines{"to BC v=0 i=0 [00]", "code 320 (1)", "code 456", "code 344", "to D0 v=0 i=0 [00]"},
                "to BC v=0 i=0 [00]", ERR_DRIVER_CALL, 31},
        EndCase{"Unplug", unplugAtTheNextLastErrorQuery, Lines{"code 452 !1167"}, "code 452 !1167",
                ERR_DRIVER_CALL, 1167}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a trigger a snapshot read gives up after the camera's frame
// time-out (500 ms by default), and the transfer fails.
TEST_F(HeldRequestThreadTest, ASnapshotReadWithoutTriggerGivesUpAfterItsTimeOut) {
    ASSERT_EQ(0, TarvexSetSnapMode(handle_, 1));
    ASSERT_EQ(0, TarvexStartSnap(handle_));
    clearLog(camera_);
    int64_t before = tarvex_sim_clock_ms();
    uint32_t count = 0;
    EXPECT_EQ(ERR_DRIVER_CALL, TarvexTransfer(handle_, frame_.data(), &count));
    EXPECT_GE(tarvex_sim_clock_ms() - before, 500);
    EXPECT_EQ((Lines{"code 456", "code 350 n=1310720 !121"}), traffic(camera_));
    EXPECT_EQ(0xEE, frame_.front());
}

}  // namespace
