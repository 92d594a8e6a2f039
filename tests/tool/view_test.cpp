// tarvex view: the server's endpoints from a browser's side, against a
// simulated camera whose traffic shows what reached it. Reading (the state,
// the pictures, a snapshot) sends the camera nothing; a control sends its one
// setting and the answer holds the settings the camera has, also after a
// refusal; a window or mode restarts the stream with frames of the new size;
// a lost camera is reported and taken up again when it comes back.
// Each runs the viewer's session thread, the server's and a grab thread:
// their names carry "Threads" (the ThreadSanitizer stage runs ctest -R Thread).
#include <httplib.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "failures.h"
#include "frame_files.h"
#include "tool_fixture.h"
#include "view/view_server.h"

namespace tarvex_test {
namespace {

using namespace std::chrono_literals;
using tarvex_tool::view::ViewServer;

// The text of a JSON member's value: `"exposure":1049` gives "1049".
std::string member(const std::string& json, const std::string& name, size_t from = 0) {
    std::string key = "\"" + name + "\":";
    size_t at = json.find(key, from);
    if (at == std::string::npos) return "";
    at += key.size();
    size_t end = at;
    int depth = 0;
    for (; end < json.size(); ++end) {
        char c = json[end];
        if (c == '[' || c == '{') ++depth;
        if ((c == ']' || c == '}') && depth-- == 0) break;
        if (c == ',' && depth == 0) break;
    }
    return json.substr(at, end - at);
}

struct Jpeg {
    int width = 0;
    int height = 0;
};

Jpeg jpegSize(const std::string& bytes) {
    tjhandle decoder = tjInitDecompress();
    Jpeg size;
    int subsampling = 0, colours = 0;
    if (tjDecompressHeader3(decoder, reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<unsigned long>(bytes.size()), &size.width, &size.height, &subsampling,
                            &colours) != 0)
        size = {};
    tjDestroy(decoder);
    return size;
}

class ViewThreadsTest : public ToolTest {
protected:
    void startViewer(const char* description = "UA") {
        camera_ = attach(description);
        server_ = std::make_unique<ViewServer>(1);
        server_->start("127.0.0.1", 0);
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
        client_->set_read_timeout(15s);
    }

    void TearDown() override {
        server_.reset();
        ToolTest::TearDown();
    }

    std::string state() {
        auto response = client_->Get("/api/state");
        EXPECT_TRUE(response && response->status == 200);
        return response ? response->body : "";
    }

    httplib::Result control(const std::string& name, const std::string& value) {
        return client_->Post("/api/control", httplib::Params{{"name", name}, {"value", value}});
    }

    // The next picture after `after`, and its id.
    httplib::Result picture(uint64_t after = 0) {
        return client_->Get("/api/frame.jpg?after=" + std::to_string(after));
    }

    // Waits for a picture of width x height.
    ::testing::AssertionResult picturesOfSize(int width, int height) {
        uint64_t after = 0;
        Jpeg last;
        for (int attempt = 0; attempt < 50; ++attempt) {
            auto response = picture(after);
            if (!response) return ::testing::AssertionFailure() << "no answer";
            if (response->status != 200) continue;
            after = std::stoull(response->get_header_value("X-Frame-Id"));
            last = jpegSize(response->body);
            if (last.width == width && last.height == height) return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "pictures stay " << last.width << " x " << last.height;
    }

    // Waits for the state to say the camera is connected (or not).
    bool waitConnected(bool connected) {
        for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
            if (member(state(), "connected") == (connected ? "true" : "false")) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // Traffic lines that change the camera: vendor requests to it and stream starts or stops.
    static std::vector<std::string> settingsTraffic(int32_t camera) {
        std::vector<std::string> lines;
        for (const std::string& line : trafficWithoutPolls(camera))
            if (line.rfind("to ", 0) == 0) lines.push_back(line);
        return lines;
    }

    int32_t camera_ = 0;
    std::unique_ptr<ViewServer> server_;
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(ViewThreadsTest, ReadingSendsTheCameraNothingButTheStream) {
    startViewer();
    ASSERT_TRUE(picturesOfSize(1280, 1024));
    clearLog(camera_);

    auto page = client_->Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(200, page->status);
    EXPECT_NE(std::string::npos, page->body.find("<canvas id=\"picture\""));
    std::string json = state();
    auto snapshot = client_->Get("/api/snapshot.png");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(200, snapshot->status);

    // Frame reads only: no vendor request, no stop or start.
    EXPECT_EQ(std::vector<std::string>{}, settingsTraffic(camera_));
    EXPECT_EQ("true", member(json, "connected"));
    EXPECT_EQ("\"UA\"", member(json, "identification"));
    EXPECT_EQ("true", member(json, "has_port"));
    EXPECT_EQ("1049", member(json, "exposure"));
    EXPECT_EQ("[0,0,1280,1024]", member(json, "window"));
    // The histogram counts every pixel of the picture.
    std::string bins = member(json, "histogram");
    uint64_t pixels = 0;
    for (size_t at = 1; at < bins.size();) {
        size_t comma = bins.find_first_of(",]", at);
        pixels += std::stoull(bins.substr(at, comma - at));
        at = comma + 1;
    }
    EXPECT_EQ(1280u * 1024u, pixels);

    // The snapshot is the picture shown, as a PNG file, its frame counter readable.
    writeFile("snapshot.png", snapshot->body);
    Picture png = readPng(file("snapshot.png"));
    ASSERT_EQ(1280u, png.width);
    ASSERT_EQ(1024u, png.height);
    uint32_t number = 0;
    EXPECT_TRUE(tarvex::sim::readFrameCounter(png.pixels.data(), png.width, png.height, number));
    EXPECT_GT(number, 0u);
}

TEST_F(ViewThreadsTest, AnAddressInUseIsRefusedBeforeTheCameraIsOpened) {
    startViewer();
    clearLog(camera_);
    ViewServer second(1);
    EXPECT_THROW(second.start("127.0.0.1", server_->port()), tarvex_tool::ToolFailure);
    for (const std::string& line : traffic(camera_)) EXPECT_NE(0u, line.rfind("open", 0)) << line;
}

TEST_F(ViewThreadsTest, EachRequestGetsAPictureNewerThanTheOneItNames) {
    startViewer();
    auto first = picture(0);
    ASSERT_TRUE(first);
    ASSERT_EQ(200, first->status);
    EXPECT_EQ("image/jpeg", first->get_header_value("Content-Type"));
    uint64_t id = std::stoull(first->get_header_value("X-Frame-Id"));
    auto next = picture(id);
    ASSERT_TRUE(next);
    ASSERT_EQ(200, next->status);
    EXPECT_GT(std::stoull(next->get_header_value("X-Frame-Id")), id);
    EXPECT_GT(std::stoull(next->get_header_value("X-Frame-Sequence")),
              std::stoull(first->get_header_value("X-Frame-Sequence")));
    Jpeg size = jpegSize(next->body);
    EXPECT_EQ(1280, size.width);
    EXPECT_EQ(1024, size.height);
}

struct ControlCase {
    const char* name;
    const char* control;
    const char* value;
    int status;
    std::vector<std::string> traffic;  // the vendor requests it sends
    const char* member;                // the setting in the answer
    const char* shown;                 // its value there
};
void PrintTo(const ControlCase& c, std::ostream* out) {
    *out << c.name;
}

class ViewControlThreadsTest : public ViewThreadsTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ViewControlThreadsTest, SendsOneSettingAndAnswersWithTheCamerasSettings) {
    const ControlCase& c = GetParam();
    startViewer();
    clearLog(camera_);

    auto response = control(c.control, c.value);

    ASSERT_TRUE(response);
    EXPECT_EQ(c.status, response->status) << response->body;
    EXPECT_EQ(c.traffic, settingsTraffic(camera_));
    EXPECT_EQ(c.shown, member(response->body, c.member)) << response->body;
    EXPECT_EQ(c.status == 200 ? "true" : "false", member(response->body, "ok"));
    EXPECT_EQ(c.shown, member(state(), c.member));
}

INSTANTIATE_TEST_SUITE_P(
    Controls, ViewControlThreadsTest,
    ::testing::Values(
        ControlCase{"exposure", "exposure", "500", 200, {"to B0 v=3 i=0 [09 01 F4]"}, "exposure", "500"},
        ControlCase{"gain1", "gain1", "20", 200, {"to B0 v=3 i=0 [2B 00 14]"}, "gains", "[8,20,8,8]"},
        ControlCase{"mirror", "mirror", "1", 200, {"to B0 v=3 i=0 [20 93 84]"}, "mirror", "true"},
        ControlCase{"adcMode", "adc_mode", "3", 200, {"to B5 v=3 i=0 [03]"}, "adc_mode", "3"},
        ControlCase{"portOutput",
                    "output2",
                    "1",
                    200,
                    {"to D1 v=56 i=0 [38]"},
                    "outputs",
                    "[null,null,1,null,null,null,null]"},
        ControlCase{"exposureTooHigh", "exposure", "16384", 400, {}, "exposure", "1049"},
        ControlCase{"notANumber", "gain0", "12x", 400, {}, "gains", "[8,8,8,8]"},
        ControlCase{"windowOutside", "window", "1000,0,640,512", 400, {}, "window", "[0,0,1280,1024]"},
        ControlCase{"modeWithoutSize", "mode", "3", 400, {}, "mode", "0"},
        ControlCase{"unknown", "focus", "1", 400, {}, "exposure", "1049"}),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

TEST_F(ViewThreadsTest, ARefusedSettingLeavesTheValueTheCameraKept) {
    startViewer();
    ASSERT_EQ(200, control("exposure", "700")->status);
    fail(camera_, 9, 0xB0);  // the next sensor write fails

    auto refused = control("exposure", "900");

    ASSERT_TRUE(refused);
    EXPECT_EQ(409, refused->status);
    EXPECT_EQ("false", member(refused->body, "ok"));
    EXPECT_EQ("\"ERR_REQUEST_FAILED\"", member(refused->body, "result_name")) << refused->body;
    EXPECT_EQ("700", member(refused->body, "exposure"));
    EXPECT_EQ("700", member(state(), "exposure"));
}

TEST_F(ViewThreadsTest, ANewModeOrWindowRestartsTheStreamWithFramesOfItsSize) {
    startViewer();
    ASSERT_TRUE(picturesOfSize(1280, 1024));
    clearLog(camera_);

    auto mode = control("mode", "1");
    ASSERT_TRUE(mode);
    EXPECT_EQ(200, mode->status) << mode->body;
    EXPECT_EQ("[0,0,640,512]", member(mode->body, "window"));
    EXPECT_TRUE(picturesOfSize(640, 512));
    // Stopped, the mode and the window sent, started again with the new frame size.
    std::vector<std::string> lines = traffic(camera_);
    EXPECT_TRUE(
        inOrder(lines, {"to BC v=0", "to B0 v=3 i=0 [1E", "to B0 v=9 i=0 [01 00 0C 00 14 03 FF 04 FF]",
                        "code 340 (327680)", "to BC v=1"}));

    EXPECT_EQ(200, control("window", "10,20,100,50")->status);
    EXPECT_TRUE(picturesOfSize(100, 50));
    EXPECT_EQ("[10,20,100,50]", member(state(), "window"));
}

TEST_F(ViewThreadsTest, ALostCameraIsReportedAndTakenUpAgainWithItsSettings) {
    startViewer();
    ASSERT_EQ(200, control("exposure", "2000")->status);

    ASSERT_EQ(0, tarvex_sim_detach(camera_));
    ASSERT_TRUE(waitConnected(false));
    std::string lost = state();
    EXPECT_NE(std::string::npos, member(lost, "message").find("lost")) << lost;
    auto refused = control("exposure", "2500");
    ASSERT_TRUE(refused);
    EXPECT_EQ(503, refused->status);

    camera_ = tarvex_sim_attach("UA");
    ASSERT_GT(camera_, 0);
    ASSERT_TRUE(waitConnected(true));
    EXPECT_TRUE(picturesOfSize(1280, 1024));
    EXPECT_EQ("2000", member(state(), "exposure"));
    EXPECT_EQ(2000, sensorRegister(camera_, 0x09) & 0x3FFF);
}

}  // namespace
}  // namespace tarvex_test
