// Frames through a grabber: in order, with their metadata, in the grabber's
// buffers or the caller's; every frame and latest only; frames lost by the
// camera and by the pool counted exactly, frame by frame and in total.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "grab_fixture.h"

namespace tarvex_test {
namespace {

using Lines = std::vector<std::string>;

const Lines StopSequence = {"to BC v=0 i=0 [00]", "code 320 (1)", "code 456", "code 344",
                            "to D0 v=0 i=0 [00]"};

class GrabFrames : public GrabTest {};

TEST_F(GrabFrames, EveryFrameComesInOrderWithItsMetadata) {
    openCamera();
    GrabberPtr grabber = makeGrabber(config());
    uint64_t before = tarvex_grab_clock_ns();
    ASSERT_EQ(0, tarvex_grab_start(grabber.get()));
    uint64_t previous = 0, previousTime = before;
    for (int i = 0; i < 20; ++i) {
        const tarvex_grab_frame* frame = next(grabber);
        ASSERT_NE(nullptr, frame);
        expectConsistent(frame, previous);
        EXPECT_EQ(previous + 1, frame->sequence);
        EXPECT_EQ(0, frame->status);
        EXPECT_EQ(nullptr, frame->user);
        EXPECT_EQ(GRAB_BYTES, frame->capacity);
        EXPECT_LT(frame->buffer_index, 4u);
        EXPECT_GE(frame->timestamp_ns, previousTime);
        EXPECT_LE(frame->timestamp_ns, tarvex_grab_clock_ns());
        previous = frame->sequence;
        previousTime = frame->timestamp_ns;
        ASSERT_EQ(0, tarvex_grab_release(grabber.get(), frame));
    }
    ASSERT_EQ(0, tarvex_grab_stop(grabber.get()));

    tarvex_grab_stats s = stats(grabber);
    EXPECT_EQ(0, s.running);
    EXPECT_EQ(TARVEX_GRAB_E_STOPPED, s.end_result);
    EXPECT_EQ(0u, s.lost_by_camera + s.lost_by_pool + s.failed);
    EXPECT_EQ(20u, s.delivered);
    EXPECT_EQ(s.last_sequence, s.delivered + s.ready);
    EXPECT_EQ(4u, s.buffers);
    // The window and the start, transfer after transfer, then the stop
    // sequence, with which the grab thread's last transfer may mingle (its
    // read then fails: the stream is off).
    Lines lines = trafficWithoutPolls(camera_);
    ASSERT_GE(lines.size(), startTraffic().size() + 2 * 20 + StopSequence.size());
    EXPECT_EQ(startTraffic(), Lines(lines.begin(), lines.begin() + 4));
    size_t stop =
        static_cast<size_t>(std::find(lines.begin(), lines.end(), StopSequence.front()) - lines.begin());
    ASSERT_LT(stop, lines.size());
    for (size_t i = 4; i < stop; ++i) EXPECT_EQ((i - 4) % 2 == 0 ? "code 456" : "code 350 n=81920", lines[i]);
    Lines stopLines;
    for (size_t i = stop; i < lines.size(); ++i) {
        if (lines[i] == "code 350 n=81920 !31") continue;
        if (lines[i] == "code 456" && stopLines.size() != 2)
            continue;  // the stop's own query is its third step
        stopLines.push_back(lines[i]);
    }
    EXPECT_EQ(StopSequence, stopLines) << ::testing::PrintToString(lines);
}

// The caller's memory is the pool: the driver writes into it, and the frame
// comes back with the caller's user pointer.
TEST_F(GrabFrames, TheCallersBuffersAreFilledInPlace) {
    openCamera();
    GrabberPtr grabber = makeGrabber(config(TARVEX_GRAB_EVERY_FRAME, 0));
    std::vector<std::vector<uint8_t>> memory(3, std::vector<uint8_t>(GRAB_BYTES + 100, 0xEE));
    int cookies[3] = {};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(i, tarvex_grab_add_buffer(grabber.get(), memory[i].data(),
                                            static_cast<uint32_t>(memory[i].size()), &cookies[i]));
    }
    ASSERT_EQ(0, tarvex_grab_start(grabber.get()));
    std::set<const void*> seen;
    uint64_t previous = 0;
    for (int i = 0; i < 9; ++i) {
        const tarvex_grab_frame* frame = next(grabber);
        ASSERT_NE(nullptr, frame);
        expectConsistent(frame, previous);
        previous = frame->sequence;
        uint32_t index = frame->buffer_index;
        ASSERT_LT(index, 3u);
        EXPECT_EQ(memory[index].data(), frame->data);
        EXPECT_EQ(&cookies[index], frame->user);
        EXPECT_EQ(GRAB_BYTES + 100, frame->capacity);
        EXPECT_EQ(0xEE, memory[index][GRAB_BYTES]) << "nothing beyond the frame is written";
        seen.insert(frame->data);
        ASSERT_EQ(0, tarvex_grab_release(grabber.get(), frame));
    }
    tarvex_grab_stop(grabber.get());
    EXPECT_FALSE(seen.empty());
}

// Every buffer held: the grab thread cannot fetch a frame, so the camera
// delivers no more until one comes back.
TEST_F(GrabFrames, WithEveryBufferHeldNothingMoreIsFetched) {
    openCamera();
    GrabberPtr grabber = makeGrabber(config(TARVEX_GRAB_EVERY_FRAME, 2));
    ASSERT_EQ(0, tarvex_grab_start(grabber.get()));
    const tarvex_grab_frame* first = next(grabber);
    const tarvex_grab_frame* second = next(grabber);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_EQ(2, property(camera_, TARVEX_SIM_PROP_FRAMES_DELIVERED));
    const tarvex_grab_frame* none = nullptr;
    EXPECT_EQ(TARVEX_GRAB_E_TIMEOUT, tarvex_grab_wait(grabber.get(), 0, &none));
    EXPECT_EQ(nullptr, none);
    while (stats(grabber).waiting_for_buffer == 0) std::this_thread::yield();
    tarvex_grab_stats s = stats(grabber);
    EXPECT_EQ(2u, s.held);
    EXPECT_EQ(0u, s.ready);
    EXPECT_EQ(2, property(camera_, TARVEX_SIM_PROP_FRAMES_DELIVERED));
    uint32_t firstBuffer = first->buffer_index;
    ASSERT_EQ(0, tarvex_grab_release(grabber.get(), first));
    EXPECT_EQ(TARVEX_GRAB_E_INVALID, tarvex_grab_release(grabber.get(), first))
        << "it was given back already";
    const tarvex_grab_frame* third = next(grabber);
    ASSERT_NE(nullptr, third);
    EXPECT_EQ(3u, third->sequence);
    EXPECT_EQ(firstBuffer, third->buffer_index);
    tarvex_grab_stop(grabber.get());
}

// A driver that reports frames lost (its positive transfer status): the
// sequence numbers jump by as many, and the frame carries them.
TEST_F(GrabFrames, FramesTheDriverReportsLostShowInTheSequence) {
    openCamera();
    injectFault(camera_, TARVEX_SIM_FAULT_STATUS, 456, 4, 1, 3);  // the grabber's fourth transfer
    // Eight buffers: the grab thread never waits for one in the first six frames.
    GrabberPtr grabber = makeGrabber(config(TARVEX_GRAB_EVERY_FRAME, 8));
    ASSERT_EQ(0, tarvex_grab_start(grabber.get()));
    uint64_t expected[] = {1, 2, 3, 7, 8, 9};
    for (uint64_t sequence : expected) {
        const tarvex_grab_frame* frame = next(grabber);
        ASSERT_NE(nullptr, frame);
        EXPECT_EQ(sequence, frame->sequence);
        EXPECT_EQ(sequence == 7 ? 3 : 0, frame->status);
        EXPECT_EQ(sequence == 7 ? 3u : 0u, frame->lost_by_camera);
        EXPECT_EQ(0u, frame->lost_by_pool);
        tarvex_grab_release(grabber.get(), frame);
    }
    tarvex_grab_stop(grabber.get());
    EXPECT_EQ(3u, stats(grabber).lost_by_camera);
}

// Latest only: the frame waiting is recycled by the next one; a viewer that
// looks late sees the newest frame, which carries every frame lost before it.
TEST_F(GrabFrames, LatestOnlyHandsOutTheNewestFrame) {
    openCamera();
    // The camera goes at the 8th read: seven frames are fetched, and nobody takes one.
    injectFault(camera_, TARVEX_SIM_FAULT_DETACH, 350, 8);
    GrabberPtr grabber = makeGrabber(config(TARVEX_GRAB_LATEST_ONLY, 3));
    ASSERT_EQ(0, tarvex_grab_start(grabber.get()));
    while (stats(grabber).running != 0) std::this_thread::yield();

    const tarvex_grab_frame* frame = next(grabber);
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(7u, frame->sequence);
    EXPECT_EQ(6u, frame->lost_by_pool);
    expectConsistent(frame, 0);
    tarvex_grab_stats s = stats(grabber);
    EXPECT_EQ(6u, s.lost_by_pool);
    EXPECT_EQ(1u, s.delivered);
    const tarvex_grab_frame* none = nullptr;
    EXPECT_EQ(TARVEX_GRAB_E_CAMERA_LOST, tarvex_grab_wait(grabber.get(), 0, &none));
    tarvex_grab_release(grabber.get(), frame);
}

// Latest only with a consumer that holds a frame and takes the next: the
// recycled frames in between are counted, and the consumer can always get a
// frame while it holds fewer than all buffers but one.
TEST_F(GrabFrames, LatestOnlyKeepsCountWhileTheConsumerHoldsFrames) {
    openCamera();
    GrabberPtr grabber = makeGrabber(config(TARVEX_GRAB_LATEST_ONLY, 3));
    ASSERT_EQ(0, tarvex_grab_start(grabber.get()));
    uint64_t previous = 0, lost = 0;
    const tarvex_grab_frame* held = nullptr;
    for (int i = 0; i < 30; ++i) {
        const tarvex_grab_frame* frame = next(grabber);
        ASSERT_NE(nullptr, frame);
        expectConsistent(frame, previous);
        EXPECT_EQ(0u, frame->lost_by_camera);
        previous = frame->sequence;
        lost += frame->lost_by_pool;
        if (held != nullptr) {
            ASSERT_EQ(0, tarvex_grab_release(grabber.get(), held));
        }
        held = frame;
    }
    tarvex_grab_release(grabber.get(), held);
    tarvex_grab_stop(grabber.get());
    // Frames fetched after the last one taken are recycled too; they are
    // counted, but no frame handed out carries them.
    tarvex_grab_stats s = stats(grabber);
    EXPECT_EQ(30u, s.delivered);
    EXPECT_LE(lost, s.lost_by_pool);
    EXPECT_EQ(s.last_sequence, s.delivered + s.lost_by_pool + s.ready);
}

// On a paced camera, a consumer that holds every buffer while the camera
// goes on: the frames the driver could not keep are lost by the pool, and
// the camera's stamped numbers show exactly that gap.
TEST_F(GrabFrames, FramesDroppedWhileEveryBufferIsHeldAreLostByThePool) {
    TARVEX_REQUIRE_VIRTUAL_CLOCK();
    openCamera("UA:paced=1");
    GrabberPtr grabber = makeGrabber(config(TARVEX_GRAB_EVERY_FRAME, 2));
    ASSERT_EQ(0, tarvex_grab_start(grabber.get()));
    const tarvex_grab_frame* first = next(grabber);
    const tarvex_grab_frame* second = next(grabber);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    ASSERT_EQ(2u, second->sequence);
    // Once the grab thread waits for a buffer, the consumer works for 300 ms.
    while (stats(grabber).waiting_for_buffer == 0) std::this_thread::yield();
    ASSERT_EQ(0, tarvex_sim_clock_advance_us(300000));
    tarvex_grab_release(grabber.get(), first);
    tarvex_grab_release(grabber.get(), second);

    const tarvex_grab_frame* third = next(grabber);
    ASSERT_NE(nullptr, third);
    expectConsistent(third, 2);
    EXPECT_EQ(0u, third->lost_by_camera);
    EXPECT_GT(third->lost_by_pool, 100u);  // a frame every 2.048 ms, the ring holds 4
    EXPECT_EQ(third->status, static_cast<int32_t>(third->lost_by_pool));
    EXPECT_EQ(static_cast<int64_t>(third->lost_by_pool), property(camera_, TARVEX_SIM_PROP_FRAMES_LOST));
    uint64_t lost = third->lost_by_pool;
    tarvex_grab_release(grabber.get(), third);
    tarvex_grab_stop(grabber.get());
    EXPECT_EQ(lost, stats(grabber).lost_by_pool);
}

// A paced camera read by a consumer that keeps up loses nothing: the camera's
// time moves only with its own calls, so nothing is lost however the threads
// are scheduled.
TEST_F(GrabFrames, AConsumerThatKeepsUpLosesNothing) {
    TARVEX_REQUIRE_VIRTUAL_CLOCK();
    openCamera("UA:paced=1");
    GrabberPtr grabber = makeGrabber(config(TARVEX_GRAB_EVERY_FRAME, 4));
    ASSERT_EQ(0, tarvex_grab_start(grabber.get()));
    for (uint64_t sequence = 1; sequence <= 50; ++sequence) {
        const tarvex_grab_frame* frame = next(grabber);
        ASSERT_NE(nullptr, frame);
        expectConsistent(frame, sequence - 1);
        tarvex_grab_release(grabber.get(), frame);
    }
    tarvex_grab_stop(grabber.get());
    EXPECT_EQ(0, property(camera_, TARVEX_SIM_PROP_FRAMES_LOST));
}

// A consumer slower than the paced camera, in both modes and on two
// consumer threads: whatever the threads' timing, every frame's stamped
// number is its sequence number, each frame's losses cover the gap before
// it, and the totals add up.
struct SlowCase {
    const char* name;
    int32_t mode;
    uint32_t buffers;
    int consumers;
};

class SlowConsumer : public GrabTest, public ::testing::WithParamInterface<SlowCase> {};

TEST_P(SlowConsumer, LossesAreCountedExactly) {
    TARVEX_REQUIRE_VIRTUAL_CLOCK();
    const SlowCase& c = GetParam();
    openCamera("UA:paced=1");
    GrabberPtr grabber = makeGrabber(config(c.mode, c.buffers));
    ASSERT_EQ(0, tarvex_grab_start(grabber.get()));
    std::mutex order;
    uint64_t previous = 0, lostSeen = 0, taken = 0;
    auto consume = [&] {
        for (int i = 0; i < 40; ++i) {
            const tarvex_grab_frame* frame = nullptr;
            {
                // Taking a frame and checking it against the one before go together.
                std::lock_guard guard(order);
                ASSERT_EQ(0, tarvex_grab_wait(grabber.get(), 10000, &frame));
                expectConsistent(frame, previous);
                previous = frame->sequence;
                lostSeen += frame->lost_by_camera + frame->lost_by_pool;
                ++taken;
            }
            // The consumer needs 3 ms of the camera's time (a frame takes 2.048 ms).
            tarvex_sim_clock_advance_us(3000);
            ASSERT_EQ(0, tarvex_grab_release(grabber.get(), frame));
        }
    };
    std::vector<std::thread> consumers;
    for (int i = 0; i < c.consumers; ++i) consumers.emplace_back(consume);
    for (std::thread& consumer : consumers) consumer.join();
    tarvex_grab_stop(grabber.get());

    tarvex_grab_stats s = stats(grabber);
    EXPECT_EQ(taken, s.delivered);
    EXPECT_GT(lostSeen, 0u);
    EXPECT_EQ(previous, taken + lostSeen);
    // Frames fetched but not taken, and their losses, are not in any frame yet.
    EXPECT_EQ(s.last_sequence, s.delivered + s.ready + s.lost_by_camera + s.lost_by_pool);
}

INSTANTIATE_TEST_SUITE_P(Modes, SlowConsumer,
                         ::testing::Values(SlowCase{"EveryFrame", TARVEX_GRAB_EVERY_FRAME, 4, 1},
                                           SlowCase{"EveryFrameTwoConsumers", TARVEX_GRAB_EVERY_FRAME, 4, 2},
                                           SlowCase{"LatestOnly", TARVEX_GRAB_LATEST_ONLY, 3, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex_test
