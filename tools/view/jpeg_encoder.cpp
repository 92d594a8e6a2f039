/*
 * Wraps one TurboJPEG compressor handle that encodes one-byte grey frames, with grey subsampling,
 * into a caller's fixed buffer.
 */
#include "jpeg_encoder.h"

#include <turbojpeg.h>

#include <new>

namespace tarvex_tool::view {

JpegEncoder::JpegEncoder(int quality) : handle_(tjInitCompress()), quality_(quality) {
    // A null handle from tjInitCompress is reported as an allocation failure.
    if (handle_ == nullptr) throw std::bad_alloc();
}

JpegEncoder::~JpegEncoder() {
    tjDestroy(handle_);
}

size_t JpegEncoder::bound(uint32_t width, uint32_t height) {
    return tjBufSize(static_cast<int>(width), static_cast<int>(height), TJSAMP_GRAY);
}

size_t JpegEncoder::encode(const uint8_t* pixels, uint32_t width, uint32_t height, uint8_t* out,
                           size_t capacity) {
    unsigned char* destination = out;
    // The size goes in as the buffer's capacity and comes back as the bytes written; pitch 0 below
    // means rows lie width bytes apart.
    unsigned long size = capacity;
    // NOREALLOC: the encoder writes into `out` and fails rather than allocate a larger one.
    int failed = tjCompress2(handle_, pixels, static_cast<int>(width), 0, static_cast<int>(height), TJPF_GRAY,
                             &destination, &size, TJSAMP_GRAY, quality_, TJFLAG_NOREALLOC | TJFLAG_FASTDCT);
    return failed != 0 ? 0 : static_cast<size_t>(size);
}

}  // namespace tarvex_tool::view
