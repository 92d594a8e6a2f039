// tarvexsrc as users run it: the plugin file from the build tree in
// gst-launch-1.0 and gst-inspect-1.0, with a simulated camera from
// TARVEX_SIM, writing PNG and MP4 files that are decoded back and compared
// with the scene the camera sees.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tool/frame_files.h"

namespace tarvex_test {
namespace {

namespace fs = std::filesystem;

// The scene as the plugin delivers it with exposure 1049 and gain 8, the
// values written in the pipelines below.
Picture scene(uint32_t width, uint32_t height, uint32_t scale, uint32_t number) {
    Readout readout{width, height, 0, 0, scale};
    readout.exposure = 1049;
    readout.gain = 8;
    return expectedFrame(0, readout, number);
}

class Pipeline : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }

    void SetUp() override {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        directory_ = fs::temp_directory_path() / (std::string("tarvexsrc-") + test->name());
        fs::remove_all(directory_);
        fs::create_directories(directory_);
    }
    void TearDown() override { fs::remove_all(directory_); }

    // Runs `program` (gst-launch-1.0 or gst-inspect-1.0) with `arguments`, one
    // simulated camera and the plugin of the build tree; returns its output.
    std::string run(const std::string& program, const std::string& arguments, int& status) {
        std::string command = "TARVEX_SIM=1 GST_PLUGIN_PATH='" + std::string(TARVEX_GST_PLUGIN_DIR) + "' " +
                              program + " " + arguments + " 2>&1";
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            status = -1;
            return output;
        }
        char chunk[4096];
        while (size_t read = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, read);
        status = pclose(pipe);
        return output;
    }

    std::string launch(const std::string& pipeline) {
        int status = 0;
        std::string output = run(TARVEX_GST_LAUNCH, "-q " + pipeline, status);
        EXPECT_EQ(0, status) << pipeline << "\n" << output;
        return output;
    }

    std::string path(const std::string& name) const { return (directory_ / name).string(); }

    static bool has(const char* element) {
        GstElementFactory* factory = gst_element_factory_find(element);
        if (factory != nullptr) gst_object_unref(factory);
        return factory != nullptr;
    }

    fs::path directory_;
};

TEST_F(Pipeline, InspectDescribesTheElement) {
    int status = 0;
    std::string inspect = std::string(TARVEX_GST_LAUNCH);
    inspect.replace(inspect.rfind("gst-launch-1.0"), 14, "gst-inspect-1.0");
    std::string output = run(inspect, "tarvexsrc", status);
    EXPECT_EQ(0, status) << output;
    for (const char* text :
         {"video/x-raw", "GRAY8", "camera", "resolution", "window", "delay", "mirror", "exposure-delay",
          "gain", "adc-level", "adc-mode", "snapshot", "buffers", "latest-only", "num-buffers", "trigger"})
        EXPECT_NE(std::string::npos, output.find(text)) << text;
}

struct PngCase {
    const char* name;
    const char* properties;
    uint32_t width, height, scale;
};

class PngPipeline : public Pipeline, public ::testing::WithParamInterface<PngCase> {};

// The first frame of the stream, through pngenc, is the scene.
TEST_P(PngPipeline, WritesTheSceneAsPng) {
    const PngCase& c = GetParam();
    launch(std::string("tarvexsrc num-buffers=10 exposure=1049 gain=8 ") + c.properties +
           " ! videoconvert ! pngenc snapshot=true ! filesink location=" + path("frame.png"));
    Picture png = readPng(path("frame.png"));
    ASSERT_EQ(c.width, png.width);
    ASSERT_EQ(c.height, png.height);
    uint32_t number = 0;
    ASSERT_TRUE(tarvex::sim::readFrameCounter(png.pixels.data(), png.width, png.height, number));
    EXPECT_EQ(0u, differentPixels(scene(c.width, c.height, c.scale, number), png));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PngPipeline,
                         ::testing::Values(PngCase{"Full", "", 1280, 1024, 1},
                                           PngCase{"Resolution1", "resolution=1", 640, 512, 2}),
                         [](const ::testing::TestParamInfo<PngCase>& info) {
                             return std::string(info.param.name);
                         });

// 30 frames through x264 into MP4, decoded back: 30 frames of the scene,
// within the encoder's loss.
TEST_F(Pipeline, RecordsMp4ThatDecodesToTheScene) {
    for (const char* element : {"x264enc", "mp4mux", "qtdemux", "avdec_h264", "pngenc"})
        if (!has(element)) GTEST_SKIP() << element << " is not installed";
    launch(
        "tarvexsrc num-buffers=30 exposure=1049 gain=8 resolution=1 ! videoconvert ! x264enc "
        "tune=zerolatency pass=quant quantizer=12 ! mp4mux ! filesink location=" +
        path("movie.mp4"));
    launch("filesrc location=" + path("movie.mp4") +
           " ! qtdemux ! avdec_h264 ! videoconvert ! video/x-raw,format=GRAY8 ! pngenc ! multifilesink "
           "location=" +
           path("decoded-%03d.png"));
    size_t frames = 0;
    for (const auto& entry : fs::directory_iterator(directory_))
        frames += entry.path().filename().string().rfind("decoded-", 0) == 0;
    EXPECT_EQ(30u, frames);

    Picture decoded = readPng(path("decoded-000.png"));
    ASSERT_EQ(640u, decoded.width);
    ASSERT_EQ(512u, decoded.height);
    // Below the frame counter the picture is the scene's, up to the
    // encoder's small errors.
    Picture expected = scene(640, 512, 2, 1);
    uint64_t difference = 0;
    size_t first = size_t{tarvex::sim::COUNTER_BOX_HEIGHT} * decoded.width;
    for (size_t i = first; i < decoded.pixels.size(); ++i)
        difference += static_cast<uint64_t>(std::abs(int{decoded.pixels[i]} - int{expected.pixels[i]}));
    EXPECT_LT(static_cast<double>(difference) / static_cast<double>(decoded.pixels.size() - first), 3.0);
}

}  // namespace
}  // namespace tarvex_test
