// Fixture for the grab library's tests: a simulated camera opened through the
// camera library, a grabber on it (destroyed at the end of the test), and
// what the tests check in every frame: the number the camera stamped in it
// is the frame's sequence number, and the frame's losses cover the gap to
// the frame handed out before it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../../sim/core/scene.h"
#include "support/sim_fixture.h"
#include "tarvex_grab.h"

namespace tarvex_test {

// A small window, so that frames are quick to move and still carry the counter.
inline constexpr uint32_t GRAB_WIDTH = 320;
inline constexpr uint32_t GRAB_HEIGHT = 256;
inline constexpr uint32_t GRAB_BYTES = GRAB_WIDTH * GRAB_HEIGHT;

struct GrabberDeleter {
    void operator()(tarvex_grabber* grabber) const { tarvex_grab_destroy(grabber); }
};
using GrabberPtr = std::unique_ptr<tarvex_grabber, GrabberDeleter>;

class GrabTest : public SimCameraTest {
protected:
    // A camera from `description`, opened, its traffic cleared.
    void openCamera(const char* description = "UA") {
        camera_ = attach(description);
        handle_ = open(camera_);
    }

    static tarvex_grab_config config(int32_t mode = TARVEX_GRAB_EVERY_FRAME, uint32_t buffers = 4) {
        tarvex_grab_config c;
        tarvex_grab_config_init(&c);
        c.mode = mode;
        c.width = GRAB_WIDTH;
        c.height = GRAB_HEIGHT;
        c.buffer_count = buffers;
        return c;
    }

    GrabberPtr makeGrabber(const tarvex_grab_config& c) {
        tarvex_grabber* made = nullptr;
        EXPECT_EQ(0, tarvex_grab_create(handle_, &c, &made));
        return GrabberPtr(made);
    }

    static tarvex_grab_stats stats(const GrabberPtr& grabber) {
        tarvex_grab_stats s{};
        EXPECT_EQ(0, tarvex_grab_get_stats(grabber.get(), &s, sizeof s));
        return s;
    }

    // Takes the next frame, waiting at most 10 s (never reached when all is well).
    static const tarvex_grab_frame* next(const GrabberPtr& grabber) {
        const tarvex_grab_frame* frame = nullptr;
        int32_t result = tarvex_grab_wait(grabber.get(), 10000, &frame);
        EXPECT_EQ(0, result) << tarvex_grab_result_name(result);
        return frame;
    }

    static uint32_t stampedNumber(const tarvex_grab_frame* frame) {
        uint32_t number = 0;
        EXPECT_TRUE(tarvex::sim::readFrameCounter(static_cast<const uint8_t*>(frame->data), frame->width,
                                                  frame->height, number));
        return number;
    }

    // The checks every frame passes; `previous` is the sequence number of
    // the frame handed out before it (0 before the first).
    static void expectConsistent(const tarvex_grab_frame* frame, uint64_t previous) {
        ASSERT_NE(nullptr, frame);
        EXPECT_EQ(GRAB_BYTES, frame->bytes);
        EXPECT_EQ(GRAB_WIDTH, frame->width);
        EXPECT_EQ(GRAB_HEIGHT, frame->height);
        EXPECT_EQ(frame->sequence, stampedNumber(frame)) << "the camera's frame number";
        EXPECT_EQ(frame->sequence, previous + 1 + frame->lost_by_camera + frame->lost_by_pool);
        EXPECT_EQ(static_cast<int32_t>(frame->status), frame->status);
    }

    // The traffic lines of the grabber's start: the window (sensor registers
    // 0x01-0x04) and the start sequence.
    static std::vector<std::string> startTraffic() {
        return {"to B0 v=9 i=0 [01 00 0C 00 14 00 FF 01 3F]", "to D0 v=0 i=0 [00]", "code 340 (81920)",
                "to BC v=1 i=0 [01]"};
    }

    int32_t camera_ = 0;
    CameraHandle handle_ = nullptr;
};

}  // namespace tarvex_test
