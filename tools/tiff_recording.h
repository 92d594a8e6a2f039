// A recording as a multi-page TIFF file (libtiff): one uncompressed 8-bit
// grey page per frame, each page carrying the frame's sequence number,
// timestamp and losses in its ImageDescription tag as one line of JSON,
//   {"sequence":12,"timestamp_ns":3038174920113,"lost_by_camera":0,"lost_by_pool":0}
// and its place in the recording in its PageNumber tag.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvex {
class Frame;
}

struct tiff;

namespace tarvex_tool {

class TiffRecording {
public:
    // Creates `path`: a BigTIFF file when `big` (beyond the 4 GiB of a
    // classic TIFF file). Throws ToolFailure when it cannot be created.
    TiffRecording(const std::string& path, bool big);
    ~TiffRecording();
    TiffRecording(const TiffRecording&) = delete;
    TiffRecording& operator=(const TiffRecording&) = delete;

    // Appends the frame as a page (a short frame is completed with black).
    // Throws ToolFailure when the page cannot be written.
    void addPage(const tarvex::Frame& frame);

    // Writes what is left and closes the file. Throws ToolFailure.
    void close();

    uint64_t pages() const { return pages_; }
    const std::string& path() const { return path_; }

private:
    // "PATH: what (libtiff's last message)".
    std::string failure(const std::string& what) const;

    std::string path_;
    std::string message_;  // libtiff's last message about this file
    tiff* file_ = nullptr;
    uint64_t pages_ = 0;
    std::vector<uint8_t> padded_;  // a short frame completed with black
};

// Whether a recording of `frames` frames of `frameBytes` bytes each is to be
// written as BigTIFF: beyond 3.5 GB of pixels, so that a classic file's tags
// and offsets still fit in its 4 GiB. Any count, up to the largest, is
// answered without overflow.
bool needsBigTiff(uint64_t frames, uint64_t frameBytes);

// Whether `path` ends in .tif or .tiff (any case).
bool isTiffName(const std::string& path);

}  // namespace tarvex_tool
