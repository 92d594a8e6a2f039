// The device-interface class the simulated cameras are published under,
// written once: its text (in capitals, as a class is named) and the part of
// each device path (in small letters, as the system writes paths) are made
// from these numbers, and so is the Windows driver's GUID.
//
// The library has its own copy: the simulator plays the system and its driver
// independently of the library, so that a wrong class in either shows.
#pragma once

#include <cstdint>

namespace tarvex::sim {

struct InterfaceClassId {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

inline constexpr InterfaceClassId CAMERA_INTERFACE_CLASS = {
    0x2217C0A0, 0x97CF, 0x11DE, {0xA8, 0x07, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": 38 characters and a zero.
inline constexpr uint32_t INTERFACE_CLASS_TEXT_BYTES = 39;

// Writes the class as text, with capital or small hexadecimal digits.
inline void formatInterfaceClass(const InterfaceClassId& id, bool smallLetters,
                                 char (&out)[INTERFACE_CLASS_TEXT_BYTES]) {
    const char* digits = smallLetters ? "0123456789abcdef" : "0123456789ABCDEF";
    uint32_t at = 0;
    auto hex = [&](uint32_t value, int count) {
        for (int shift = 4 * (count - 1); shift >= 0; shift -= 4) out[at++] = digits[(value >> shift) & 0xF];
    };
    out[at++] = '{';
    hex(id.data1, 8);
    out[at++] = '-';
    hex(id.data2, 4);
    out[at++] = '-';
    hex(id.data3, 4);
    out[at++] = '-';
    for (int i = 0; i < 8; ++i) {
        if (i == 2) out[at++] = '-';
        hex(id.data4[i], 2);
    }
    out[at++] = '}';
    out[at] = 0;
}

}  // namespace tarvex::sim
