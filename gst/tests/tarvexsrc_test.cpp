// tarvexsrc in a harness against a simulated camera: caps and the picture
// they give, the frames' numbering and times, settings changed while
// playing, triggered frames, losses, a lost camera, and every buffer freed.
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "source_fixture.h"

namespace tarvex_test {
namespace {

using Properties = std::vector<std::pair<std::string, std::string>>;

// A window's sensor registers: first row (0x01), first column (0x02), rows
// - 1 (0x03), columns - 1 (0x04), in sensor pixels.
struct WindowRegisters {
    uint16_t row, column, rows, columns;
};

struct CapsCase {
    const char* name;
    Properties properties;
    const char* sinkCaps;
    Readout readout;
    WindowRegisters registers;
};

class SourceCaps : public SourceTest, public ::testing::WithParamInterface<CapsCase> {};

// The caps follow the properties or downstream, the camera reads the window
// they give, and the first frame is the scene through that window.
TEST_P(SourceCaps, NegotiatesTheWindowAndDeliversTheScene) {
    const CapsCase& c = GetParam();
    HarnessPtr harness = makeSource(c.properties, c.sinkCaps);
    gst_harness_play(harness.get());
    BufferPtr first = pull(harness);
    ASSERT_NE(nullptr, first);

    Picture picture = pictureOf(harness, first.get());
    EXPECT_EQ(c.readout.width, picture.width);
    EXPECT_EQ(c.readout.height, picture.height);
    EXPECT_EQ(0u, differentPixels(expectedFrame(camera_, c.readout, 1), picture));
    EXPECT_EQ(1u, GST_BUFFER_OFFSET(first.get())) << "the camera's frame number";
    EXPECT_TRUE(GST_BUFFER_PTS_IS_VALID(first.get()));

    EXPECT_EQ(c.registers.row, sensorRegister(camera_, 0x01));
    EXPECT_EQ(c.registers.column, sensorRegister(camera_, 0x02));
    EXPECT_EQ(c.registers.rows, sensorRegister(camera_, 0x03));
    EXPECT_EQ(c.registers.columns, sensorRegister(camera_, 0x04));
    // The stream was armed for frames of the negotiated size, once.
    EXPECT_EQ(1u, countTraffic("code 340 (" + std::to_string(c.readout.width * c.readout.height) + ")"));

    // A live source is late by one frame's time on the link (40 MB/s).
    GstClockTime latency = gst_harness_query_latency(harness.get());
    EXPECT_EQ(uint64_t{c.readout.width} * c.readout.height * 25, latency);
}

INSTANTIATE_TEST_SUITE_P(
    Geometry, SourceCaps,
    ::testing::Values(
        CapsCase{"Default", {}, nullptr, {1280, 1024, 0, 0, 1}, {12, 20, 1023, 1279}},
        CapsCase{"Resolution1", {{"resolution", "1"}}, nullptr, {640, 512, 0, 0, 2}, {12, 20, 1023, 1279}},
        CapsCase{"DownstreamChooses",
                 {},
                 "video/x-raw, width=(int)320",
                 {320, 256, 0, 0, 4},
                 {12, 20, 1023, 1279}},
        CapsCase{"Window", {{"window", "8,4,400,300"}}, nullptr, {400, 300, 8, 4, 1}, {16, 28, 299, 399}},
        CapsCase{"MirroredWindowOfMode1",
                 {{"resolution", "1"}, {"window", "100,50,200,100"}, {"mirror", "true"}},
                 nullptr,
                 {200, 100, 100, 50, 2, true},
                 {112, 220, 199, 399}}),
    [](const ::testing::TestParamInfo<CapsCase>& info) { return std::string(info.param.name); });

// num-buffers ends the stream with EOS after that many frames, numbered
// from 1 without gaps, their times rising.
TEST_F(SourceTest, NumBuffersEndsWithEos) {
    HarnessPtr harness = makeSource({{"num-buffers", "5"}, {"resolution", "2"}});
    gst_harness_play(harness.get());
    GstClockTime previous = 0;
    for (uint64_t number = 1; number <= 5; ++number) {
        BufferPtr buffer = pull(harness);
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(number, GST_BUFFER_OFFSET(buffer.get()));
        EXPECT_EQ(number + 1, GST_BUFFER_OFFSET_END(buffer.get()));
        EXPECT_GE(GST_BUFFER_PTS(buffer.get()), previous);
        previous = GST_BUFFER_PTS(buffer.get());
    }
    bool eos = false;
    while (GstEvent* event = gst_harness_pull_event(harness.get())) {
        eos = eos || GST_EVENT_TYPE(event) == GST_EVENT_EOS;
        gst_event_unref(event);
        if (eos) break;
    }
    EXPECT_TRUE(eos);
    EXPECT_EQ(0u, gst_harness_buffers_in_queue(harness.get()));
}

// A control changed while playing goes to the camera at once and shows in
// the frames that follow, within the buffers already filled.
TEST_F(SourceTest, ExposureChangedWhilePlayingShowsInTheNextFrames) {
    HarnessPtr harness = makeSource({{"resolution", "2"}, {"buffers", "3"}});
    gst_harness_play(harness.get());
    pull(harness);
    clearLog(camera_);
    g_object_set(harness->element, "exposure", 600, nullptr);
    EXPECT_EQ(600, sensorRegister(camera_, 0x09) & 0x3FFF);
    EXPECT_EQ(0u, countTraffic("code 340 (81920)")) << "the stream went on";

    Readout readout{320, 256, 0, 0, 4};
    readout.exposure = 600;
    bool shown = false;
    for (int i = 0; i < 6 && !shown; ++i) {
        BufferPtr buffer = pull(harness);
        ASSERT_NE(nullptr, buffer);
        auto number = static_cast<uint32_t>(GST_BUFFER_OFFSET(buffer.get()));
        shown =
            differentPixels(expectedFrame(camera_, readout, number), pictureOf(harness, buffer.get())) == 0;
    }
    EXPECT_TRUE(shown);
}

// A new resolution while playing stops the stream, negotiates the new size
// and starts again: the frames that follow have it.
TEST_F(SourceTest, ResolutionChangedWhilePlayingRenegotiates) {
    HarnessPtr harness = makeSource({{"resolution", "1"}});
    gst_harness_play(harness.get());
    pull(harness);
    g_object_set(harness->element, "resolution", 2, nullptr);
    BufferPtr buffer;
    for (int i = 0; i < 10; ++i) {
        buffer = pull(harness);
        ASSERT_NE(nullptr, buffer);
        if (gst_buffer_get_size(buffer.get()) == 320u * 256u) break;
    }
    Picture picture = pictureOf(harness, buffer.get());
    ASSERT_EQ(320u, picture.width);
    EXPECT_EQ(0u, differentPixels(expectedFrame(camera_, Readout{320, 256, 0, 0, 4},
                                                static_cast<uint32_t>(GST_BUFFER_OFFSET(buffer.get()))),
                                  picture));
    // One stop between the two starts, and the new size armed after it.
    std::vector<std::string> lines = trafficFrom("code 340 (327680)");
    std::vector<std::string> expected = {"code 340 (327680)", "to BC v=0 i=0 [00]", "code 340 (81920)"};
    std::vector<std::string> seen;
    for (const std::string& line : lines)
        if (line == expected[0] || line == expected[1] || line == expected[2]) seen.push_back(line);
    EXPECT_EQ(expected, seen);
}

// A triggered stream waits for its trigger however long it takes (here
// beyond the 50 failed reads after which a continuous stream counts as
// lost; each read waits about 0.2 s of real time for a trigger); each
// trigger gives one frame.
TEST_F(SourceTest, SnapshotWaitsForTheTrigger) {
    HarnessPtr harness = makeSource({{"snapshot", "1"}, {"resolution", "2"}});
    gst_harness_play(harness.get());
    // Reads that found no trigger in time.
    auto unanswered = [&] { return countTraffic("code 350 n=81920 !121"); };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (unanswered() < 52 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> lines = traffic(camera_);
    ASSERT_GE(unanswered(), 52u) << ::testing::PrintToString(
        std::vector<std::string>(lines.end() - 12, lines.end()));
    EXPECT_EQ(nullptr, gst_harness_try_pull(harness.get()));

    gboolean fired = FALSE;
    g_signal_emit_by_name(harness->element, "trigger", &fired);
    EXPECT_TRUE(fired);
    BufferPtr frame = pull(harness);
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(0u, differentPixels(expectedFrame(camera_, Readout{320, 256, 0, 0, 4}, 1),
                                  pictureOf(harness, frame.get())));
    EXPECT_EQ(nullptr, nextMessage(GST_MESSAGE_ERROR)) << "no time-out ended the stream";
}

// Frames the driver dropped show as a gap in the offsets and are posted as
// a QoS message counting them.
TEST_F(SourceTest, LostFramesShowAsGapAndQosMessage) {
    HarnessPtr harness = makeSource({{"resolution", "2"}});
    gst_harness_play(harness.get());
    BufferPtr first = pull(harness);
    // The driver reports 3 frames dropped before the next frame it delivers.
    injectFault(camera_, TARVEX_SIM_FAULT_STATUS, 456, 1, 1, 3);
    uint64_t previous = GST_BUFFER_OFFSET(first.get());
    uint64_t gap = 0;
    for (int i = 0; i < 8 && gap == 0; ++i) {
        BufferPtr buffer = pull(harness);
        ASSERT_NE(nullptr, buffer);
        gap = GST_BUFFER_OFFSET(buffer.get()) - previous - 1;
        previous = GST_BUFFER_OFFSET(buffer.get());
    }
    EXPECT_EQ(3u, gap);
    GstMessage* qos = nextMessage(GST_MESSAGE_QOS);
    ASSERT_NE(nullptr, qos);
    GstFormat format = GST_FORMAT_UNDEFINED;
    guint64 processed = 0, dropped = 0;
    gst_message_parse_qos_stats(qos, &format, &processed, &dropped);
    EXPECT_EQ(GST_FORMAT_BUFFERS, format);
    EXPECT_EQ(3u, dropped);
    gst_message_unref(qos);
}

// latest-only hands out the newest frame: while downstream is busy, the
// engine recycles the frame waiting, and the gap is counted.
TEST_F(SourceTest, LatestOnlySkipsToTheNewestFrame) {
    HarnessPtr harness = makeSource({{"resolution", "2"}, {"latest-only", "true"}});
    // Downstream takes a buffer only when the test pulls it.
    gst_harness_set_blocking_push_mode(harness.get());
    gst_harness_play(harness.get());
    pull(harness);
    // The streaming thread now waits to push the frame it took next, while
    // the unpaced camera makes a frame for every read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    uint64_t taken = GST_BUFFER_OFFSET(pull(harness).get());
    BufferPtr newest = pull(harness);
    ASSERT_NE(nullptr, newest);
    EXPECT_GT(GST_BUFFER_OFFSET(newest.get()), taken + 1) << "frames were skipped";
    EXPECT_EQ(0u, differentPixels(expectedFrame(camera_, Readout{320, 256, 0, 0, 4},
                                                static_cast<uint32_t>(GST_BUFFER_OFFSET(newest.get()))),
                                  pictureOf(harness, newest.get())));
    GstMessage* qos = nextMessage(GST_MESSAGE_QOS);
    ASSERT_NE(nullptr, qos);
    gst_message_unref(qos);
}

// An unplugged camera ends the stream with an ERROR that names the result.
TEST_F(SourceTest, UnpluggedCameraPostsAnError) {
    HarnessPtr harness = makeSource({{"resolution", "2"}});
    gst_harness_play(harness.get());
    pull(harness);
    tarvex_sim_detach(camera_);
    // The engine finds the camera gone at its next transfer, which needs a
    // free buffer: the harness's queue gives back the ones it holds.
    GstMessage* message = nullptr;
    for (int i = 0; i < 1000 && message == nullptr; ++i) {
        while (GstBuffer* queued = gst_harness_try_pull(harness.get())) gst_buffer_unref(queued);
        message = gst_bus_timed_pop_filtered(bus_, 10 * GST_MSECOND, GST_MESSAGE_ERROR);
    }
    ASSERT_NE(nullptr, message);
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    EXPECT_TRUE(g_error_matches(error, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ));
    std::string details = debug != nullptr ? debug : "";
    EXPECT_NE(std::string::npos, details.find("TARVEX_GRAB_E_CAMERA_LOST")) << details;
    EXPECT_NE(std::string::npos, details.find("ERR_")) << details;
    g_error_free(error);
    g_free(debug);
    gst_message_unref(message);
}

// Every buffer is freed once the element is gone and the last buffer held
// downstream comes back; the stream was stopped before the camera closed.
TEST_F(SourceTest, EveryBufferIsFreedAfterTheLastOneComesBack) {
    static std::atomic<int> alive{0};
    alive = 0;
    auto freed = [](gpointer, GstMiniObject*) { --alive; };
    BufferPtr kept;
    {
        HarnessPtr harness = makeSource({{"resolution", "2"}, {"buffers", "3"}});
        gst_harness_play(harness.get());
        std::vector<BufferPtr> held;  // every buffer of the pool at once
        for (int i = 0; i < 3; ++i) {
            held.push_back(pull(harness));
            ASSERT_NE(nullptr, held.back());
            ++alive;
            gst_mini_object_weak_ref(GST_MINI_OBJECT(held.back().get()), freed, nullptr);
        }
        EXPECT_EQ(3u, std::set<GstBuffer*>({held[0].get(), held[1].get(), held[2].get()}).size());
        kept = std::move(held[2]);
    }
    std::vector<std::string> lines = trafficFrom("code 340 (81920)");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ("close", lines.back());
    EXPECT_EQ("to BC v=0 i=0 [00]", lines[lines.size() - 6]) << "the stop sequence, then the close";
    EXPECT_EQ(3, alive.load()) << "a buffer held downstream keeps the pool";
    kept.reset();
    EXPECT_EQ(0, alive.load());
}

}  // namespace
}  // namespace tarvex_test
