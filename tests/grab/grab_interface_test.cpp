// The grab library's interface: refused arguments and states change nothing
// and send nothing to the camera; a failed start leaves the camera at rest;
// one grabber streams from a camera at a time; names and defaults.
#include <cstddef>
#include <cstring>

#include "grab_fixture.h"

namespace tarvex_test {
namespace {

using Lines = std::vector<std::string>;

class GrabInterface : public GrabTest {};

struct BadConfig {
    const char* name;
    void (*spoil)(tarvex_grab_config&);
};

class RefusedConfigs : public GrabInterface, public ::testing::WithParamInterface<BadConfig> {};

TEST_P(RefusedConfigs, MakeNoGrabber) {
    openCamera();
    tarvex_grab_config c = config();
    GetParam().spoil(c);
    // The out-pointer starts non-null, so the check below proves that a refused create writes
    // nullptr into it rather than leaving the caller's value in place.
    tarvex_grabber* grabber = reinterpret_cast<tarvex_grabber*>(&c);
    EXPECT_EQ(TARVEX_GRAB_E_INVALID, tarvex_grab_create(handle_, &c, &grabber));
    EXPECT_EQ(nullptr, grabber);
}

// Each case spoils one field of an otherwise valid config. The size cases require the size field
// to cover the whole struct, so even one byte short is refused. The last case asks for 65536 ×
// 65536 = 2^32 bytes, more than 2^31 − 1. The name generator turns each case's name into the
// test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Grab, RefusedConfigs,
    ::testing::Values(BadConfig{"NoSize", [](tarvex_grab_config& c) { c.size = 0; }},
                      BadConfig{"ShortSize", [](tarvex_grab_config& c) { c.size = sizeof c - 1; }},
                      BadConfig{"UnknownMode", [](tarvex_grab_config& c) { c.mode = 2; }},
                      BadConfig{"NoWidth", [](tarvex_grab_config& c) { c.width = 0; }},
                      BadConfig{"NoHeight", [](tarvex_grab_config& c) { c.height = 0; }},
                      BadConfig{"FrameBeyond31Bits",
                                [](tarvex_grab_config& c) { c.width = c.height = 65536; }}),
    [](const auto& info) { return std::string(info.param.name); });

// Every entry point refuses a null grabber or a null out-pointer with TARVEX_GRAB_E_INVALID.
// Destroy and config_init on null just return. The grabber made here is never started, so the
// camera's traffic must stay empty.
TEST_F(GrabInterface, NullPointersAreRefused) {
    openCamera();
    tarvex_grab_config c = config();
    tarvex_grabber* made = nullptr;
    EXPECT_EQ(TARVEX_GRAB_E_INVALID, tarvex_grab_create(handle_, nullptr, &made));
    EXPECT_EQ(TARVEX_GRAB_E_INVALID, tarvex_grab_create(handle_, &c, nullptr));
    GrabberPtr grabber = makeGrabber(c);
    const tarvex_grab_frame* frame = nullptr;
    tarvex_grab_stats s{};
    uint8_t buffer[16];
    // Each call has exactly one bad argument. Here it is the grabber, since the buffer is real; on
    // the next line it is the buffer, since the size is a full frame.
    EXPECT_EQ(TARVEX_GRAB_E_INVALID, tarvex_grab_add_buffer(nullptr, buffer, sizeof buffer, nullptr));
    EXPECT_EQ(TARVEX_GRAB_E_INVALID, tarvex_grab_add_buffer(grabber.get(), nullptr, GRAB_BYTES, nullptr));
    EXPECT_EQ(TARVEX_GRAB_E_INVALID, tarvex_grab_start(nullptr));
    EXPECT_EQ(TARVEX_GRAB_E_INVALID, tarvex_grab_stop(nullptr));
    EXPECT_EQ(TARVEX_GRAB_E_INVALID, tarvex_grab_wait(nullptr, 0, &frame));
    EXPECT_EQ(TARVEX_GRAB_E_INVALID, tarvex_grab_wait(grabber.get(), 0, nullptr));
    EXPECT_EQ(TARVEX_GRAB_E_INVALID, tarvex_grab_release(grabber.get(), nullptr));
    EXPECT_EQ(TARVEX_GRAB_E_INVALID, tarvex_grab_interrupt(nullptr));
    EXPECT_EQ(TARVEX_GRAB_E_INVALID, tarvex_grab_get_stats(nullptr, &s, sizeof s));
    EXPECT_EQ(TARVEX_GRAB_E_INVALID, tarvex_grab_get_stats(grabber.get(), nullptr, sizeof s));
    tarvex_grab_destroy(nullptr);
    tarvex_grab_config_init(nullptr);
    EXPECT_TRUE(traffic(camera_).empty());
}

// With a buffer count of 0 the grabber owns no memory of its own. Refusing a buffer one byte short
// of 81920 leaves it with no buffers, so start reports a state error instead of touching the
// camera.
TEST_F(GrabInterface, ABufferSmallerThanAFrameIsRefused) {
    openCamera();
    GrabberPtr grabber = makeGrabber(config(TARVEX_GRAB_EVERY_FRAME, 0));
    std::vector<uint8_t> small(GRAB_BYTES - 1);
    EXPECT_EQ(TARVEX_GRAB_E_INVALID,
              tarvex_grab_add_buffer(grabber.get(), small.data(), GRAB_BYTES - 1, nullptr));
    EXPECT_EQ(0u, stats(grabber).buffers);
    // Without a buffer there is nothing to start with.
    EXPECT_EQ(TARVEX_GRAB_E_STATE, tarvex_grab_start(grabber.get()));
    EXPECT_TRUE(traffic(camera_).empty());
}

// Waiting before any start is a state error. Stopping a grabber that never ran succeeds and leaves
// end_result at 0, unlike the TARVEX_GRAB_E_STOPPED a real stop records.
TEST_F(GrabInterface, WaitingOnAGrabberNeverStartedIsRefused) {
    openCamera();
    GrabberPtr grabber = makeGrabber(config());
    const tarvex_grab_frame* frame = nullptr;
    EXPECT_EQ(TARVEX_GRAB_E_STATE, tarvex_grab_wait(grabber.get(), 0, &frame));
    EXPECT_EQ(0, tarvex_grab_stop(grabber.get())) << "nothing to stop";
    tarvex_grab_stats s = stats(grabber);
    EXPECT_EQ(0, s.running);
    EXPECT_EQ(0, s.end_result);
    EXPECT_TRUE(traffic(camera_).empty());
}

// Release accepts only a frame this grabber handed out and still counts as held. A zeroed frame,
// another grabber's frame, and a second release are all refused.
TEST_F(GrabInterface, AFrameNotHeldCannotBeReleased) {
    openCamera();
    GrabberPtr grabber = makeGrabber(config());
    tarvex_grab_frame stranger{};
    EXPECT_EQ(TARVEX_GRAB_E_INVALID, tarvex_grab_release(grabber.get(), &stranger));
    ASSERT_EQ(0, tarvex_grab_start(grabber.get()));
    const tarvex_grab_frame* frame = next(grabber);
    // A second grabber can be created on a camera that is already streaming; only its start is
    // limited.
    GrabberPtr other = makeGrabber(config());
    EXPECT_EQ(TARVEX_GRAB_E_INVALID, tarvex_grab_release(other.get(), frame)) << "another grabber's frame";
    EXPECT_EQ(0, tarvex_grab_release(grabber.get(), frame));
    EXPECT_EQ(TARVEX_GRAB_E_INVALID, tarvex_grab_release(grabber.get(), frame));
    tarvex_grab_stop(grabber.get());
}

// One grab thread per camera: a second grabber waits for the first to stop.
TEST_F(GrabInterface, OneGrabberStreamsFromACameraAtATime) {
    openCamera();
    GrabberPtr first = makeGrabber(config());
    GrabberPtr second = makeGrabber(config());
    ASSERT_EQ(0, tarvex_grab_start(first.get()));
    EXPECT_EQ(TARVEX_GRAB_E_STATE, tarvex_grab_start(first.get())) << "already streaming";
    EXPECT_EQ(TARVEX_GRAB_E_STATE, tarvex_grab_start(second.get()));
    ASSERT_EQ(0, tarvex_grab_stop(first.get()));
    // Once the first grabber stops, the second can start, and its first frame is numbered 1:
    // sequence numbers count from each grabber's own start.
    ASSERT_EQ(0, tarvex_grab_start(second.get()));
    const tarvex_grab_frame* frame = next(second);
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(1u, frame->sequence);
    tarvex_grab_release(second.get(), frame);
    tarvex_grab_stop(second.get());
}

TEST_F(GrabInterface, AStartOnAClosedHandleSendsNothing) {
    openCamera();
    CameraHandle closed = handle_;
    tarvex_grab_config c = config();
    tarvex_grabber* made = nullptr;
    // Clearing the log after the close means the empty-traffic check below covers only the
    // grabber's start.
    ASSERT_EQ(0, close(handle_));
    clearLog(camera_);
    // Create does not reject the closed handle; the error surfaces only when start talks to the
    // camera.
    ASSERT_EQ(0, tarvex_grab_create(closed, &c, &made));
    GrabberPtr grabber(made);
    EXPECT_EQ(TARVEX_ERR_INVALID_HANDLE, tarvex_grab_start(grabber.get()));
    EXPECT_TRUE(traffic(camera_).empty());
    EXPECT_EQ(0, stats(grabber).running);
}

// A start whose stream start fails: the camera is brought to rest, nothing
// streams, and a later start works.
TEST_F(GrabInterface, AFailedStartLeavesTheCameraAtRest) {
    openCamera();
    // The failure hits code 340, the third line of the start traffic. That line gains the failure
    // mark the log adds, and the usual stop sequence follows, bringing the camera to rest.
    fail(camera_, 340);
    GrabberPtr grabber = makeGrabber(config());
    EXPECT_EQ(TARVEX_ERR_DRIVER_CALL, tarvex_grab_start(grabber.get()));
    Lines expected = startTraffic();
    expected[2] += " !31";
    expected.insert(expected.end(),
                    {"to BC v=0 i=0 [00]", "code 320 (1)", "code 456", "code 344", "to D0 v=0 i=0 [00]"});
    EXPECT_EQ(expected, trafficWithoutPolls(camera_));
    EXPECT_EQ(0, stats(grabber).running);
    const tarvex_grab_frame* frame = nullptr;
    EXPECT_EQ(TARVEX_GRAB_E_STATE, tarvex_grab_wait(grabber.get(), 0, &frame));
    // This start must succeed and its first frame must be consistent with a previous sequence of
    // 0. The failed start therefore left no frames or numbering behind.
    ASSERT_EQ(0, tarvex_grab_start(grabber.get()));
    frame = next(grabber);
    ASSERT_NE(nullptr, frame);
    expectConsistent(frame, 0);
    tarvex_grab_release(grabber.get(), frame);
    tarvex_grab_stop(grabber.get());
}

TEST_F(GrabInterface, StatisticsCopyOnlyTheBytesAskedFor) {
    openCamera();
    GrabberPtr grabber = makeGrabber(config(TARVEX_GRAB_EVERY_FRAME, 3));
    tarvex_grab_stats s;
    // Filling with 0xEE makes any field the call did not write show as 0xEEEEEEEE.
    std::memset(&s, 0xEE, sizeof s);
    // Only the bytes before buffers are copied. Transfers reads 0 because nothing has started,
    // while buffers keeps the fill until the full-size call.
    ASSERT_EQ(0, tarvex_grab_get_stats(grabber.get(), &s, offsetof(tarvex_grab_stats, buffers)));
    EXPECT_EQ(0u, s.transfers);
    EXPECT_EQ(0xEEEEEEEEu, s.buffers);
    ASSERT_EQ(0, tarvex_grab_get_stats(grabber.get(), &s, sizeof s));
    EXPECT_EQ(3u, s.buffers);
}

TEST(GrabDefaults, ConfigInitGivesTheDocumentedDefaults) {
    tarvex_grab_config c;
    // Filling with 0xEE first means every default checked below must have been written by
    // config_init.
    std::memset(&c, 0xEE, sizeof c);
    tarvex_grab_config_init(&c);
    EXPECT_EQ(sizeof c, c.size);
    EXPECT_EQ(TARVEX_GRAB_EVERY_FRAME, c.mode);
    EXPECT_EQ(0, c.x);
    EXPECT_EQ(0, c.y);
    EXPECT_EQ(1280u, c.width);
    EXPECT_EQ(1024u, c.height);
    EXPECT_EQ(4u, c.buffer_count);
    EXPECT_EQ(50u, c.failures_to_give_up);
    EXPECT_EQ(nullptr, c.callback);
    EXPECT_EQ(nullptr, c.callback_context);
}

// Each result code has a fixed name, and the driver-call error's name has no library prefix. Codes
// the library does not know, such as 5 or the large negative value, give nullptr.
TEST(GrabDefaults, ResultsHaveNames) {
    struct Named {
        int32_t result;
        const char* name;
    };
    for (Named n : {Named{0, "OK"}, Named{TARVEX_GRAB_E_TIMEOUT, "TARVEX_GRAB_E_TIMEOUT"},
                    Named{TARVEX_GRAB_E_STOPPED, "TARVEX_GRAB_E_STOPPED"},
                    Named{TARVEX_GRAB_E_CAMERA_LOST, "TARVEX_GRAB_E_CAMERA_LOST"},
                    Named{TARVEX_GRAB_E_INTERRUPTED, "TARVEX_GRAB_E_INTERRUPTED"},
                    Named{TARVEX_GRAB_E_INVALID, "TARVEX_GRAB_E_INVALID"},
                    Named{TARVEX_GRAB_E_STATE, "TARVEX_GRAB_E_STATE"},
                    Named{TARVEX_GRAB_E_NO_MEMORY, "TARVEX_GRAB_E_NO_MEMORY"},
                    Named{TARVEX_ERR_DRIVER_CALL, "ERR_DRIVER_CALL"}}) {
        EXPECT_STREQ(n.name, tarvex_grab_result_name(n.result));
    }
    EXPECT_EQ(nullptr, tarvex_grab_result_name(5));
    EXPECT_EQ(nullptr, tarvex_grab_result_name(-1073741807));
}

}  // namespace
}  // namespace tarvex_test
