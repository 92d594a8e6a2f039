// Fixture for tarvexsrc's tests: GStreamer started once, the element
// registered by the test program itself, a simulated camera attached for
// each test (its traffic readable as lines, sim_fixture.h), and a harness
// around the element that pulls its buffers.
#pragma once

#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/sim_fixture.h"
#include "tarvexsrc.h"
#include "tool/frame_files.h"

namespace tarvex_test {

struct HarnessDeleter {
    void operator()(GstHarness* harness) const { gst_harness_teardown(harness); }
};
using HarnessPtr = std::unique_ptr<GstHarness, HarnessDeleter>;

struct BufferDeleter {
    void operator()(GstBuffer* buffer) const { gst_buffer_unref(buffer); }
};
using BufferPtr = std::unique_ptr<GstBuffer, BufferDeleter>;

class SourceTest : public SimCameraTest {
protected:
    static void SetUpTestSuite() {
        gst_init(nullptr, nullptr);
        static const bool registered = tarvex_src_register(nullptr);
        ASSERT_TRUE(registered);
    }

    // A camera and a harness around a tarvexsrc with `properties` ("name",
    // "value" pairs as gst-launch-1.0 writes them), not yet playing. The
    // harness's sink takes `sinkCaps` when given.
    HarnessPtr makeSource(const std::vector<std::pair<std::string, std::string>>& properties,
                          const char* sinkCaps = nullptr, const char* description = "UA") {
        camera_ = attach(description);
        clearLog(camera_);
        HarnessPtr harness(gst_harness_new("tarvexsrc"));
        for (const auto& [name, value] : properties)
            gst_util_set_object_arg(G_OBJECT(harness->element), name.c_str(), value.c_str());
        if (sinkCaps != nullptr) gst_harness_set_sink_caps_str(harness.get(), sinkCaps);
        // Frames are stamped on the pipeline's clock: a real one.
        gst_harness_use_systemclock(harness.get());
        bus_ = gst_bus_new();
        gst_element_set_bus(harness->element, bus_);
        return harness;
    }

    void TearDown() override {
        if (bus_ != nullptr) gst_object_unref(bus_);
        bus_ = nullptr;
        SimCameraTest::TearDown();
    }

    // The next buffer, waiting at most 10 s (never when all is well).
    static BufferPtr pull(const HarnessPtr& harness) {
        GstBuffer* buffer = gst_harness_pull(harness.get());
        EXPECT_NE(nullptr, buffer);
        return BufferPtr(buffer);
    }

    static Picture pictureOf(const HarnessPtr& harness, GstBuffer* buffer) {
        GstCaps* caps = gst_pad_get_current_caps(harness->sinkpad);
        GstVideoInfo info;
        EXPECT_TRUE(caps != nullptr && gst_video_info_from_caps(&info, caps));
        if (caps != nullptr) gst_caps_unref(caps);
        Picture picture;
        picture.width = static_cast<uint32_t>(GST_VIDEO_INFO_WIDTH(&info));
        picture.height = static_cast<uint32_t>(GST_VIDEO_INFO_HEIGHT(&info));
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return picture;
        picture.pixels.assign(map.data, map.data + map.size);
        gst_buffer_unmap(buffer, &map);
        return picture;
    }

    // The next message of `type` the element posted, within 10 s.
    GstMessage* nextMessage(GstMessageType type) {
        return gst_bus_timed_pop_filtered(bus_, 10 * GST_SECOND, type);
    }

    // Lines of the camera's traffic equal to `line`.
    size_t countTraffic(const std::string& line) {
        size_t count = 0;
        for (const std::string& seen : traffic(camera_)) count += seen == line;
        return count;
    }

    // The camera's traffic from the first line equal to `first` on (none
    // when it never came): what followed the open, say.
    std::vector<std::string> trafficFrom(const std::string& first) {
        std::vector<std::string> lines = traffic(camera_);
        auto from = std::find(lines.begin(), lines.end(), first);
        return std::vector<std::string>(from, lines.end());
    }

    int32_t camera_ = 0;
    GstBus* bus_ = nullptr;
};

}  // namespace tarvex_test
