/*
 * Turns a firmware or EEPROM image file into a flat byte vector that starts at address 0, either
 * by taking the bytes as they are or by decoding Intel HEX records. loadImageFile reads the file
 * through readInputFile under a size cap that depends on the format the file may have. It then
 * settles the format, by extension first and then by the first non-blank character, and either
 * parses the text or copies the bytes. parseIntelHex reports problems as std::invalid_argument
 * with a line number, and loadImageFile rethrows these as UsageError naming the path; an image
 * with no bytes is refused.
 */
#include "firmware_image.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "failures.h"
#include "input_file.h"

namespace tarvex_tool {

namespace {

// Gives 0..15 for a hex digit of either case and -1 otherwise, so the caller has to check both
// nibbles.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The least dense Intel HEX, one data byte per record, takes 15 characters a
// byte (":01AAAA00DDCC" and a line end); twice that leaves room for address
// records, blank lines and data given twice.
constexpr uint64_t kHexCharactersPerByte = 32;

// Only builds the exception; the caller throws it. Line numbers start at 1 and count blank lines
// too.
std::invalid_argument lineError(size_t line, const std::string& why) {
    return std::invalid_argument("line " + std::to_string(line) + ": " + why);
}

// A dot before the last slash or backslash belongs to a directory, so "fw.d/image" gives "" while
// "fw/Image.HEX" gives ".hex"; the dot is kept and the result is lowercased.
std::string lowerExtension(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool looksLikeIntelHexByName(const std::string& path) {
    std::string extension = lowerExtension(path);
    return extension == ".hex" || extension == ".ihx" || extension == ".ihex";
}

// Empty or all-blank content gives false.
bool startsLikeIntelHex(const std::string& content) {
    size_t first = content.find_first_not_of(" \t\r\n");
    return first != std::string::npos && content[first] == ':';
}

}  // namespace

LoadedImage parseIntelHex(std::string_view text, uint32_t limit) {
    LoadedImage image;
    image.format = ImageFileFormat::IntelHex;
    uint64_t base = 0;
    bool ended = false;
    size_t lineNumber = 0;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(position, end - position);
        // Steps past the newline; a last line without one sets end to text.size(), which ends the
        // loop.
        position = end + 1;
        ++lineNumber;
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
        // Blank lines are skipped before the end-of-file check, so trailing blank lines after the
        // end record are accepted.
        if (line.empty()) continue;
        if (ended) throw lineError(lineNumber, "a record after the end-of-file record");
        if (line[0] != ':') throw lineError(lineNumber, "a record starts with ':'");
        // Eleven characters is ':' plus ten digits, the five fixed bytes (count, two of address,
        // type, checksum). An odd number of digits is refused here, so line[i + 1] below always
        // exists.
        if (line.size() < 11 || (line.size() - 1) % 2 != 0)
            throw lineError(lineNumber, "a record is ':' and an even number of hex digits, at least 10");

        std::vector<uint8_t> bytes;
        for (size_t i = 1; i < line.size(); i += 2) {
            int high = hexDigit(line[i]), low = hexDigit(line[i + 1]);
            if (high < 0 || low < 0) throw lineError(lineNumber, "not a hex digit");
            bytes.push_back(static_cast<uint8_t>(high * 16 + low));
        }
        uint8_t count = bytes[0];
        // A record declaring 0x10 data bytes must hold 21 bytes, i.e. 42 hex digits.
        if (bytes.size() != static_cast<size_t>(count) + 5u)
            throw lineError(lineNumber, "the record's length does not match its byte count");
        // All bytes, the checksum included, must add to 0 modulo 256.
        uint8_t sum = 0;
        for (uint8_t byte : bytes) sum = static_cast<uint8_t>(sum + byte);
        if (sum != 0) throw lineError(lineNumber, "checksum mismatch");

        // The 16-bit record address is big-endian and is added to the base set by the last 02 or
        // 04 record.
        uint32_t offset = static_cast<uint32_t>(bytes[1]) << 8 | bytes[2];
        uint8_t type = bytes[3];
        const uint8_t* data = bytes.data() + 4;
        switch (type) {
            case 0x00: {
                // Done in 64 bits so the sum cannot wrap. With base 0x10000, offset 0xFFF0 and 16
                // bytes the record ends at 0x20000, which a limit of 0x20000 accepts.
                uint64_t address = base + offset;
                if (address + count > limit)
                    throw lineError(lineNumber,
                                    "data beyond the image's " + std::to_string(limit) + " bytes");
                // Records may come in any order: the image grows to the highest end seen and gaps
                // stay 0x00. A later record over the same addresses overwrites the earlier one,
                // and dataBytes counts both.
                if (image.bytes.size() < address + count) image.bytes.resize(address + count, 0x00);
                std::copy(data, data + count, image.bytes.begin() + static_cast<std::ptrdiff_t>(address));
                image.dataBytes += count;
                break;
            }
            case 0x01:
                ended = true;
                break;
            case 0x02:
                if (count != 2) throw lineError(lineNumber, "an extended segment address has 2 bytes");
                // A segment value of 0x1000 gives base 0x10000.
                base = (static_cast<uint64_t>(data[0]) << 8 | data[1]) << 4;
                break;
            case 0x04:
                if (count != 2) throw lineError(lineNumber, "an extended linear address has 2 bytes");
                // A linear value of 0x0001 gives base 0x10000.
                base = (static_cast<uint64_t>(data[0]) << 8 | data[1]) << 16;
                break;
            // Start address records are accepted without checking their byte count.
            case 0x03:
            case 0x05:
                break;
            default:
                throw lineError(lineNumber, "unknown record type " + std::to_string(type));
        }
    }
    // This error names no line, since it concerns the file as a whole.
    if (!ended) throw std::invalid_argument("no end-of-file record (:00000001FF)");
    return image;
}

// The caller's format wins; Auto is settled only after the file is read.
LoadedImage loadImageFile(const std::string& path, ImageFileFormat format, uint32_t limit) {
    bool hexByName = looksLikeIntelHexByName(path);
    bool maybeHex = format == ImageFileFormat::IntelHex || (format == ImageFileFormat::Auto && hexByName);
    // HEX text is far larger than the image it describes, so the read cap is limit times 32 unless
    // the format is Binary. A limit of 65536 lets up to 2 MiB of text in.
    uint64_t fileLimit = format == ImageFileFormat::Binary ? limit : uint64_t{limit} * kHexCharactersPerByte;
    // The callback chooses a message that fits the format the file was expected to have.
    std::string content = readInputFile(path, fileLimit, [&](uint64_t size) {
        if (maybeHex)
            return path + ": " + std::to_string(size) +
                   " bytes, more than an Intel HEX file of an image of " + std::to_string(limit) +
                   " bytes takes";
        return path + ": " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
               " the image can hold";
    });

    bool hexByContent = false;
    if (format == ImageFileFormat::Auto) {
        // The content is looked at only when the name does not already mark the file as HEX;
        // hexByContent then adds the --format binary hint to a parse error.
        hexByContent = !hexByName && startsLikeIntelHex(content);
        format = hexByName || hexByContent ? ImageFileFormat::IntelHex : ImageFileFormat::Binary;
    }

    LoadedImage image;
    if (format == ImageFileFormat::IntelHex) {
        try {
            image = parseIntelHex(content, limit);
        } catch (const std::invalid_argument& error) {
            // A flat image may well begin with ':' (0x3A).
            throw UsageError(path + ": not a valid Intel HEX file: " + error.what() +
                             (hexByContent ? "; if it is a flat binary image, give --format binary" : ""));
        }
    } else {
        // An Auto file that turned out binary was read with the larger HEX cap, so its size is
        // checked against the image limit again here.
        if (content.size() > limit)
            throw UsageError(path + ": " + std::to_string(content.size()) + " bytes, more than the " +
                             std::to_string(limit) + " the image can hold");
        image.bytes.assign(content.begin(), content.end());
        image.format = ImageFileFormat::Binary;
        // The cast cannot lose bytes, since the size is at most limit, itself a uint32_t.
        image.dataBytes = static_cast<uint32_t>(content.size());
    }
    // Catches an empty binary file and a HEX file that holds only end or address records.
    if (image.bytes.empty()) throw UsageError(path + ": the image is empty");
    return image;
}

}  // namespace tarvex_tool
