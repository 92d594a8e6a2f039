// The tool's Intel HEX reader on arbitrary text. Whatever the text, it either
// gives an image within the limit or refuses it with std::invalid_argument
// naming a line (or the missing end record); nothing else escapes. An image
// it gives, written out again as Intel HEX, reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "firmware_image.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// The image as 16-byte data records from address 0 and an end record.
std::string writeIntelHex(const std::vector<uint8_t>& image) {
    std::string text;
    char line[64];
    for (size_t at = 0; at < image.size(); at += 16) {
        size_t count = image.size() - at < 16 ? image.size() - at : 16;
        unsigned sum = static_cast<unsigned>(count) + (at >> 8 & 0xFF) + (at & 0xFF);
        int length = std::snprintf(line, sizeof line, ":%02X%04X00", static_cast<unsigned>(count),
                                   static_cast<unsigned>(at));
        for (size_t i = 0; i < count; ++i) {
            length += std::snprintf(line + length, sizeof line - static_cast<size_t>(length), "%02X",
                                    image[at + i]);
            sum += image[at + i];
        }
        std::snprintf(line + length, sizeof line - static_cast<size_t>(length), "%02X\n",
                      (0x100 - (sum & 0xFF)) & 0xFF);
        text += line;
    }
    return text + ":00000001FF\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return -1;
    // The first byte picks the limit: the firmware's 64 KiB, the EEPROM's
    // 65535 bytes, or a small one whose edge the input can reach.
    const uint32_t limits[] = {0x10000, 0xFFFF, 256, 17};
    uint32_t limit = limits[data[0] % 4];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    tarvex_tool::LoadedImage image;
    try {
        image = tarvex_tool::parseIntelHex(text, limit);
    } catch (const std::invalid_argument& error) {
        std::string_view why = error.what();
        require(why.rfind("line ", 0) == 0 || why.rfind("no end-of-file record", 0) == 0);
        return 0;
    }
    require(image.format == tarvex_tool::ImageFileFormat::IntelHex);
    require(image.bytes.size() <= limit);
    if (image.bytes.empty()) return 0;

    tarvex_tool::LoadedImage again = tarvex_tool::parseIntelHex(writeIntelHex(image.bytes), limit);
    require(again.bytes == image.bytes);
    return 0;
}
