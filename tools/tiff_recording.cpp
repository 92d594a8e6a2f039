/*
 * Writes frames into a libtiff file page by page. The constructor opens the file with per-file
 * handlers that store libtiff's last error in message_. addPage writes one directory per frame,
 * and close flushes and closes. Every thrown message is built by failure() from the path and that
 * stored text. The destructor closes without reporting anything, so close() must be called to
 * learn whether the file was finished.
 */
#include "tiff_recording.h"

#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "failures.h"
#include "tarvex.hpp"

namespace tarvex_tool {

namespace {

// libtiff's messages for one file go to the recording, which puts the last
// one into its failure.
int keepMessage(TIFF*, void* userData, const char* module, const char* format, va_list arguments) {
    char text[256];
    // vsnprintf truncates a longer message to 255 characters.
    std::vsnprintf(text, sizeof text, format, arguments);
    auto* message = static_cast<std::string*>(userData);
    *message = module != nullptr && module[0] != '\0' ? std::string(module) + ": " + text : text;
    return 1;
}

// Warnings are dropped, so message_ only ever holds an error.
int ignoreMessage(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

}  // namespace

std::string TiffRecording::failure(const std::string& what) const {
    std::string text = path_ + ": " + what;
    if (!message_.empty()) text += " (" + message_ + ")";
    // The BigTIFF hint is added only when libtiff's stored error names the size limit.
    if (message_.find("Maximum TIFF file size exceeded") != std::string::npos)
        text += "; a classic TIFF file holds 4 GiB: record again with --bigtiff";
    return text;
}

bool needsBigTiff(uint64_t frames, uint64_t frameBytes) {
    constexpr uint64_t kClassicTiffBytes = 3'500'000'000;
    // Dividing instead of multiplying keeps the test free of overflow. For 1,000,000-byte frames
    // the limit is 3500 frames, so 3501 need BigTIFF. A zero frame size never does.
    return frameBytes != 0 && frames > kClassicTiffBytes / frameBytes;
}

bool isTiffName(const std::string& path) {
    std::string lower(path);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto endsWith = [&lower](const char* suffix) {
        size_t length = std::strlen(suffix);
        // The name must be strictly longer than the suffix, so ".tif" alone does not count.
        return lower.size() > length && lower.compare(lower.size() - length, length, suffix) == 0;
    };
    return endsWith(".tif") || endsWith(".tiff");
}

TiffRecording::TiffRecording(const std::string& path, bool big) : path_(path) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) throw ToolFailure(path + ": out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepMessage, &message_);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreMessage, nullptr);
    // Mode "w8" makes libtiff write BigTIFF.
    file_ = TIFFOpenExt(path.c_str(), big ? "w8" : "w", options);
    // The options can go once the file is open. The handler's user data points at message_, which
    // lives as long as this object.
    TIFFOpenOptionsFree(options);
    if (file_ == nullptr) throw ToolFailure(failure("cannot create the file"));
}

TiffRecording::~TiffRecording() {
    if (file_ != nullptr) TIFFClose(file_);
}

void TiffRecording::addPage(const tarvex::Frame& frame) {
    uint32_t width = frame.width(), height = frame.height();
    const uint8_t* pixels = frame.data();
    uint32_t bytes = width * height;
    if (!frame.complete()) {
        // A short frame is zero-filled to the full width times height. Copying the smaller of the
        // two sizes keeps the copy inside the buffer.
        padded_.assign(bytes, 0);
        std::memcpy(padded_.data(), pixels, std::min(frame.bytes(), bytes));
        pixels = padded_.data();
    }
    char description[192];
    std::snprintf(description, sizeof description,
                  "{\"sequence\":%llu,\"timestamp_ns\":%llu,\"lost_by_camera\":%u,\"lost_by_pool\":%u}",
                  static_cast<unsigned long long>(frame.sequence()),
                  static_cast<unsigned long long>(frame.timestampNs()), frame.lostByCamera(),
                  frame.lostByPool());
    TIFFSetField(file_, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(file_, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(file_, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(file_, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(file_, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(file_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(file_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(file_, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // The whole page is one strip, so strip 0 is its only write.
    TIFFSetField(file_, TIFFTAG_ROWSPERSTRIP, height);
    // PageNumber is 16-bit, so page indexes clamp at 65535. The total is written as 0.
    TIFFSetField(file_, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(std::min<uint64_t>(pages_, 0xFFFF)), 0);
    TIFFSetField(file_, TIFFTAG_IMAGEDESCRIPTION, description);
    TIFFSetField(file_, TIFFTAG_SOFTWARE, "tarvex record");
    // Uncompressed 8-bit data is written as it is; libtiff does not change it.
    if (TIFFWriteEncodedStrip(file_, 0, const_cast<uint8_t*>(pixels), bytes) < 0 ||
        !TIFFWriteDirectory(file_))
        throw ToolFailure(failure("cannot write page " + std::to_string(pages_ + 1)));
    // Counted only after the page is written, so a failure message numbers the page pages_ + 1.
    ++pages_;
}

void TiffRecording::close() {
    if (file_ == nullptr) return;
    // The flush result is taken before closing, so a failed finish can be reported after the
    // handle is gone.
    bool flushed = TIFFFlush(file_) != 0;
    TIFFClose(file_);
    // Cleared before the throw, so a second close() and the destructor do nothing.
    file_ = nullptr;
    if (!flushed) throw ToolFailure(failure("cannot finish the file"));
}

}  // namespace tarvex_tool
