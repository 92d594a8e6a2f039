/*
 * Parses text descriptions of simulated cameras and builds their default model strings. A
 * description is an identification followed by ':'-separated key=value options. A list is either
 * comma-separated descriptions or a bare count with options, which makes that many cameras
 * described as "2". Parsing works on Text views into the caller's buffer, copies values only into
 * CameraDescription, and Refusal keeps just the first problem along with its byte offset into the
 * whole input.
 */
#include "camera_description.h"

#include <cstring>

#include "frame_stream.h"
#include "tarvex_sim.h"

namespace tarvex::sim {

namespace {

// A view of bytes inside the input: it owns nothing and is not NUL-terminated.
struct Text {
    const char* data;
    uint32_t length;

    // An exact match: the lengths must agree, so "model" does not match "models". `word` must be
    // NUL-terminated.
    bool equals(const char* word) const {
        uint32_t wordLength = static_cast<uint32_t>(std::strlen(word));
        return wordLength == length && std::memcmp(data, word, length) == 0;
    }
    // Splits at the first `separator`: this keeps the head, the tail is returned.
    Text splitAt(char separator, bool* found) {
        for (uint32_t i = 0; i < length; ++i) {
            if (data[i] != separator) continue;
            // For "model=abc" split at '=', the head becomes "model" and the tail "abc". A
            // separator in the last position gives an empty tail.
            Text tail{data + i + 1, length - i - 1};
            length = i;
            *found = true;
            return tail;
        }
        *found = false;
        // With no separator the head stays whole. The empty tail points at the head's end, so
        // offsets taken from it still fall inside the input.
        return Text{data + length, 0};
    }
};

// Accepts decimal digits, or hex after a 0x or 0X prefix. Signs, spaces and empty text are
// refused.
bool parseNumber(Text text, uint32_t max, uint32_t* value) {
    uint32_t base = 10;
    uint32_t i = 0;
    // "0x" alone is only 2 long, so it is read as decimal and refused at the 'x'.
    if (text.length > 2 && text.data[0] == '0' && (text.data[1] == 'x' || text.data[1] == 'X')) {
        base = 16;
        i = 2;
    }
    if (i == text.length) return false;
    uint64_t result = 0;
    for (; i < text.length; ++i) {
        char c = text.data[i];
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return false;
        }
        result = result * base + digit;
        // Checking after every digit keeps result at most max * 16 + 15, which fits in 64 bits.
        // With max 0xFF, "256" is refused at its last digit.
        if (result > max) return false;
    }
    *value = static_cast<uint32_t>(result);
    return true;
}

// `out` must hold MAX_STRING_UNITS + 1 bytes because a NUL is appended. On refusal nothing is
// written.
bool copyText(Text text, char* out, uint32_t* length) {
    if (text.length > MAX_STRING_UNITS) return false;
    std::memcpy(out, text.data, text.length);
    out[text.length] = 0;
    *length = text.length;
    return true;
}

// Keeps the first reason why the text is refused, and where.
struct Refusal {
    const char* text;
    DescriptionProblem* problem;

    // Always returns false, so callers can return refuse(...) directly. The offset is the distance
    // from the start of the whole input to `at`.
    bool refuse(const char* what, const char* at) const {
        // Later refusals and a null problem pointer record nothing; the caller still gets false.
        if (problem != nullptr && problem->what == nullptr) {
            problem->what = what;
            problem->offset = static_cast<uint32_t>(at - text);
        }
        return false;
    }
};

// `at` is the start of the option, so every refusal points at its key.
bool parseOption(Text option, CameraDescription& description, const Refusal& refusal) {
    const char* at = option.data;
    bool found;
    Text value = option.splitAt('=', &found);
    if (!found) return refusal.refuse("an option without '=' (options are key=value)", at);
    uint32_t number;
    if (option.equals("model")) {
        description.hasModel = true;
        if (!copyText(value, description.model, &description.modelLength))
            return refusal.refuse("model= is longer than 126 characters", at);
        return true;
    }
    if (option.equals("serial")) {
        description.hasSerial = true;
        // The serial is also limited so that DEFAULT_MODEL_PREFIX followed by the serial fits in
        // MAX_STRING_UNITS when composeModel builds the default model.
        if (!copyText(value, description.serial, &description.serialLength) ||
            value.length + sizeof DEFAULT_MODEL_PREFIX - 1 > MAX_STRING_UNITS)
            return refusal.refuse("serial= is longer than 117 characters", at);
        return true;
    }
    if (option.equals("release")) {
        if (!parseNumber(value, 0xFFFF, &number))
            return refusal.refuse("release= takes a number from 0 to 0xFFFF", at);
        description.release = static_cast<uint16_t>(number);
        return true;
    }
    if (option.equals("number")) {
        // Zero is refused because a number of 0 means none was given: the count form only numbers
        // cameras when number is not 0.
        if (!parseNumber(value, MAX_NUMBER, &number) || number == 0)
            return refusal.refuse("number= takes a number from 1 to 65535", at);
        description.number = number;
        return true;
    }
    if (option.equals("paced")) {
        if (!parseNumber(value, 1, &number)) return refusal.refuse("paced= takes 0 or 1", at);
        description.paced = static_cast<int32_t>(number);
        return true;
    }
    if (option.equals("ring")) {
        // A ring holds 1 to FrameStream::MAX_RING_FRAMES frames; 0 is refused.
        if (!parseNumber(value, FrameStream::MAX_RING_FRAMES, &number) || number == 0)
            return refusal.refuse("ring= takes a number from 1 to 64", at);
        description.ringFrames = number;
        return true;
    }
    if (option.equals("inputs")) {
        if (!parseNumber(value, 0xFF, &number))
            return refusal.refuse("inputs= takes a number from 0 to 0xFF", at);
        description.inputs = static_cast<int32_t>(number);
        return true;
    }
    return refusal.refuse("an unknown key (the keys are model, serial, release, number, paced, ring, inputs)",
                          at);
}

// The options after an identification (or a count).
bool parseOptions(Text rest, bool any, CameraDescription& description, const Refusal& refusal) {
    // `any` tells whether a ':' came before `rest`. Each pass splits off one option, so
    // "model=a:ring=4" gives "model=a" and then "ring=4". An empty option, such as one after a
    // trailing ':', is refused for lacking '='.
    while (any) {
        Text option = rest;
        rest = option.splitAt(':', &any);
        if (!parseOption(option, description, refusal)) return false;
    }
    return true;
}

// True only for a non-empty run of decimal digits. This chooses the count form of a list.
bool isCount(Text text) {
    if (text.length == 0) return false;
    for (uint32_t i = 0; i < text.length; ++i) {
        if (text.data[i] < '0' || text.data[i] > '9') return false;
    }
    return true;
}

// Resets the description first, so every option not given keeps its default. The identification is
// the text before the first ':'.
int32_t parseDescription(Text ident, CameraDescription& description, const Refusal& refusal) {
    description = CameraDescription{};
    bool any;
    Text rest = ident.splitAt(':', &any);
    if (ident.length == 0) {
        refusal.refuse("a camera without an identification", ident.data);
        return TARVEX_SIM_EINVAL;
    }
    for (uint32_t i = 0; i < ident.length; ++i) {
        if (ident.data[i] == ',' || ident.data[i] == 0) {
            refusal.refuse("a ',' or a NUL character in the identification", ident.data + i);
            return TARVEX_SIM_EINVAL;
        }
    }
    // `at` is saved before ident may be replaced, so a too-long refusal points into the input and
    // not at a built-in string.
    const char* at = ident.data;
    // The identifications "1" and "2" are replaced by DEFAULT_IDENT_VARIANT_1 and
    // DEFAULT_IDENT_VARIANT_2.
    if (ident.equals("1")) {
        ident = Text{DEFAULT_IDENT_VARIANT_1, sizeof DEFAULT_IDENT_VARIANT_1 - 1};
    } else if (ident.equals("2")) {
        ident = Text{DEFAULT_IDENT_VARIANT_2, sizeof DEFAULT_IDENT_VARIANT_2 - 1};
    }
    if (!copyText(ident, description.ident, &description.identLength)) {
        refusal.refuse("an identification longer than 126 characters", at);
        return TARVEX_SIM_EINVAL;
    }
    return parseOptions(rest, any, description, refusal) ? 0 : TARVEX_SIM_EINVAL;
}

}  // namespace

// Clears *problem before parsing. problem may be null.
int32_t parseCameraDescription(const char* text, uint32_t length, CameraDescription& description,
                               DescriptionProblem* problem) {
    if (problem != nullptr) *problem = DescriptionProblem{};
    return parseDescription(Text{text, length}, description, Refusal{text, problem});
}

int32_t parseCameraList(const char* text, uint32_t length, CameraList& list, DescriptionProblem* problem) {
    if (problem != nullptr) *problem = DescriptionProblem{};
    Refusal refusal{text, problem};
    list.count = 0;
    if (length == 0) return 0;  // an empty list attaches no camera
    Text whole{text, length};
    bool hasComma = false;
    // A comma anywhere selects the list form. In that form a digits-only item such as "3" in "3,1"
    // is an identification, not a count.
    for (uint32_t i = 0; i < length; ++i) hasComma = hasComma || text[i] == ',';
    if (!hasComma) {
        Text head = whole;
        bool any;
        Text rest = head.splitAt(':', &any);
        // The count form, such as "3:ring=8", makes three identical cameras with a ring of 8. "0"
        // succeeds with an empty list.
        if (isCount(head)) {
            uint32_t count;
            // Counts above 1000000 fail to parse and are reported as too many cameras.
            if (!parseNumber(head, 1000000, &count)) {
                refusal.refuse("more than 64 cameras", text);
                return TARVEX_SIM_ENOSPACE;
            }
            CameraDescription description;
            // The base is the description of "2" with the options applied on top. That parse
            // passes no problem pointer, and any option error returns TARVEX_SIM_EINVAL.
            if (parseCameraDescription("2", 1, description) != 0 ||
                !parseOptions(rest, any, description, refusal)) {
                return TARVEX_SIM_EINVAL;
            }
            // The count is checked after the options, so a bad option is reported before an
            // excessive count.
            if (count > MAX_CAMERAS) {
                refusal.refuse("more than 64 cameras", text);
                return TARVEX_SIM_ENOSPACE;
            }
            // With number=65534 and a count of 3, the last camera would be 65536, which is over
            // the limit of 65535, so the list is refused.
            if (description.number != 0 && description.number + count - 1 > MAX_NUMBER) {
                refusal.refuse("number= leaves no room for the cameras after the first (at most 65535)",
                               text);
                return TARVEX_SIM_EINVAL;
            }
            for (uint32_t i = 0; i < count; ++i) {
                list.specs[i] = description;
                // number=K numbers the cameras K, K+1, ...
                if (description.number != 0) list.specs[i].number = description.number + i;
            }
            list.count = count;
            return 0;
        }
    }
    // The list form: each comma-separated item is a full description, parsed into the next spec.
    bool more = true;
    while (more) {
        Text item = whole;
        whole = item.splitAt(',', &more);
        // Checked before each item is parsed, so the 65th item is refused at its first character.
        if (list.count == MAX_CAMERAS) {
            refusal.refuse("more than 64 cameras", item.data);
            return TARVEX_SIM_ENOSPACE;
        }
        // parseDescription resets this spec. On failure list.count does not include it, but the
        // specs parsed before it remain.
        int32_t result = parseDescription(item, list.specs[list.count], refusal);
        if (result != 0) return result;
        ++list.count;
    }
    return 0;
}

// Writes `value` zero-padded on the left to at least `digits` characters and returns how many were
// written, with no terminator. 42 with 4 digits gives "0042", and 12345 is written in full.
// reversed holds the ten digits of the largest uint32_t.
uint32_t formatDecimal(uint32_t value, uint32_t digits, char* out) {
    char reversed[10];
    uint32_t length = 0;
    do {
        reversed[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    uint32_t written = 0;
    for (uint32_t i = length; i < digits; ++i) out[written++] = '0';
    while (length != 0) out[written++] = reversed[--length];
    return written;
}

// Returns an explicit model verbatim. Otherwise it builds DEFAULT_MODEL_PREFIX followed by the
// serial, or the camera number padded to 4 digits. The result is cut to `capacity`, is not
// NUL-terminated, and its length is returned.
uint32_t composeModel(const CameraDescription& description, uint32_t number, char* out, uint32_t capacity) {
    if (description.hasModel) {
        uint32_t length = description.modelLength < capacity ? description.modelLength : capacity;
        std::memcpy(out, description.model, length);
        return length;
    }
    // Room for the prefix (sizeof counts its NUL), the longest serial, and up to 10 digits.
    char text[sizeof DEFAULT_MODEL_PREFIX + MAX_STRING_UNITS + 10];
    uint32_t length = sizeof DEFAULT_MODEL_PREFIX - 1;
    std::memcpy(text, DEFAULT_MODEL_PREFIX, length);
    if (description.hasSerial) {
        std::memcpy(text + length, description.serial, description.serialLength);
        length += description.serialLength;
    } else {
        // Camera number 7 appends "0007" after the prefix.
        length += formatDecimal(number, 4, text + length);
    }
    if (length > capacity) length = capacity;
    std::memcpy(out, text, length);
    return length;
}

}  // namespace tarvex::sim
