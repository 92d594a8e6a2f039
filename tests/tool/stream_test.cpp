// tarvex stream: the frames asked for, the rate, failed transfers counted by
// status, frames kept by a numbered name, and Ctrl-C leaving the camera at rest.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "frame_files.h"
#include "tool_fixture.h"

namespace tarvex_test {

namespace {

class StreamTest : public ToolTest {
protected:
    // rfind(prefix, 0) can only match at position 0, so this counts lines that start with prefix;
    // "code 350" also counts "code 350 n=81920 !31".
    static size_t count(const std::vector<std::string>& lines, const std::string& prefix) {
        return static_cast<size_t>(
            std::count_if(lines.begin(), lines.end(),
                          [&prefix](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
    }

    // The traffic from the tool's start of the stream on.
    static std::vector<std::string> fromStart(int32_t camera) {
        std::vector<std::string> lines = traffic(camera);
        // After this the front line is the tool's arm call; the open's traffic before it, which
        // includes a stop sequence, is gone.
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(findLine(lines, "code 340")));
        return lines;
    }

    // Checks that the stream ended with the stop and close sequence and that the camera reads as
    // neither streaming nor held open.
    void expectStoppedAndClosed(int32_t camera, const std::vector<std::string>& lines) {
        // The search starts eight lines from the end (or at 0 for shorter logs), so an earlier
        // stop, such as the open's, cannot satisfy it.
        EXPECT_TRUE(inOrder(lines, {"to BC v=0", "code 320 (1)", "code 344", "to D0", "close"},
                            lines.size() >= 8 ? lines.size() - 8 : 0));
        EXPECT_EQ("close", lines.back());
        EXPECT_EQ(0, property(camera, TARVEX_SIM_PROP_STREAMING));
        EXPECT_EQ(0, property(camera, TARVEX_SIM_PROP_OPEN_HANDLES));
    }

    // Wraps faultOn for any request and adds the status; with times 0 the fault fires on every
    // matching call.
    static tarvex_sim_fault fault(int32_t kind, int32_t code, uint32_t nth, uint32_t times,
                                  int32_t status = 0) {
        tarvex_sim_fault f = faultOn(kind, code, TARVEX_SIM_ANY, nth, times);
        f.status = status;
        return f;
    }
};

TEST_F(StreamTest, FetchesTheFramesAskedForAndPrintsTheRate) {
    int32_t camera = attach("UA");
    clearLog(camera);
    ToolRun result = run({"stream", "--frames", "7", "--mode", "1"});
    ASSERT_EQ(0, result.status) << result;
    EXPECT_NE(std::string::npos, result.out.find("7 frames of 640 x 512 in ")) << result;
    EXPECT_NE(std::string::npos, result.out.find(" fps, ")) << result;
    EXPECT_NE(std::string::npos, result.out.find(" MB/s")) << result;
    EXPECT_NE(std::string::npos, result.out.find(" MB/s, 0 lost\n")) << result;
    std::vector<std::string> lines = fromStart(camera);
    // Mode 1 is 640 x 512, so the arm call is sized 327680 bytes.
    EXPECT_EQ("code 340 (327680)", lines.front());
    // The grab thread reads ahead into its free buffers: at least the 7 frames taken.
    EXPECT_GE(count(lines, "code 350 n=327680"), 7u);
    EXPECT_GE(property(camera, TARVEX_SIM_PROP_FRAMES_DELIVERED), 7);
    expectStoppedAndClosed(camera, lines);
}

// With --snapshot each frame read is preceded by its own trigger: exactly three triggers for three
// frames.
TEST_F(StreamTest, SnapshotStreamTriggersEveryFrame) {
    int32_t camera = attach("UA");
    clearLog(camera);
    ASSERT_EQ(0, run({"stream", "--frames", "3", "--mode", "2", "--snapshot"}).status);
    std::vector<std::string> lines = fromStart(camera);
    EXPECT_EQ(3u, count(lines, "to B0 v=3 i=0 [0B"));
    EXPECT_TRUE(inOrder(lines, {"to B0 v=3 i=0 [0B", "code 350", "to B0 v=3 i=0 [0B", "code 350",
                                "to B0 v=3 i=0 [0B", "code 350"}));
}

TEST_F(StreamTest, FailedTransfersAreSummedUpByStatus) {
    int32_t camera = attach("UA");
    // Status queries: the first belongs to the open's stop sequence, the
    // (k+1)-th to transfer k. Transfers 2 and 3 fail their frame read,
    // transfer 6 sees babble, transfer 8 a failed status query: the ten
    // frames asked for take fourteen transfers.
    tarvex_sim_fault faults[] = {
        fault(TARVEX_SIM_FAULT_FAIL, 350, 2, 2),
        fault(TARVEX_SIM_FAULT_STATUS, 456, 7, 1, -1073741806),
        fault(TARVEX_SIM_FAULT_FAIL, 456, 9, 1),
    };
    // Each fault must be accepted before the log is cleared and the run starts.
    for (const tarvex_sim_fault& f : faults) ASSERT_EQ(0, tarvex_sim_add_fault(camera, &f));
    clearLog(camera);

    ToolRun result = run({"stream", "--frames", "10", "--mode", "2"});

    // The run exits 1 because transfers failed, though all ten frames arrived.
    EXPECT_EQ(1, result.status) << result;
    EXPECT_NE(std::string::npos, result.out.find("10 frames of 320 x 256")) << result;
    EXPECT_NE(std::string::npos, result.out.find("4 failed transfers:")) << result;
    EXPECT_NE(std::string::npos, result.out.find("2 x ERR_DRIVER_CALL (-9)")) << result;
    EXPECT_NE(std::string::npos, result.out.find("1 x USBD_STATUS_BABBLE_DETECTED (-1073741806)")) << result;
    EXPECT_NE(std::string::npos, result.out.find("1 x ERR_STATUS_QUERY (-17)")) << result;
    std::vector<std::string> lines = fromStart(camera);
    EXPECT_GE(count(lines, "code 456"), 14u + 1);  // and one in the stop sequence
    // Two reads failed before the stop (which may cut one more short).
    std::vector<std::string> beforeStop(
        lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(findLine(lines, "to BC v=0")));
    // The failed reads show in the log with the suffix seen here; 81920 is one 320 x 256 frame.
    EXPECT_EQ(2u, count(beforeStop, "code 350 n=81920 !31"));
    expectStoppedAndClosed(camera, lines);
}

TEST_F(StreamTest, JsonSummaryCountsFailuresByStatus) {
    int32_t camera = attach("UA");
    tarvex_sim_fault f = fault(TARVEX_SIM_FAULT_FAIL, 350, 1, 1);
    ASSERT_EQ(0, tarvex_sim_add_fault(camera, &f));
    ToolRun result = run({"stream", "--frames", "3", "--mode", "2", "--json"});
    EXPECT_EQ(1, result.status) << result;
    // A failed transfer does not reduce the frame count: three frames are still reported.
    EXPECT_NE(std::string::npos, result.out.find("\"frames\":3,\"short_frames\":0,\"lost\":0,")) << result;
    EXPECT_NE(std::string::npos,
              result.out.find("\"failures\":[{\"status\":-9,\"name\":\"ERR_DRIVER_CALL\","))
        << result;
    EXPECT_EQ(std::string::npos, result.err.find("fps")) << "no progress line with --json";
}

// A fault with times 0 fails every frame read; the tool gives up after 50 failures in a row, and
// exactly 50 reads appear in the log.
TEST_F(StreamTest, GivesUpOnACameraThatFailsEveryTransfer) {
    int32_t camera = attach("UA");
    tarvex_sim_fault f = fault(TARVEX_SIM_FAULT_FAIL, 350, 1, 0);
    ASSERT_EQ(0, tarvex_sim_add_fault(camera, &f));
    clearLog(camera);
    ToolRun result = run({"stream", "--frames", "1000", "--mode", "2"});
    EXPECT_EQ(1, result.status) << result;
    EXPECT_NE(std::string::npos, result.err.find("stopped after 50 failed transfers in a row")) << result;
    std::vector<std::string> lines = fromStart(camera);
    EXPECT_EQ(50u, count(lines, "code 350"));
    expectStoppedAndClosed(camera, lines);
}

// A failing stop still yields status 1: the summary goes to standard output and the stop's error
// to standard error, and the handle is closed all the same.
TEST_F(StreamTest, FailedStopIsReportedAfterTheSummary) {
    int32_t camera = attach("UA");
    // Code 344 ends the stop sequence: the open's stop makes the first call.
    tarvex_sim_fault f = fault(TARVEX_SIM_FAULT_FAIL, 344, 2, 1);
    ASSERT_EQ(0, tarvex_sim_add_fault(camera, &f));
    ToolRun result = run({"stream", "--frames", "3", "--mode", "2"});
    EXPECT_EQ(1, result.status) << result;
    EXPECT_NE(std::string::npos, result.out.find("3 frames of 320 x 256")) << result;
    EXPECT_NE(std::string::npos, result.err.find("tarvex_grab_stop failed: ERR_DRIVER_CALL (-9)")) << result;
    EXPECT_EQ(0, property(camera, TARVEX_SIM_PROP_OPEN_HANDLES));
}

// With --every 3 frames 1, 4, 7 and 10 are kept, since (frame - 1) % 3 == 0 only for those; the
// other numbers must have no file.
TEST_F(StreamTest, SavesEveryKthFrameUnderItsNumber) {
    int32_t camera = attach("UA");
    ToolRun result =
        run({"stream", "--frames", "10", "--mode", "2", "--save", file("frame-%03d.pgm"), "--every", "3"});
    ASSERT_EQ(0, result.status) << result;
    for (int frame = 1; frame <= 10; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%03d.pgm", frame);
        bool kept = (frame - 1) % 3 == 0;
        ASSERT_EQ(kept, std::filesystem::exists(file(name))) << name;
        if (!kept) continue;
        Picture picture = readPgm(file(name));
        uint32_t number = 0;
        ASSERT_TRUE(
            tarvex::sim::readFrameCounter(picture.pixels.data(), picture.width, picture.height, number));
        // The file named k holds the camera's frame k.
        EXPECT_EQ(static_cast<uint32_t>(frame), number) << name;
        EXPECT_EQ(0u, differentPixels(
                          expectedFrame(camera, {.width = 320, .height = 256, .scale = 4}, number), picture))
            << name;
    }
}

// A second thread raises the interrupt flag once five frames have been delivered, while the tool's
// 60-second stream is running.
TEST_F(StreamTest, CtrlCStopsTheStreamAndClosesTheCamera) {
    int32_t camera = attach("UA");
    clearLog(camera);
    std::atomic<bool> done{false};
    // Ctrl-C as the signal handler gives it: the flag, raised mid-stream.
    std::thread interrupter([camera, &done] {
        int64_t frames = 0;
        // done ends the wait if the run returns before five frames, so join below cannot hang.
        while (!done && (tarvex_sim_get(camera, TARVEX_SIM_PROP_FRAMES_DELIVERED, &frames), frames < 5))
            std::this_thread::yield();
        tarvex_tool::requestInterrupt();
    });
    ToolRun result = run({"stream", "--duration", "60", "--mode", "2"});
    done = true;
    interrupter.join();

    // 130 is the status the tool exits with when interrupted.
    EXPECT_EQ(130, result.status) << result;
    EXPECT_NE(std::string::npos,
              result.err.find("interrupted; the stream was stopped and the camera closed"));
    EXPECT_NE(std::string::npos, result.out.find(" frames of 320 x 256 in ")) << "the summary still comes";
    expectStoppedAndClosed(camera, fromStart(camera));
}

}  // namespace
}  // namespace tarvex_test
