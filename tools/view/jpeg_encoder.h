// Grey frames to JPEG with libturbojpeg, into a buffer the caller made once
// for the largest frame, so that encoding a frame allocates no buffer of ours.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvex_tool::view {

class JpegEncoder {
public:
    explicit JpegEncoder(int quality = 85);
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // The most bytes a width x height frame can take.
    static size_t bound(uint32_t width, uint32_t height);

    // Encodes `pixels` (width x height, one byte each) into `out`, which holds
    // `capacity` bytes (at least bound()). Returns the bytes written, or 0
    // when the encoder failed.
    size_t encode(const uint8_t* pixels, uint32_t width, uint32_t height, uint8_t* out, size_t capacity);

private:
    void* handle_;
    int quality_;
};

}  // namespace tarvex_tool::view
