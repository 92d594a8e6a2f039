// The C++ interface (tarvex.hpp), compiled as C++17: a camera that opens and
// closes with its object, settings that reach the sensor, errors carrying the
// function, the result and its name, and frames through a range that gives
// each back when the loop body ends.
#include <thread>

#include "grab_fixture.h"
#include "tarvex.hpp"

namespace tarvex_test {
namespace {

class CppInterface : public GrabTest {
protected:
    void SetUp() override {
        GrabTest::SetUp();
        camera_ = attach("UA");
        clearLog(camera_);
    }
};

// While the object lives it holds exactly one open handle on the simulated camera. Moving it hands
// that handle over without opening another and leaves the source with a null handle. Leaving the
// scope closes the handle, so the count falls to 0.
TEST_F(CppInterface, TheCameraIsOpenWhileItsObjectLives) {
    {
        tarvex::Camera camera(1);
        EXPECT_NE(nullptr, camera.handle());
        EXPECT_EQ(1, property(camera_, TARVEX_SIM_PROP_OPEN_HANDLES));
        EXPECT_EQ("UA", camera.identification());
        EXPECT_EQ("TVX1280M-000", camera.model());
        EXPECT_EQ(0x0100, camera.release());
        tarvex::Camera moved(std::move(camera));
        EXPECT_EQ(nullptr, camera.handle());
        EXPECT_EQ(1, property(camera_, TARVEX_SIM_PROP_OPEN_HANDLES));
    }
    EXPECT_EQ(0, property(camera_, TARVEX_SIM_PROP_OPEN_HANDLES));
}

TEST_F(CppInterface, AFailedCallThrowsItsFunctionAndResult) {
    try {
        // No camera answers to index 7, so the constructor throws. The error carries the core
        // function, BeginTarvex, and its result, ERR_NO_DEVICE. what() joins them as "function:
        // name (value)".
        tarvex::Camera camera(7);
        FAIL() << "camera 7 opened";
    } catch (const tarvex::Error& error) {
        EXPECT_STREQ("BeginTarvex", error.function());
        EXPECT_EQ(TARVEX_ERR_NO_DEVICE, error.result());
        EXPECT_STREQ("ERR_NO_DEVICE", error.name());
        EXPECT_EQ(&tarvex::category(), &error.code().category());
        EXPECT_EQ(TARVEX_ERR_NO_DEVICE, error.code().value());
        EXPECT_STREQ("BeginTarvex: ERR_NO_DEVICE (-1)", error.what());
    }
    tarvex::Camera camera(1);
    try {
        camera.setResolution(4);
        FAIL() << "mode 4 accepted";
    } catch (const tarvex::Error& error) {
        EXPECT_STREQ("TarvexSetResolution", error.function());
        EXPECT_EQ(TARVEX_ERR_OUT_OF_RANGE, error.result());
    }
    // For result 5 the category's message is only the generic "result (N)" form.
    EXPECT_EQ("result (5)", tarvex::category().message(5));
}

TEST_F(CppInterface, SettingsReachTheSensor) {
    tarvex::Camera camera(1);
    camera.setExposure(1234);
    camera.setGain(2, 33);
    // The window offsets reach the sensor shifted. For y=4, register 0x01 reads 4+12 = 16; for
    // x=8, register 0x02 reads 8+20 = 28.
    camera.setWindow(8, 4, 320, 256);
    camera.setMirror(true);
    EXPECT_EQ(1234, sensorRegister(camera_, 0x09));
    // Only the low seven bits of register 0x2E hold the gain; the test masks off the rest.
    EXPECT_EQ(33, sensorRegister(camera_, 0x2E) & 0x7F);  // channel gain 2
    EXPECT_EQ(4 + 12, sensorRegister(camera_, 0x01));
    EXPECT_EQ(8 + 20, sensorRegister(camera_, 0x02));
    EXPECT_NE(0, sensorRegister(camera_, 0x20) & 0x8080);
    tarvex::Window window = camera.window();
    EXPECT_EQ(320, window.width);
    // The window's byte count is width times height: 320 × 256 = 81920.
    EXPECT_EQ(81920u, window.bytes());
}

// A range over the frames: in order, each given back when the body ends,
// and the last one when the loop is left.
TEST_F(CppInterface, FramesComeThroughARange) {
    tarvex::Camera camera(1);
    camera.setWindow(0, 0, GRAB_WIDTH, GRAB_HEIGHT);
    tarvex::Grabber grabber(camera);
    grabber.start();
    uint64_t expected = 1;
    // Inside the body exactly one frame is held. The break after frame 10 gives that frame back,
    // so held drops to 0 once the loop is left.
    for (tarvex::Frame& frame : grabber.frames()) {
        EXPECT_EQ(expected, frame.sequence());
        // The image itself carries a stamped frame number, and it must equal the grabber's
        // sequence.
        EXPECT_EQ(expected, stampedNumber(&frame.raw()));
        EXPECT_TRUE(frame.complete());
        EXPECT_EQ(0u, frame.lost());
        EXPECT_EQ(1u, grabber.statistics().held);
        if (++expected > 10) break;
    }
    EXPECT_EQ(0u, grabber.statistics().held);
    grabber.stop();
    EXPECT_FALSE(grabber.ended());
}

// A stop from another thread ends the range; a lost camera throws from it.
TEST_F(CppInterface, AStopEndsTheRangeAndALostCameraThrows) {
    tarvex::Camera camera(1);
    camera.setWindow(0, 0, GRAB_WIDTH, GRAB_HEIGHT);
    {
        tarvex::Grabber grabber(camera);
        grabber.start();
        uint64_t frames = 0;
        std::thread stopper;
        for (tarvex::Frame& frame : grabber.frames()) {
            EXPECT_TRUE(frame);
            // The stop runs on its own thread, started at the fifth frame, while the loop keeps
            // pulling frames. The loop ends once the stop lands, and the thread is joined only
            // after that.
            if (++frames == 5) stopper = std::thread([&] { grabber.stop(); });
        }
        stopper.join();
        EXPECT_TRUE(grabber.ended());
        EXPECT_EQ(TARVEX_GRAB_E_STOPPED, grabber.statistics().end_result);
    }
    // The third transfer (code 350) unplugs the camera. Frames 1 and 2 arrive; then the range
    // throws CameraLost, whose cause is the failed driver call.
    injectFault(camera_, TARVEX_SIM_FAULT_DETACH, 350, 3);
    tarvex::Grabber grabber(camera);
    grabber.start();
    uint64_t frames = 0;
    try {
        for (tarvex::Frame& frame : grabber.frames()) frames += frame ? 1 : 0;
        FAIL() << "the range ended without an error";
    } catch (const tarvex::CameraLost& lost) {
        EXPECT_EQ(TARVEX_GRAB_E_CAMERA_LOST, lost.result());
        EXPECT_EQ(TARVEX_ERR_DRIVER_CALL, lost.cause());
    }
    EXPECT_EQ(2u, frames);
}

// The caller's buffers, a frame moved out of the loop and held, and a wait
// that times out while every buffer is held.
TEST_F(CppInterface, FramesInTheCallersBuffersCanBeKept) {
    tarvex::Camera camera(1);
    tarvex::GrabOptions options;
    // With no buffers of the grabber's own, the two added here are all it has. They get indices 0
    // and 1, and a buffer one byte short of a frame is refused.
    options.buffers = 0;
    options.window = tarvex::Window{0, 0, GRAB_WIDTH, GRAB_HEIGHT};
    tarvex::Grabber grabber(camera, options);
    std::vector<uint8_t> memory(2 * GRAB_BYTES);
    int cookies[2] = {};
    EXPECT_EQ(0u, grabber.addBuffer(memory.data(), GRAB_BYTES, &cookies[0]));
    EXPECT_EQ(1u, grabber.addBuffer(memory.data() + GRAB_BYTES, GRAB_BYTES, &cookies[1]));
    EXPECT_THROW(grabber.addBuffer(memory.data(), GRAB_BYTES - 1), tarvex::Error);
    grabber.start();
    tarvex::Frame first = grabber.next();
    tarvex::Frame second = grabber.next(std::chrono::seconds(10));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(1u, first.sequence());
    for (const tarvex::Frame* frame : {&first, &second}) {
        // The cookie passed to addBuffer comes back as user(). Its offset from cookies is the
        // buffer index, which must match where the data lies in memory.
        auto index = static_cast<int*>(frame->user()) - cookies;
        ASSERT_TRUE(index == 0 || index == 1);
        EXPECT_EQ(memory.data() + index * GRAB_BYTES, frame->data());
    }
    EXPECT_NE(first.data(), second.data());
    const uint8_t* firstData = first.data();
    // Both buffers are held, so a zero timeout returns an empty frame. The stream does not end.
    tarvex::Frame none = grabber.next(std::chrono::milliseconds(0));
    EXPECT_FALSE(none);
    EXPECT_FALSE(grabber.ended());
    // Moving first into kept empties first. Releasing kept frees that buffer, so frame 3 lands in
    // first's memory.
    tarvex::Frame kept = std::move(first);
    EXPECT_FALSE(first);
    kept.release();
    tarvex::Frame third = grabber.next();
    ASSERT_TRUE(third);
    EXPECT_EQ(3u, third.sequence());
    EXPECT_EQ(firstData, third.data());
    third.release();
    second.release();
    grabber.stop();
}

}  // namespace
}  // namespace tarvex_test
