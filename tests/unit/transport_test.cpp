// Vendor requests, the busy poll and firmware loading, seen from the
// simulated camera's log.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/win32.h"
#include "support/row_names.h"
#include "transport/vendor_request.h"
#include "unit/raw_device_fixture.h"

namespace tarvex {
namespace {

using tarvex_test::rowName;
class TransportTest : public tarvex_test::RawDeviceTest {
protected:
    // Keeps, in log order, the entries with code 6 or 9 for one request. In these tests these are
    // the vendor reads and writes of that request.
    std::vector<tarvex_sim_call> vendorCalls(uint8_t request) {
        std::vector<tarvex_sim_call> selected;
        for (const tarvex_sim_call& call : calls(camera_)) {
            if ((call.code == 6 || call.code == 9) && call.request == request) selected.push_back(call);
        }
        return selected;
    }
};

// Value 0x12345 and index 0xABCDEF keep only their low 16 bits, 0x2345 and 0xCDEF, and these are
// stored low byte first as 45 23 and EF CD.
TEST(RequestBlocks, VendorRequestIsLaidOutByteByByteLittleEndian) {
    VendorRequest block = makeVendorRequest(DEVICE_TO_HOST, 0xBB, 0x12345, 0xABCDEF);
    const uint8_t expected[10] = {1, 2, 0, 0, 0xBB, 0, 0x45, 0x23, 0xEF, 0xCD};
    EXPECT_EQ(0, std::memcmp(expected, block.bytes, sizeof expected));
}

// The CPU byte, 1 here, is the last byte of the block itself, because this request has no data
// stage.
TEST(RequestBlocks, FirmwareByteRequestCarriesTheCpuByte) {
    FirmwareByteRequest block = makeFirmwareByteRequest(1);
    const uint8_t expected[10] = {0xA0, 0, 0x00, 0xE6, 0, 0, 1, 0, 0, 1};
    EXPECT_EQ(0, std::memcmp(expected, block.bytes, sizeof expected));
}

// The log line shows the byte twice: as value 128 (0x80) and as the single data byte.
TEST_F(TransportTest, OneByteRequestCarriesItsByteInValueAndData) {
    EXPECT_EQ(0, writeVendorByte(device_, 0xB5, 0x80));
    EXPECT_EQ(traffic(camera_), (std::vector<std::string>{"to B5 v=128 i=0 [80]"}));
}

// A read of 65541 bytes sends 65541 & 0xFFFF = 5 as its value, but the call still asks for all
// 65541 bytes.
TEST_F(TransportTest, BlockLengthsFrom65536OnKeepOnlyTheirLow16BitsInTheValue) {
    std::vector<uint8_t> buffer(65536 + 5);
    EXPECT_EQ(0, readVendorBytes(device_, 0xBB, 0, buffer.data(), static_cast<uint32_t>(buffer.size())));
    std::vector<tarvex_sim_call> reads = vendorCalls(0xBB);
    ASSERT_EQ(1u, reads.size());
    EXPECT_EQ(5, reads[0].value);
    EXPECT_EQ(65541u, reads[0].out_size);
}

// The read call for 0xC1 is made to return fewer bytes than asked, and the one-byte read fails
// instead of reporting a partial result.
TEST_F(TransportTest, ReadThatReturnsFewerBytesFails) {
    shortCount(camera_, 6, 0xC1);
    uint8_t byte = 0;
    EXPECT_EQ(ERR_REQUEST_FAILED, readVendorBytes(device_, 0xC1, 0, &byte, 1));
}

TEST_F(TransportTest, FailedCallFailsTheRequest) {
    fail(camera_, 9, 0xB5);
    EXPECT_EQ(ERR_REQUEST_FAILED, writeVendorByte(device_, 0xB5, 2));
}

// The chunks are listed in the order they are sent. Each pairs the load address sent as value,
// which equals the chunk's offset in the image, with the bytes it carries.
struct DownloadCase {
    uint32_t length;
    std::vector<std::pair<uint16_t, uint32_t>> chunks;  // value, length
};

class DownloadChunking : public TransportTest, public ::testing::WithParamInterface<DownloadCase> {};

// The image goes out in chunks of at most 64 bytes, each with index 0. 100 bytes give (0, 64) and
// (64, 36), 128 bytes give two full chunks, and an empty image sends nothing and still succeeds.
TEST_P(DownloadChunking, SendsChunksOf64AtTheirOffsets) {
    const DownloadCase& c = GetParam();
    std::vector<uint8_t> image(c.length);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(0, downloadFirmware(device_, image.data(), c.length));
    std::vector<tarvex_sim_call> sent = vendorCalls(0xA0);
    ASSERT_EQ(c.chunks.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(c.chunks[i].first, sent[i].value) << "chunk " << i;
        EXPECT_EQ(c.chunks[i].second, sent[i].out_size) << "chunk " << i;
        EXPECT_EQ(0, sent[i].index);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, DownloadChunking,
                         ::testing::Values(DownloadCase{0, {}}, DownloadCase{100, {{0, 64}, {64, 36}}},
                                           DownloadCase{128, {{0, 64}, {64, 64}}}),
                         [](const auto& info) { return rowName("%u_bytes", info.param.length); });

// 65610 bytes make 1025 full chunks and one of 10, 1026 in all. Chunk 1023 starts at 1023 × 64 =
// 0xFFC0. Chunk 1024 starts at 65536, whose low 16 bits are 0, and the last chunk, at 65600, goes
// out with value 64.
TEST_F(TransportTest, DownloadOver64KiBWrapsTheLoadAddress) {
    std::vector<uint8_t> image(65536 + 64 + 10, 0x5A);
    EXPECT_EQ(0, downloadFirmware(device_, image.data(), static_cast<uint32_t>(image.size())));
    std::vector<tarvex_sim_call> sent = vendorCalls(0xA0);
    ASSERT_EQ(1026u, sent.size());
    EXPECT_EQ(0xFFC0, sent[1023].value);
    EXPECT_EQ(0, sent[1024].value);
    EXPECT_EQ(64, sent[1025].value);
    EXPECT_EQ(10u, sent[1025].out_size);
}

// Five chunks are due, but the download returns at the failing chunk, so only three reach the log.
TEST_F(TransportTest, DownloadStopsAtTheFirstFailingChunk) {
    fail(camera_, 9, 0xA0, 3);
    std::vector<uint8_t> image(64 * 5);
    EXPECT_EQ(ERR_REQUEST_FAILED, downloadFirmware(device_, image.data(), 64 * 5));
    EXPECT_EQ(3u, vendorCalls(0xA0).size());
}

// Reading controller memory back from address 0 shows all 130 bytes in order across the chunk
// borders: 64 + 64 + 2.
TEST_F(TransportTest, DownloadedImageLandsInControllerMemory) {
    std::vector<uint8_t> image(130);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(255 - i);
    ASSERT_EQ(0, downloadFirmware(device_, image.data(), 130));
    std::vector<uint8_t> loaded(130);
    tarvex_sim_read_memory(camera_, TARVEX_SIM_MEM_CONTROLLER, 0, loaded.data(), 130);
    EXPECT_EQ(image, loaded);
}

// Each call is logged once with code 12, a 10-byte input block and no output, and the CPU-held
// property follows the byte just written.
TEST_F(TransportTest, CpuByteTravelsInTheBlockWithoutDataStage) {
    EXPECT_EQ(0, writeFirmwareByte(device_, 1));
    EXPECT_EQ(1, property(camera_, TARVEX_SIM_PROP_CPU_HELD));
    EXPECT_EQ(0, writeFirmwareByte(device_, 0));
    EXPECT_EQ(0, property(camera_, TARVEX_SIM_PROP_CPU_HELD));
    std::vector<tarvex_sim_call> all = calls(camera_);
    ASSERT_EQ(2u, all.size());
    EXPECT_EQ(12u, all[0].code);
    EXPECT_EQ(10u, all[0].in_size);
    EXPECT_EQ(0u, all[0].out_size);
}

// The whole 100-byte image goes in a single 0xA2 write with value 0 and index 0xBEEF, with no
// chunking and no poll after it.
TEST_F(TransportTest, EepromImageGoesInOneTransfer) {
    std::vector<uint8_t> image(100, 0x11);
    EXPECT_EQ(0, writeEepromImage(device_, image.data(), 100));
    EXPECT_EQ(traffic(camera_).size(), 1u);
    std::vector<tarvex_sim_call> sent = vendorCalls(0xA2);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0, sent[0].value);
    EXPECT_EQ(0xBEEF, sent[0].index);
    EXPECT_EQ(100u, sent[0].out_size);
}

// With nothing busy, the poll needs just one one-byte status read.
TEST_F(TransportTest, PollEndsAtOnceWhenTheBitIsClear) {
    EXPECT_EQ(0, waitWhileBusy(device_, BUSY_WRITE));
    EXPECT_EQ(traffic(camera_), (std::vector<std::string>{"from B4 v=1 i=0 n=1"}));
}

TEST_F(TransportTest, PollWaitsForTheBitToClear) {
    tarvex_sim_set(camera_, TARVEX_SIM_PROP_BUSY_READS_BIT0, 3);
    uint8_t data = 0;
    EXPECT_EQ(0, writeVendorBytes(device_, 0xBD, 0, &data, 1, BUSY_WRITE));
    EXPECT_EQ(4u, vendorCalls(0xB4).size());  // three busy reads, one clear
}

// The poll runs until at least 1000 ms of virtual clock have passed. The last status read is
// stamped at least 999 ms after the start, and the whole call returns before 1100 ms.
TEST_F(TransportTest, PollTimesOutAfterAtLeast1000ms) {
    tarvex_sim_set(camera_, TARVEX_SIM_PROP_BUSY_READS_BIT0, -1);
    uint8_t data = 0;
    int64_t before = tarvex_sim_clock_ms();
    EXPECT_EQ(ERR_BUSY_TIMEOUT, writeVendorBytes(device_, 0xBD, 0, &data, 1, BUSY_WRITE));
    std::vector<tarvex_sim_call> polls = vendorCalls(0xB4);
    ASSERT_FALSE(polls.empty());
    EXPECT_GE(polls.back().time_us / 1000 - static_cast<uint64_t>(before), 999u);
    EXPECT_GE(tarvex_sim_clock_ms() - before, 1000);
    EXPECT_LT(tarvex_sim_clock_ms() - before, 1100);
}

TEST_F(TransportTest, PollLooksOnlyAtItsOwnBit) {
    // 0xBF sets bit 1 for good; a poll on bit 0 does not wait for it.
    tarvex_sim_set(camera_, TARVEX_SIM_PROP_BUSY_READS_BIT1, -1);
    uint8_t data = 0;
    // The block write itself times out, because BUSY_BLOCK_WRITE polls bit 1, which never clears.
    // The log is then emptied so that only the following bit-0 poll is counted.
    EXPECT_EQ(ERR_BUSY_TIMEOUT, writeVendorBytes(device_, 0xBF, 0, &data, 1, BUSY_BLOCK_WRITE));
    clearLog(camera_);
    EXPECT_EQ(0, waitWhileBusy(device_, BUSY_WRITE));
    EXPECT_EQ(1u, vendorCalls(0xB4).size());
}

// Every status read fails. The poll does not stop at a failed read; it keeps reading until the
// time-out, well over 100 times.
TEST_F(TransportTest, PollWithFailingStatusReadsRunsIntoTheTimeOut) {
    fail(camera_, 6, 0xB4, 1, 0);
    EXPECT_EQ(ERR_BUSY_TIMEOUT, waitWhileBusy(device_, BUSY_WRITE));
    EXPECT_GT(vendorCalls(0xB4).size(), 100u);
}

TEST_F(TransportTest, PollKeepsTheLastStatusWhenAReadFails) {
    // Busy once, then every read fails: the poll keeps testing the busy byte.
    tarvex_sim_set(camera_, TARVEX_SIM_PROP_BUSY_READS_BIT0, 1);
    fail(camera_, 6, 0xB4, 2, 0);
    uint8_t data = 0;
    EXPECT_EQ(ERR_BUSY_TIMEOUT, writeVendorBytes(device_, 0xBA, 0, &data, 1, BUSY_WRITE));
}

// The poll only follows a write that succeeded. A failed 0xBA write returns at once, with no
// status read.
TEST_F(TransportTest, FailedWriteIsNotFollowedByAPoll) {
    fail(camera_, 9, 0xBA);
    uint8_t data = 0;
    EXPECT_EQ(ERR_REQUEST_FAILED, writeVendorBytes(device_, 0xBA, 0, &data, 1, BUSY_WRITE));
    EXPECT_TRUE(vendorCalls(0xB4).empty());
}

}  // namespace
}  // namespace tarvex
