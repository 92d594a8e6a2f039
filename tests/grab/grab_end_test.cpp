// How a stream ends, and what does not end it: an unplugged camera and a
// driver that keeps failing end it once with "camera lost"; single failed
// transfers are counted and the stream goes on; a stop from another thread
// ends it also while a transfer waits in the driver; a callback gets every
// frame and then the terminal result, once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "grab_fixture.h"

namespace tarvex_test {
namespace {

using Lines = std::vector<std::string>;

const Lines StopSequence = {"to BC v=0 i=0 [00]", "code 320 (1)", "code 456", "code 344",
                            "to D0 v=0 i=0 [00]"};

class GrabEnd : public GrabTest {
protected:
    // The traffic after the grabber's start.
    Lines trafficAfterStart() {
        Lines lines = trafficWithoutPolls(camera_);
        EXPECT_GE(lines.size(), startTraffic().size());
        EXPECT_EQ(startTraffic(), Lines(lines.begin(), lines.begin() + 4));
        return Lines(lines.begin() + 4, lines.end());
    }

    // A camera whose reads wait: snapshot mode, no trigger, a frame time-out
    // of a minute, on the real clock.
    void openCameraWithHeldReads() {
        openCamera();
        ASSERT_EQ(0, TarvexSetSnapMode(handle_, 1));
        ASSERT_EQ(0, tarvex_sim_set(camera_, TARVEX_SIM_PROP_FRAME_TIMEOUT_MS, 60000));
        ASSERT_EQ(0, tarvex_sim_clock_virtual(0, 0, 0));
        clearLog(camera_);
    }

    // Waits until the grab thread has asked for its first transfer status.
    void waitForTheFirstTransfer() {
        for (int i = 0; i < 10000; ++i) {
            Lines lines = trafficWithoutPolls(camera_);
            if (lines.size() > 4 && lines[4] == "code 456") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Give the read time to reach the driver and wait there.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
};

TEST_F(GrabEnd, AnUnpluggedCameraEndsTheStreamOnce) {
    openCamera();
    injectFault(camera_, TARVEX_SIM_FAULT_DETACH, 350, 6, 1);
    GrabberPtr grabber = makeGrabber(config());
    ASSERT_EQ(0, tarvex_grab_start(grabber.get()));
    uint64_t previous = 0;
    for (int i = 0; i < 5; ++i) {
        const tarvex_grab_frame* frame = next(grabber);
        ASSERT_NE(nullptr, frame);
        expectConsistent(frame, previous);
        previous = frame->sequence;
        tarvex_grab_release(grabber.get(), frame);
    }
    for (int i = 0; i < 3; ++i) {
        const tarvex_grab_frame* frame = nullptr;
        EXPECT_EQ(TARVEX_GRAB_E_CAMERA_LOST, tarvex_grab_wait(grabber.get(), 10000, &frame));
        EXPECT_EQ(nullptr, frame);
    }
    tarvex_grab_stats s = stats(grabber);
    EXPECT_EQ(0, s.running);
    EXPECT_EQ(TARVEX_GRAB_E_CAMERA_LOST, s.end_result);
    EXPECT_EQ(TARVEX_ERR_DRIVER_CALL, s.end_cause);
    EXPECT_EQ(1u, s.failed);
    EXPECT_EQ(TARVEX_ERR_DRIVER_CALL, s.failures[0].result);
    EXPECT_EQ(1u, s.failures[0].count);
    EXPECT_EQ(0u, s.failures[1].count);
    EXPECT_EQ(0, tarvex_grab_stop(grabber.get())) << "nothing left to stop";
    EXPECT_EQ(TARVEX_GRAB_E_CAMERA_LOST, stats(grabber).end_result);
    // The unplugged camera answers nothing more: the last call it saw is the read.
    Lines lines = trafficAfterStart();
    ASSERT_EQ(12u, lines.size());
    EXPECT_EQ("code 350 n=81920 !1167", lines.back());
}

// A driver that answers but fails every read: after the given number of
// failures in a row the camera counts as lost, and the grab thread brings
// the stream to rest.
TEST_F(GrabEnd, ADriverThatKeepsFailingIsGivenUp) {
    openCamera();
    injectFault(camera_, TARVEX_SIM_FAULT_FAIL, 350, 1, 0);
    tarvex_grab_config c = config();
    c.failures_to_give_up = 5;
    GrabberPtr grabber = makeGrabber(c);
    ASSERT_EQ(0, tarvex_grab_start(grabber.get()));
    const tarvex_grab_frame* frame = nullptr;
    EXPECT_EQ(TARVEX_GRAB_E_CAMERA_LOST, tarvex_grab_wait(grabber.get(), 10000, &frame));
    tarvex_grab_stats s = stats(grabber);
    EXPECT_EQ(5u, s.failed);
    EXPECT_EQ(5u, s.failed_in_a_row);
    EXPECT_EQ(5u, s.failures[0].count);
    EXPECT_EQ(TARVEX_ERR_DRIVER_CALL, s.end_cause);
    Lines expected;
    for (int i = 0; i < 5; ++i)
        expected.insert(expected.end(), {"code 456", "code 350 n=81920 !31", "code 452"});
    expected.insert(expected.end(), StopSequence.begin(), StopSequence.end());
    EXPECT_EQ(expected, trafficAfterStart());
    EXPECT_EQ(0, property(camera_, TARVEX_SIM_PROP_STREAMING));
}

// Failed transfers in between good ones are counted by result, each with a
// look at the driver's last error; the stream goes on and no frame is lost.
TEST_F(GrabEnd, SingleFailuresAreCountedAndTheStreamGoesOn) {
    openCamera();
    injectFault(camera_, TARVEX_SIM_FAULT_FAIL, 350, 2, 2);                 // transfers 2 and 3
    injectFault(camera_, TARVEX_SIM_FAULT_STATUS, 456, 6, 1, -1073741806);  // transfer 6: babble
    injectFault(camera_, TARVEX_SIM_FAULT_FAIL, 456, 8, 1);                 // transfer 8: no status
    GrabberPtr grabber = makeGrabber(config(TARVEX_GRAB_EVERY_FRAME, 8));
    ASSERT_EQ(0, tarvex_grab_start(grabber.get()));
    for (uint64_t sequence = 1; sequence <= 10; ++sequence) {
        const tarvex_grab_frame* frame = next(grabber);
        ASSERT_NE(nullptr, frame);
        expectConsistent(frame, sequence - 1);
        tarvex_grab_release(grabber.get(), frame);
    }
    tarvex_grab_stats s = stats(grabber);
    EXPECT_EQ(1, s.running);
    EXPECT_EQ(4u, s.failed);
    EXPECT_EQ(0u, s.failed_in_a_row);
    EXPECT_EQ(0, s.end_cause);
    EXPECT_EQ(TARVEX_ERR_DRIVER_CALL, s.failures[0].result);
    EXPECT_EQ(2u, s.failures[0].count);
    EXPECT_EQ(-1073741806, s.failures[1].result);
    EXPECT_EQ(1u, s.failures[1].count);
    EXPECT_EQ(TARVEX_ERR_STATUS_QUERY, s.failures[2].result);
    EXPECT_EQ(1u, s.failures[2].count);
    ASSERT_EQ(0, tarvex_grab_stop(grabber.get()));
    Lines lines = trafficAfterStart();
    Lines expected = {"code 456",
                      "code 350 n=81920",
                      "code 456",
                      "code 350 n=81920 !31",
                      "code 452",
                      "code 456",
                      "code 350 n=81920 !31",
                      "code 452",
                      "code 456",
                      "code 350 n=81920",
                      "code 456",
                      "code 350 n=81920",
                      "code 456",
                      "code 452",
                      "code 456",
                      "code 350 n=81920",
                      "code 456 !31",
                      "code 452",
                      "code 456",
                      "code 350 n=81920"};
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(expected, Lines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(expected.size())));
}

// The stop comes while the grab thread's read waits in the driver (for a
// trigger that never comes) and a consumer waits for a frame: the read fails
// once the stream is off, the failure is not counted, and the consumer
// learns that the stream was stopped.
TEST_F(GrabEnd, AStopFromAnotherThreadEndsAReadInFlight) {
    openCameraWithHeldReads();
    GrabberPtr grabber = makeGrabber(config());
    ASSERT_EQ(0, tarvex_grab_start(grabber.get()));
    std::atomic<int32_t> consumerResult{1};
    std::thread consumer([&] {
        const tarvex_grab_frame* frame = nullptr;
        consumerResult = tarvex_grab_wait(grabber.get(), -1, &frame);
    });
    waitForTheFirstTransfer();
    EXPECT_EQ(0, tarvex_grab_stop(grabber.get()));
    consumer.join();
    EXPECT_EQ(TARVEX_GRAB_E_STOPPED, consumerResult.load());
    tarvex_grab_stats s = stats(grabber);
    EXPECT_EQ(TARVEX_GRAB_E_STOPPED, s.end_result);
    EXPECT_EQ(1u, s.transfers);
    EXPECT_EQ(0u, s.failed);
    // The read ends once the stop has switched acquisition off; the stop
    // sequence goes on beside it.
    Lines lines = trafficAfterStart();
    auto read = std::find(lines.begin(), lines.end(), "code 350 n=81920 !31");
    ASSERT_NE(lines.end(), read);
    EXPECT_GT(read - lines.begin(),
              std::find(lines.begin(), lines.end(), StopSequence.front()) - lines.begin());
    lines.erase(read);
    Lines expected = {"code 456"};
    expected.insert(expected.end(), StopSequence.begin(), StopSequence.end());
    EXPECT_EQ(expected, lines);
}

// tarvex_grab_interrupt wakes a waiting consumer without ending the stream;
// a trigger fired from another thread while the grab thread's read waits
// then brings the frame.
TEST_F(GrabEnd, AnInterruptWakesTheConsumerAndTheStreamGoesOn) {
    openCameraWithHeldReads();
    GrabberPtr grabber = makeGrabber(config());
    ASSERT_EQ(0, tarvex_grab_start(grabber.get()));
    std::atomic<bool> interrupted{false};
    std::thread consumer([&] {
        const tarvex_grab_frame* frame = nullptr;
        EXPECT_EQ(TARVEX_GRAB_E_INTERRUPTED, tarvex_grab_wait(grabber.get(), 10000, &frame));
        interrupted = true;
    });
    // An interrupt reaches only a consumer that waits already: repeat it until one did.
    while (!interrupted) {
        EXPECT_EQ(0, tarvex_grab_interrupt(grabber.get()));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    consumer.join();
    EXPECT_EQ(1, stats(grabber).running);
    waitForTheFirstTransfer();
    ASSERT_EQ(0, TarvexTriggerShot(handle_));
    const tarvex_grab_frame* frame = next(grabber);
    ASSERT_NE(nullptr, frame);
    expectConsistent(frame, 0);
    tarvex_grab_release(grabber.get(), frame);
    EXPECT_EQ(0, tarvex_grab_stop(grabber.get()));
}

// Settings change on the camera while the grab thread transfers: the core
// keeps them apart from the transfers (ThreadSanitizer watches), every call
// succeeds and the frames stay whole.
TEST_F(GrabEnd, SettingsChangeWhileGrabbing) {
    openCamera();
    GrabberPtr grabber = makeGrabber(config());
    ASSERT_EQ(0, tarvex_grab_start(grabber.get()));
    std::atomic<bool> done{false};
    std::thread settings([&] {
        for (int32_t i = 0; i < 100; ++i) {
            EXPECT_EQ(0, TarvexAECControl(handle_, 1, 100 + i));
            EXPECT_EQ(0, TarvexAGCControl(handle_, 16 + static_cast<uint32_t>(i % 4), i % 64));
            EXPECT_EQ(0, TarvexSetDelay(handle_, i, i));
            EXPECT_EQ(0, TarvexEnableVideoMirror(handle_, 0, i % 2));
        }
        done = true;
    });
    uint64_t previous = 0;
    while (!done) {
        const tarvex_grab_frame* frame = next(grabber);
        ASSERT_NE(nullptr, frame);
        expectConsistent(frame, previous);
        previous = frame->sequence;
        tarvex_grab_release(grabber.get(), frame);
    }
    settings.join();
    EXPECT_EQ(0, tarvex_grab_stop(grabber.get()));
    EXPECT_EQ(0u, stats(grabber).failed);
    EXPECT_EQ(199, sensorRegister(camera_, 0x09));
}

// A grabber starts again after a stop: counts and sequence numbers begin
// anew, as do the camera's frame numbers.
TEST_F(GrabEnd, AStoppedGrabberStartsAgain) {
    openCamera();
    GrabberPtr grabber = makeGrabber(config());
    for (int run = 0; run < 3; ++run) {
        ASSERT_EQ(0, tarvex_grab_start(grabber.get())) << "run " << run;
        for (uint64_t sequence = 1; sequence <= 5; ++sequence) {
            const tarvex_grab_frame* frame = next(grabber);
            ASSERT_NE(nullptr, frame);
            expectConsistent(frame, sequence - 1);
            tarvex_grab_release(grabber.get(), frame);
        }
        EXPECT_EQ(5u, stats(grabber).delivered);
        EXPECT_EQ(0, tarvex_grab_stop(grabber.get()));
    }
}

// ---- Callbacks ----

struct CallbackLog {
    std::mutex lock;
    std::condition_variable ended;
    std::vector<uint64_t> sequences;
    std::vector<int32_t> terminals;
    tarvex_grabber* grabber = nullptr;
    size_t stopAfter = 0;  // 0: never from the callback
    bool numbersMatch = true;
};

void recordFrame(void* context, const tarvex_grab_frame* frame, int32_t result) {
    auto* log = static_cast<CallbackLog*>(context);
    if (frame == nullptr) {
        std::lock_guard guard(log->lock);
        log->terminals.push_back(result);
        log->ended.notify_all();
        return;
    }
    uint32_t number = 0;
    bool readable = tarvex::sim::readFrameCounter(static_cast<const uint8_t*>(frame->data), frame->width,
                                                  frame->height, number);
    size_t count;
    {
        std::lock_guard guard(log->lock);
        log->sequences.push_back(frame->sequence);
        log->numbersMatch = log->numbersMatch && readable && number == frame->sequence && result == 0;
        count = log->sequences.size();
    }
    tarvex_grab_release(log->grabber, frame);
    if (count == log->stopAfter) {
        EXPECT_EQ(0, tarvex_grab_stop(log->grabber));
    }
}

class GrabCallback : public GrabTest {
protected:
    GrabberPtr makeCallbackGrabber(CallbackLog& log) {
        tarvex_grab_config c = config();
        c.callback = recordFrame;
        c.callback_context = &log;
        GrabberPtr grabber = makeGrabber(c);
        log.grabber = grabber.get();
        return grabber;
    }

    static void waitForTheEnd(CallbackLog& log) {
        std::unique_lock guard(log.lock);
        log.ended.wait_for(guard, std::chrono::seconds(10), [&] { return !log.terminals.empty(); });
    }

    static void expectInOrderFromOne(const CallbackLog& log) {
        for (size_t i = 0; i < log.sequences.size(); ++i) EXPECT_EQ(i + 1, log.sequences[i]);
        EXPECT_TRUE(log.numbersMatch);
    }
};

TEST_F(GrabCallback, AStopFromTheCallbackEndsTheStreamAfterTheFramesFetched) {
    openCamera();
    CallbackLog log;
    log.stopAfter = 5;
    GrabberPtr grabber = makeCallbackGrabber(log);
    ASSERT_EQ(0, tarvex_grab_start(grabber.get()));
    const tarvex_grab_frame* frame = nullptr;
    EXPECT_EQ(TARVEX_GRAB_E_STATE, tarvex_grab_wait(grabber.get(), 0, &frame)) << "frames go to the callback";
    waitForTheEnd(log);
    grabber.reset();  // joins the delivery thread
    ASSERT_EQ((std::vector<int32_t>{TARVEX_GRAB_E_STOPPED}), log.terminals);
    // The frames fetched before the stop still came, then the end, once.
    EXPECT_GE(log.sequences.size(), 5u);
    EXPECT_LE(log.sequences.size(), 5u + 4u);
    expectInOrderFromOne(log);
}

TEST_F(GrabCallback, AStopFromOutsideReturnsAfterTheLastCallback) {
    openCamera();
    CallbackLog log;
    GrabberPtr grabber = makeCallbackGrabber(log);
    ASSERT_EQ(0, tarvex_grab_start(grabber.get()));
    for (bool enough = false; !enough; std::this_thread::yield()) {
        std::lock_guard guard(log.lock);
        enough = log.sequences.size() >= 10;
    }
    EXPECT_EQ(0, tarvex_grab_stop(grabber.get()));
    std::lock_guard guard(log.lock);
    EXPECT_EQ((std::vector<int32_t>{TARVEX_GRAB_E_STOPPED}), log.terminals);
    expectInOrderFromOne(log);
    EXPECT_EQ(log.sequences.size(), stats(grabber).delivered);
}

TEST_F(GrabCallback, ALostCameraIsTheLastCallback) {
    openCamera();
    injectFault(camera_, TARVEX_SIM_FAULT_DETACH, 350, 4);
    CallbackLog log;
    GrabberPtr grabber = makeCallbackGrabber(log);
    ASSERT_EQ(0, tarvex_grab_start(grabber.get()));
    waitForTheEnd(log);
    grabber.reset();
    EXPECT_EQ((std::vector<int32_t>{TARVEX_GRAB_E_CAMERA_LOST}), log.terminals);
    EXPECT_EQ((std::vector<uint64_t>{1, 2, 3}), log.sequences);
    EXPECT_TRUE(log.numbersMatch);
}

}  // namespace
}  // namespace tarvex_test
