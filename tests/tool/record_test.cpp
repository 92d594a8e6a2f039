// tarvex record: one TIFF page per frame with its sequence number and
// timestamp, consecutive numbers on a paced camera at its full rate, and a
// file that is whole however the recording ends (frames, time, Ctrl-C, a
// lost camera).
#include <tiffio.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "frame_files.h"
#include "tiff_recording.h"
#include "tool_fixture.h"

namespace tarvex_test {

namespace {

struct Page {
    uint32_t width = 0, height = 0;
    uint16_t bits = 0;
    uint64_t sequence = 0, timestampNs = 0;
    uint32_t lostByCamera = 0, lostByPool = 0;
    uint32_t stamped = 0;  // the number the camera stamped in the picture
};

// Every page of a TIFF file, read with libtiff. Fails the test on a file
// libtiff cannot read to its end.
std::vector<Page> readPages(const std::string& path) {
    std::vector<Page> pages;
    // "c": the strip as written, not cut into smaller ones by the reader.
    TIFF* file = TIFFOpen(path.c_str(), "rc");
    EXPECT_NE(nullptr, file) << path;
    if (file == nullptr) return pages;
    do {
        Page page;
        TIFFGetField(file, TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(file, TIFFTAG_IMAGELENGTH, &page.height);
        TIFFGetField(file, TIFFTAG_BITSPERSAMPLE, &page.bits);
        char* description = nullptr;
        EXPECT_EQ(1, TIFFGetField(file, TIFFTAG_IMAGEDESCRIPTION, &description));
        unsigned long long sequence = 0, timestamp = 0;
        unsigned camera = 0, pool = 0;
        EXPECT_EQ(
            4,
            std::sscanf(description != nullptr ? description : "",
                        "{\"sequence\":%llu,\"timestamp_ns\":%llu,\"lost_by_camera\":%u,\"lost_by_pool\":%u}",
                        &sequence, &timestamp, &camera, &pool))
            << description;
        page.sequence = sequence;
        page.timestampNs = timestamp;
        page.lostByCamera = camera;
        page.lostByPool = pool;
        std::vector<uint8_t> pixels(static_cast<size_t>(page.width) * page.height);
        EXPECT_EQ(static_cast<tmsize_t>(pixels.size()),
                  TIFFReadEncodedStrip(file, 0, pixels.data(), static_cast<tmsize_t>(pixels.size())));
        EXPECT_TRUE(tarvex::sim::readFrameCounter(pixels.data(), page.width, page.height, page.stamped));
        pages.push_back(page);
    } while (TIFFReadDirectory(file));
    TIFFClose(file);
    return pages;
}

class RecordTest : public ToolTest {
protected:
    // The pages hold consecutive frames from `first` on, each the picture
    // the camera stamped with its number.
    static void expectConsecutive(const std::vector<Page>& pages, uint32_t width, uint32_t height,
                                  uint64_t first = 1) {
        uint64_t previousTime = 0;
        for (size_t i = 0; i < pages.size(); ++i) {
            const Page& page = pages[i];
            EXPECT_EQ(width, page.width);
            EXPECT_EQ(height, page.height);
            EXPECT_EQ(8, page.bits);
            EXPECT_EQ(first + i, page.sequence) << "page " << i;
            EXPECT_EQ(page.sequence, page.stamped) << "page " << i;
            EXPECT_EQ(0u, page.lostByCamera + page.lostByPool);
            EXPECT_GE(page.timestampNs, previousTime);
            previousTime = page.timestampNs;
        }
    }

    static void expectAtRest(int32_t camera) {
        EXPECT_EQ(0, property(camera, TARVEX_SIM_PROP_STREAMING));
        EXPECT_EQ(0, property(camera, TARVEX_SIM_PROP_OPEN_HANDLES));
    }
};

// The paced camera at its full rate: 60 full frames, none lost.
TEST_F(RecordTest, SixtyFramesOfAPacedCameraMakeSixtyPages) {
    ToolRun result = run({"--sim", "UA:paced=1", "record", "--frames", "60", "-o", file("a.tif")});
    ASSERT_EQ(0, result.status) << result;
    EXPECT_NE(std::string::npos, result.out.find("Recorded 60 frames of 1280 x 1024 to ")) << result;
    EXPECT_NE(std::string::npos, result.out.find(", 0 lost\n")) << result;
    std::vector<Page> pages = readPages(file("a.tif"));
    EXPECT_EQ(60u, pages.size());
    expectConsecutive(pages, 1280, 1024);
    EXPECT_EQ(0, tarvex_sim_cameras(nullptr, 0)) << "the camera of --sim is unplugged after the run";
}

TEST_F(RecordTest, ADurationRecordsWhatComesInTheTime) {
    int32_t camera = attach("UA");
    clearLog(camera);
    ToolRun result = run({"record", "--duration", "0.2", "--mode", "2", "-o", file("b.tiff")});
    ASSERT_EQ(0, result.status) << result;
    std::vector<Page> pages = readPages(file("b.tiff"));
    EXPECT_FALSE(pages.empty());
    expectConsecutive(pages, 320, 256);
    EXPECT_NE(std::string::npos,
              result.out.find("Recorded " + std::to_string(pages.size()) + " frames of 320"))
        << result;
    std::vector<std::string> lines = traffic(camera);
    EXPECT_TRUE(
        inOrder(lines, {"code 340 (81920)", "to BC v=1", "code 350", "to BC v=0", "code 344", "close"}));
    expectAtRest(camera);
}

// Ctrl-C: the frames fetched are written, the file is closed whole, and the
// camera is left at rest.
TEST_F(RecordTest, CtrlCClosesTheFileProperly) {
    int32_t camera = attach("UA");
    std::atomic<bool> done{false};
    std::thread interrupter([camera, &done] {
        int64_t frames = 0;
        while (!done && (tarvex_sim_get(camera, TARVEX_SIM_PROP_FRAMES_DELIVERED, &frames), frames < 10))
            std::this_thread::yield();
        tarvex_tool::requestInterrupt();
    });
    ToolRun result = run({"record", "--duration", "60", "--mode", "2", "-o", file("c.tif")});
    done = true;
    interrupter.join();
    EXPECT_EQ(130, result.status) << result;
    EXPECT_NE(std::string::npos, result.err.find("interrupted")) << result;
    std::vector<Page> pages = readPages(file("c.tif"));
    EXPECT_FALSE(pages.empty());
    expectConsecutive(pages, 320, 256);
    EXPECT_NE(std::string::npos, result.out.find("Recorded " + std::to_string(pages.size()) + " frames"))
        << result;
    expectAtRest(camera);
}

TEST_F(RecordTest, ALostCameraLeavesTheFramesBeforeIt) {
    int32_t camera = attach("UA");
    injectFault(camera, TARVEX_SIM_FAULT_DETACH, 350, 20);
    ToolRun result = run({"record", "--frames", "100", "--mode", "2", "-o", file("d.tif")});
    EXPECT_EQ(1, result.status) << result;
    EXPECT_NE(std::string::npos, result.err.find("the camera was lost")) << result;
    std::vector<Page> pages = readPages(file("d.tif"));
    EXPECT_EQ(19u, pages.size());
    expectConsecutive(pages, 320, 256);
}

struct RefusedRecord {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
};

class RefusedRecords : public RecordTest, public ::testing::WithParamInterface<RefusedRecord> {};

TEST_P(RefusedRecords, TouchNoCamera) {
    int32_t camera = attach("UA");
    clearLog(camera);
    ToolRun result = run(GetParam().arguments);
    EXPECT_EQ(2, result.status) << result;
    EXPECT_NE(std::string::npos, result.err.find(GetParam().message)) << result;
    EXPECT_TRUE(traffic(camera).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedRecords,
    ::testing::Values(
        RefusedRecord{"NotTiff", {"record", "--frames", "5", "-o", "a.png"}, "must end in .tif"},
        RefusedRecord{"NoLength", {"record", "-o", "a.tif"}, "--frames N or --duration S"},
        RefusedRecord{"Both", {"record", "-n", "5", "-t", "1", "-o", "a.tif"}, "excludes"},
        RefusedRecord{"NoOutput", {"record", "--frames", "5"}, "--output is required"},
        RefusedRecord{"FramesBeyond64Bits",
                      {"record", "-o", "a.tif", "-n", "18446744073709551616"},
                      "--frames: '18446744073709551616' is more than 18446744073709551615"}),
    [](const auto& info) { return std::string(info.param.name); });

// The frame counts at the edge of a classic file's 3.5 GB, and counts whose
// product with the frame size does not fit in 64 bits.
TEST(BigTiffChoice, FollowsThePixelBytesWithoutOverflow) {
    constexpr uint64_t kFullFrame = 1280 * 1024;
    struct Case {
        uint64_t frames;
        uint64_t frameBytes;
        bool big;
    };
    for (const Case& c :
         {Case{1, kFullFrame, false}, Case{2670, kFullFrame, false}, Case{2671, kFullFrame, true},
          Case{3'500'000'000, 1, false}, Case{3'500'000'001, 1, true},
          // 2^64 / kFullFrame rounded up: the product wraps round to 262,144.
          Case{14'073'748'835'533, kFullFrame, true}, Case{UINT64_MAX, kFullFrame, true},
          Case{UINT64_MAX, 0, false}})
        EXPECT_EQ(c.big, tarvex_tool::needsBigTiff(c.frames, c.frameBytes))
            << c.frames << " x " << c.frameBytes;
}

}  // namespace
}  // namespace tarvex_test
