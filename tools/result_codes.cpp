/*
 * Turns numeric results into a name and a meaning for messages. Library results are named first by
 * the library itself, then by small tables of driver statuses, system error codes and simulator
 * results. Anything else gets a built name from its number. The format functions join a
 * description and the number as "NAME (number): meaning".
 */
#include "result_codes.h"

#include <cstdio>

#include "tarvex.h"
#include "tarvex_sim.h"

namespace tarvex_tool {

namespace {

// One table row: the code, its printed name and the sentence shown after it.
struct KnownCode {
    int64_t code;
    const char* name;
    const char* meaning;
};

// The library's result codes are named and explained by tarvex.h; a frame
// transfer also passes the driver's negative statuses through unchanged.
constexpr KnownCode kDriverStatuses[] = {
    {-1073741807, "USBD_STATUS_XACT_ERROR", "the driver reports a USB transaction error on the frame stream"},
    {-1073741806, "USBD_STATUS_BABBLE_DETECTED", "the driver reports babble detected on the frame stream"},
};

constexpr KnownCode kSystemErrors[] = {
    {2, "ERROR_FILE_NOT_FOUND", "the camera's driver cannot be found"},
    {5, "ERROR_ACCESS_DENIED", "access denied: the camera was removed while it was open"},
    {31, "ERROR_GEN_FAILURE", "a device attached to the system is not functioning"},
    {87, "ERROR_INVALID_PARAMETER", "the driver refused a parameter"},
    {122, "ERROR_INSUFFICIENT_BUFFER", "the buffer given to the driver is too small"},
    {1167, "ERROR_DEVICE_NOT_CONNECTED", "the camera is not connected"},
};

constexpr KnownCode kSimResults[] = {
    {TARVEX_SIM_EINVAL, "TARVEX_SIM_EINVAL", "the simulated-camera description or argument is not valid"},
    {TARVEX_SIM_ENOCAMERA, "TARVEX_SIM_ENOCAMERA", "there is no simulated camera with that id"},
    {TARVEX_SIM_ENOSPACE, "TARVEX_SIM_ENOSPACE",
     "no room for another simulated camera (names taken, too many cameras)"},
    {TARVEX_SIM_ENODRIVER, "TARVEX_SIM_ENODRIVER", "the simulated camera's driver cannot be reached"},
    {TARVEX_SIM_ETIMEOUT, "TARVEX_SIM_ETIMEOUT",
     "the wait for the simulated camera ended without its condition"},
};

// Linear search of a fixed table whose size comes from the template; returns nullptr when the code
// is absent.
template <size_t N>
const KnownCode* find(const KnownCode (&table)[N], int64_t code) {
    for (const KnownCode& known : table)
        if (known.code == code) return &known;
    return nullptr;
}

std::string format(const CodeText& text, const char* number) {
    return text.name + " (" + number + "): " + text.meaning;
}

}  // namespace

CodeText describeResult(int32_t code) {
    // The library's own name wins, so a code it knows is never looked up in the driver table.
    if (const char* name = TarvexResultName(code)) return {name, TarvexResultText(code)};
    if (const KnownCode* known = find(kDriverStatuses, code)) return {known->name, known->meaning};
    char name[32];
    // A negative unknown code is shown as its unsigned 32-bit pattern in hex, so -1 is named
    // "status 0xFFFFFFFF".
    if (code < 0) {
        std::snprintf(name, sizeof name, "status 0x%08X", static_cast<uint32_t>(code));
        return {name, "a negative status that the driver reported"};
    }
    std::snprintf(name, sizeof name, "status %d", code);
    return {name, "a result this program does not know"};
}

CodeText describeSystemError(uint32_t code) {
    // The unsigned code is compared against the table's 64-bit entries, so it is never
    // sign-extended.
    if (const KnownCode* known = find(kSystemErrors, code)) return {known->name, known->meaning};
    char name[32];
    std::snprintf(name, sizeof name, "system error %u", code);
    return {name, "the driver call failed with this system error code"};
}

CodeText describeSimResult(int32_t code) {
    if (const KnownCode* known = find(kSimResults, code)) return {known->name, known->meaning};
    char name[32];
    std::snprintf(name, sizeof name, "simulator result %d", code);
    return {name, "a result this program does not know"};
}

// The number is always decimal. For -1, when neither the library nor the driver table knows it,
// the result is "status 0xFFFFFFFF (-1): a negative status that the driver reported".
std::string formatResult(int32_t code) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", code);
    return format(describeResult(code), number);
}

std::string formatSystemError(uint32_t code) {
    char number[16];
    std::snprintf(number, sizeof number, "%u", code);
    return format(describeSystemError(code), number);
}

std::string formatSimResult(int32_t code) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", code);
    return format(describeSimResult(code), number);
}

}  // namespace tarvex_tool
