// Names of parameterised test cases, made from their rows, so that each case
// is listed (by CTest too) as Suite/Test/name rather than by its index.
#pragma once

#include <cctype>
#include <cstdio>
#include <string>

namespace tarvex_test {

// A literal input as a name: letters, digits and '_' stay, a space becomes
// '_', other characters are spelt out ("UA:paced=2" is UA_colon_paced_is_2),
// so that inputs differing in one character keep different names.
inline std::string textName(const char* text) {
    if (text == nullptr) return "null";
    if (text[0] == 0) return "empty";
    std::string name;
    for (const char* c = text; *c != 0; ++c) {
        unsigned char byte = static_cast<unsigned char>(*c);
        if (std::isalnum(byte) || byte == '_') {
            name += *c;
            continue;
        }
        switch (byte) {
            case ' ':
                name += "_";
                continue;
            case ',':
                name += "_comma_";
                continue;
            case ':':
                name += "_colon_";
                continue;
            case '=':
                name += "_is_";
                continue;
            case '-':
                name += "minus";
                continue;
            case '.':
                name += "_dot_";
                continue;
            default: {
                char spelt[8];
                std::snprintf(spelt, sizeof spelt, "_x%02X_", byte);
                name += spelt;
            }
        }
    }
    return name;
}

// The same for a name composed with printf.
template <typename... Values>
std::string rowName(const char* format, Values... values) {
    char text[160];
    std::snprintf(text, sizeof text, format, values...);
    return textName(text);
}

}  // namespace tarvex_test
