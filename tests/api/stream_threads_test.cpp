// Many starts, stops and transfers on one camera from two threads at once:
// every sequence reaches the camera whole, and nothing races (these run under
// ThreadSanitizer too, and under Wine against the simulated kernel driver).
// Which sequences keep apart is shown one call at a time in
// stream_lock_threads_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/sim_fixture.h"

namespace {

using tarvex_test::SimCameraTest;
using Lines = std::vector<std::string>;

constexpr int ROUNDS = 200;

const Lines StartSequence = {"to D0 v=0 i=0 [00]", "code 340 (1310720)", "to BC v=1 i=0 [01]"};
const Lines StopSequence = {"to BC v=0 i=0 [00]", "code 320 (1)", "code 456", "code 344",
                            "to D0 v=0 i=0 [00]"};

// Where two threads meet before each round. (std::barrier of the Windows
// cross-build's runtime now and then left both threads waiting for good.)
class Meeting {
public:
    explicit Meeting(int parties) : parties_(parties) {}

    void arriveAndWait() {
        std::unique_lock<std::mutex> lock(mutex_);
        uint64_t round = round_;
        if (++arrived_ == parties_) {
            arrived_ = 0;
            ++round_;
            met_.notify_all();
            return;
        }
        met_.wait(lock, [&] { return round_ != round; });
    }

private:
    std::mutex mutex_;
    std::condition_variable met_;
    int parties_;
    int arrived_ = 0;
    uint64_t round_ = 0;
};

class StreamThreadsTest : public SimCameraTest {
protected:
    void SetUp() override {
        SimCameraTest::SetUp();
        camera_ = attach("UA");
        handle_ = open(camera_);
    }

    // Runs `first` and `second` ROUNDS times, each on its own thread; the two
    // threads meet before every round so that their calls start together.
    template <typename First, typename Second>
    void runTogether(First first, Second second) {
        Meeting meeting(2);
        std::thread a([&] {
            for (int i = 0; i < ROUNDS; ++i) {
                meeting.arriveAndWait();
                EXPECT_EQ(0, first(handle_));
            }
        });
        std::thread b([&] {
            for (int i = 0; i < ROUNDS; ++i) {
                meeting.arriveAndWait();
                EXPECT_EQ(0, second(handle_));
            }
        });
        a.join();
        b.join();
    }

    // The traffic is whole sequences, one after the other.
    static void expectWholeSequences(const Lines& lines, const Lines& sequence) {
        ASSERT_EQ(2 * ROUNDS * sequence.size(), lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(sequence[i % sequence.size()], lines[i]) << "call " << i;
        }
    }

    static size_t countOf(const Lines& lines, const std::string& line) {
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }

    int32_t camera_ = 0;
    CameraHandle handle_ = nullptr;
};

TEST_F(StreamThreadsTest, StartsFromTwoThreadsComeAsWholeSequences) {
    runTogether(TarvexStartSnap, TarvexStartSnap);
    expectWholeSequences(traffic(camera_), StartSequence);
}

TEST_F(StreamThreadsTest, StopsFromTwoThreadsComeAsWholeSequences) {
    runTogether(TarvexStopSnap, TarvexAbortSnap);
    expectWholeSequences(traffic(camera_), StopSequence);
}

// A start and a stop are not kept apart: both run to the end with every one
// of their steps sent, whatever order the camera sees them in.
TEST_F(StreamThreadsTest, AStartAndAStopMayRunAtOnce) {
    runTogether(TarvexStartSnap, TarvexStopSnap);
    Lines lines = traffic(camera_);
    EXPECT_EQ(ROUNDS * (StartSequence.size() + StopSequence.size()), lines.size());
    EXPECT_EQ(size_t{ROUNDS}, countOf(lines, "code 340 (1310720)"));
    EXPECT_EQ(size_t{ROUNDS}, countOf(lines, "to BC v=1 i=0 [01]"));
    EXPECT_EQ(size_t{ROUNDS}, countOf(lines, "to BC v=0 i=0 [00]"));
    EXPECT_EQ(size_t{ROUNDS}, countOf(lines, "code 344"));
    EXPECT_EQ(size_t{2 * ROUNDS}, countOf(lines, "to D0 v=0 i=0 [00]"));
}

// Transfers take no lock and may run while a start is in progress, also
// when the driver holds each frame read until its frame is ready (a paced
// camera; small frames keep it quick).
TEST_F(StreamThreadsTest, TransfersRunBesideStarts) {
    ASSERT_EQ(0, tarvex_sim_set(camera_, TARVEX_SIM_PROP_PACED, 1));
    ASSERT_EQ(0, TarvexSetOutputWindow(handle_, 0, 0, 320, 256));
    ASSERT_EQ(0, TarvexStartSnap(handle_));
    std::vector<uint8_t> frame(320 * 256);
    std::thread starter([&] {
        for (int i = 0; i < ROUNDS; ++i) EXPECT_EQ(0, TarvexStartSnap(handle_));
    });
    for (int i = 0; i < ROUNDS; ++i) {
        uint32_t count = 0;
        // A positive status counts the frames the driver's ring dropped
        // while the starts kept the camera busy: a frame all the same.
        EXPECT_LE(0, TarvexTransfer(handle_, frame.data(), &count));
        EXPECT_EQ(frame.size(), count);
    }
    starter.join();
    EXPECT_EQ(ROUNDS, property(camera_, TARVEX_SIM_PROP_FRAMES_DELIVERED));
}

}  // namespace
