// Sequences of calls to the library's 37 exports, read from the fuzzer's
// input, against simulated cameras that the input attaches, unplugs, fails
// and reconfigures on the way. After every call:
//   - a handle that is not open (0, a closed one, a forged or random value)
//     gives TARVEX_ERR_INVALID_HANDLE (or TARVEX_ERR_OUT_OF_RANGE for an
//     argument checked before the handle) and no camera sees a call;
//   - a failed BeginTarvex leaves the handle 0 and nothing open;
//   - the result is one the export's documentation in tarvex.h lists;
//   - no record stays locked, no per-call block stays allocated, and there
//     are as many camera records and driver handles as open cameras.
// After the sequence every camera is closed and unplugged, and every count
// is back to 0. A frame buffer is exactly as large as the frame the library
// fixed at the last start, so AddressSanitizer catches a longer write.
//
// Input: a byte that chooses the naming scheme and the clock's start and
// step, then operations, each an opcode byte and its arguments (0 when the
// input has run out).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <vector>

#include "fuzz_checks.h"
#include "fuzz_input.h"
#include "library_counters.h"
#include "tarvex.h"
#include "tarvex_sim.h"

namespace {

using tarvex_fuzz::Input;
using tarvex_fuzz::LibraryCounters;
using tarvex_fuzz::oneOf;
using tarvex_fuzz::require;

// ---- Timing, for the trace ------------------------------------------------------------------------

// The time-outs run on the virtual clock: calls that reach a camera move it
// on, and so does a look at the tick count that finds it unmoved, so that a
// wait on a camera unplugged under it ends too. Real time is only reported.
int64_t realUs() {
    // Real time is only reported in the trace; it never decides a time-out.
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// It is set by each timed() call and printed by the next trace(), so a trace line shows the cost
// of the call traced just before it.
int64_t lastCallUs = 0;  // how long the last call took, in real time

// Runs `call` and records its real duration in lastCallUs; the call's result passes through
// unchanged, so any export can be wrapped in place.
template <typename Call>
auto timed(Call call) {
    int64_t started = realUs();
    auto result = call();
    lastCallUs = realUs() - started;
    return result;
}

// TARVEX_FUZZ_TRACE=1 prints every step, to follow an input being replayed.
bool tracing = false;

// `result` is printed as a plain int whatever it stands for: a status, a camera id, a count, or
// the packed kind and code of a fault.
void trace(const char* what, const char* target, int32_t result) {
    if (tracing)
        std::fprintf(stderr, "  %-26s %-7s -> %d  (%lld us)\n", what, target, static_cast<int>(result),
                     static_cast<long long>(lastCallUs));
}

// ---- The world of one input -------------------------------------------------------------------------

constexpr size_t kMostCameras = 4;

// The fuzzer's own copy of what the library keeps for one open handle, so that buffers can be
// sized to the frame the library will write.
struct OpenCamera {
    CameraHandle handle;
    int32_t simulated;  // the simulated camera it was opened on
    // A fresh open starts with the whole sensor as its window until a TarvexSetOutputWindow
    // succeeds.
    int64_t windowWidth = TARVEX_SENSOR_WIDTH;
    int64_t windowHeight = TARVEX_SENSOR_HEIGHT;
    // It stays 0 until the first start, so a transfer before any start gets an empty buffer.
    uint32_t frameBytes = 0;  // fixed by the last start
};

// Everything one input has built up. It is rebuilt for each input and torn down by
// closeEverything.
struct World {
    // Ids stay here after a detach, so calls can still be aimed at a camera that has gone.
    std::vector<int32_t> cameras;  // attached by this input, perhaps unplugged since
    std::vector<OpenCamera> open;
    // Handles EndTarvex accepted. They are kept so later calls can reuse them and check that each
    // is refused.
    std::vector<CameraHandle> closed;
    // Values the cameras were told to answer, which the library passes through,
    // and the system errors of calls that fail: 5 on a removed camera, 31 by
    // default, 1167 when a fault unplugs the camera instead of answering.
    std::set<int32_t> transferStatuses;
    // addFault adds to this set the error of each failure fault it plants.
    std::set<int32_t> systemErrors{5, 31, 1167};
    bool numberedNames = false;
};

// Sums the call logs of every camera this input attached. Comparing the sum before and after a
// call shows whether the call reached any camera.
int64_t cameraTraffic(const World& world) {
    int64_t calls = 0;
    for (int32_t camera : world.cameras) {
        int64_t count = tarvex_sim_log_count(camera);
        // Counts of zero or below add nothing to the sum.
        if (count > 0) calls += count;
    }
    return calls;
}

// Runs after every operation that calls the library. It holds the library to one camera record and
// one driver handle per open camera, no lock held and no per-call block between calls.
void checkCounters(const World& world) {
    LibraryCounters now = tarvex_fuzz::readLibraryCounters();
    require(now.outstandingLocks == 0, "a record stays locked after the call");
    require(now.heapBlocks == 0, "a per-call block stays allocated after the call");
    require(now.globalBlocks == world.open.size(), "camera records and open cameras differ");
    require(now.driverHandles == world.open.size(), "driver handles and open cameras differ");
}

// ---- Calls on a handle ----------------------------------------------------------------------------------

enum class Target { Open, Closed, Bogus };

// Describes one call: which kind of handle it was aimed at and whether the export may refuse it
// before looking at the handle.
struct Call {
    Target target = Target::Bogus;
    // It points into World::open. It stays valid only while that vector is not resized, which
    // holds from chooseTarget until the call's results are handled.
    OpenCamera* camera = nullptr;  // the open camera, for Target::Open
    CameraHandle handle = nullptr;
    // When set, a call on a handle that is not open may also answer TARVEX_ERR_OUT_OF_RANGE.
    bool refusableBeforeHandle = false;  // a null pointer or a range checked before the handle
};

// Chooses one of five kinds of handle the library never handed out. The checks in callOnHandle
// then require it to be refused.
CameraHandle forgedHandle(Input& input) {
    switch (input.below(5)) {
        case 0:
            return nullptr;
        case 1:  // the marker and tag of a record handle, any slot and generation
            return reinterpret_cast<CameraHandle>((std::uintptr_t{0x7A} << 56) |
                                                  (std::uintptr_t{input.u32()} << 4) | 0x5);
        // The address of a real object of this program, so it lies in mapped memory.
        case 2: {  // an address of the program's own
            static int somewhere;
            return &somewhere;
        }
        // A pointer with every bit set.
        case 3:
            return reinterpret_cast<CameraHandle>(~std::uintptr_t{0});
        // A 32-bit value widened to a pointer, so the upper half is zero.
        default:
            return reinterpret_cast<CameraHandle>(std::uintptr_t{input.u32()});
    }
}

// Chooses an open handle most of the time and a closed one now and then. Otherwise, or when the
// list chosen from is empty, it chooses a forged one.
Call chooseTarget(Input& input, World& world) {
    Call call;
    uint32_t choice = input.below(8);
    if (choice < 6 && !world.open.empty()) {
        call.target = Target::Open;
        call.camera = &world.open[input.below(static_cast<uint32_t>(world.open.size()))];
        call.handle = call.camera->handle;
    } else if (choice == 6 && !world.closed.empty()) {
        call.target = Target::Closed;
        call.handle = world.closed[input.below(static_cast<uint32_t>(world.closed.size()))];
    } else {
        call.target = Target::Bogus;
        call.handle = forgedHandle(input);
    }
    return call;
}

// Short names for the documented result codes, used in the oneOf lists below.
constexpr int32_t OK = TARVEX_OK;
constexpr int32_t NO_DEVICE = TARVEX_ERR_NO_DEVICE;
constexpr int32_t BAD_HANDLE = TARVEX_ERR_INVALID_HANDLE;
constexpr int32_t UNRECOGNISED = TARVEX_ERR_UNRECOGNISED_DEVICE;
constexpr int32_t NO_MEMORY = TARVEX_ERR_NO_MEMORY;
constexpr int32_t REQUEST = TARVEX_ERR_REQUEST_FAILED;
constexpr int32_t BUSY = TARVEX_ERR_BUSY_TIMEOUT;
constexpr int32_t DRIVER = TARVEX_ERR_DRIVER_CALL;
constexpr int32_t NOT_SUPPORTED = TARVEX_ERR_NOT_SUPPORTED;
constexpr int32_t SELECTOR = TARVEX_ERR_BAD_SELECTOR;
constexpr int32_t RANGE = TARVEX_ERR_OUT_OF_RANGE;
constexpr int32_t STATUS = TARVEX_ERR_STATUS_QUERY;

// A caller's buffer of exactly `bytes` bytes (or none), so that a write past
// its end is caught; its first bytes come from the input.
struct Buffer {
    // It is sized exactly, so AddressSanitizer flags a write even one byte past the end.
    std::vector<uint8_t> bytes;
    bool null = false;
    // A null buffer gives the library a null pointer, which is one of the argument checks it may
    // make before the handle.
    void* data() { return null ? nullptr : bytes.data(); }
};

// Bytes past the first 16 stay zero from resize. A zero-length request yields an empty vector.
Buffer buffer(Input& input, size_t bytes) {
    Buffer b;
    b.null = input.chance(12);
    b.bytes.resize(bytes);
    for (size_t i = 0; i < bytes && i < 16; ++i) b.bytes[i] = input.byte();
    return b;
}

// Lengths at and around byte-count boundaries, each plus 0 to 2. For example 64 becomes 64, 65 or
// 66, and 255 becomes 255, 256 or 257.
uint32_t smallLength(Input& input) {
    return input.pick<uint32_t>({0, 1, 2, 6, 12, 63, 64, 65, 130, 255, 256}) + input.below(3);
}

// Returns either any 32-bit value or a known selector, maybe with random bits above its low byte.
// For example, known 3 with 0x12345678 gives 0x12345603, whose low byte is still 3.
uint32_t selector(Input& input, std::initializer_list<uint32_t> known) {
    if (input.chance(6)) return input.u32();
    return input.pick(known) | (input.chance(4) ? input.u32() & 0xFFFFFF00u : 0);
}

// One export call on `call.handle`, with arguments from the input. Returns
// whether its result is documented, and keeps the camera's record of window
// and frame size as the library keeps it.
int32_t callExport(Input& input, World& world, Call& call, uint32_t which, bool& documented) {
    // The result is returned, and whether it is documented goes out through `documented`. On an
    // open handle the mirrored window and frame size are updated as the library's would be.
    CameraHandle h = call.handle;
    OpenCamera* camera = call.camera;
    int32_t r = 0;
    switch (which) {
        case 0:
            r = timed([&] { return TarvexStartSnap(h); });
            documented = oneOf(r, {OK, BAD_HANDLE, DRIVER});
            // The frame size is refreshed whenever the handle was accepted, even if the driver
            // call failed. For example, a 40 x 30 window gives a 1200-byte frame.
            if (camera != nullptr && r != BAD_HANDLE)
                camera->frameBytes = static_cast<uint32_t>(camera->windowWidth * camera->windowHeight);
            break;
        case 1:
            r = timed([&] { return TarvexStopSnap(h); });
            documented = oneOf(r, {OK, BAD_HANDLE, DRIVER});
            break;
        case 2:
            r = timed([&] { return TarvexAbortSnap(h); });
            documented = oneOf(r, {OK, BAD_HANDLE, DRIVER});
            break;
        case 3: {
            // With no open camera the buffer is 64 bytes, because the call is aimed at a handle
            // that should be refused anyway.
            Buffer frame = buffer(input, camera != nullptr ? camera->frameBytes : 64);
            // An empty buffer is null half the time, so both a null and a zero-length non-null
            // pointer are tried.
            if (frame.bytes.empty()) frame.null = input.chance(2);
            bool noCount = input.chance(16);
            // The count starts at a nonzero value, so a successful transfer must overwrite it to
            // pass the check below.
            uint32_t returned = 0xDEADBEEF;
            call.refusableBeforeHandle = noCount || frame.null;
            r = timed([&] { return TarvexTransfer(h, frame.data(), noCount ? nullptr : &returned); });
            // Statuses the cameras were told to answer also count as documented, because the
            // library passes them through.
            documented = r >= 0 || oneOf(r, {BAD_HANDLE, STATUS, DRIVER, RANGE}) ||
                         world.transferStatuses.count(r) != 0;
            if (r >= 0 && camera != nullptr)
                require(returned <= camera->frameBytes, "a transfer reports more bytes than the frame", r);
            break;
        }
        case 4: {
            bool null = input.chance(12);
            int32_t lastError = 0;
            call.refusableBeforeHandle = null;
            r = timed([&] { return TarvexGetLastError(h, null ? nullptr : &lastError); });
            documented = oneOf(r, {OK, BAD_HANDLE, STATUS, RANGE});
            break;
        }
        case 5: {
            uint32_t mode = selector(input, {0, 1, 2, 3, 4, 0xFF});
            // Only the low byte decides whether the mode is out of range, matching how selector()
            // keeps the known value there.
            call.refusableBeforeHandle = (mode & 0xFF) > 3;
            r = timed([&] { return TarvexSetSnapMode(h, mode); });
            documented = oneOf(r, {OK, RANGE, BAD_HANDLE, NO_MEMORY, REQUEST, BUSY});
            break;
        }
        case 6:
            r = timed([&] { return TarvexTriggerShot(h); });
            documented = oneOf(r, {OK, BAD_HANDLE, NO_MEMORY, REQUEST, BUSY});
            break;
        case 7:
        case 8:
        case 9: {
            uint32_t value = input.u32();
            r = timed([&] {
                return which == 7   ? TarvexSetTriggerPolarity(h, value)
                       : which == 8 ? TarvexSetStrobePolarity(h, value)
                                    : TarvexSetSnapSpeed(h, value);
            });
            // The three setters share one input value and one set of documented results.
            documented = oneOf(r, {OK, BAD_HANDLE, REQUEST});
            break;
        }
        case 10:
            r = timed([&] { return TarvexWaitSync(h); });
            documented = oneOf(r, {OK, BAD_HANDLE});
            break;
        case 11: {
            uint32_t port = selector(input, {0, 1, 2, 3, 4, 5, 6, 7});
            uint32_t value = input.u32();
            r = timed([&] { return TarvexPeriDeviceControl(h, port, value); });
            documented = oneOf(r, {OK, BAD_HANDLE, NOT_SUPPORTED, SELECTOR, REQUEST});
            break;
        }
        case 12: {
            bool null = input.chance(12);
            // The status starts nonzero so both checks below can see whether the library wrote it.
            uint8_t status = 0xAA;
            call.refusableBeforeHandle = null;
            r = timed([&] { return TarvexGetArriveStatus(h, null ? nullptr : &status); });
            documented = oneOf(r, {OK, BAD_HANDLE, NOT_SUPPORTED, REQUEST, RANGE});
            if (!null && r == OK) require(status <= 7, "arrive status beyond bits 0-2", status);
            // Any failure other than a refused handle must leave the status at 0.
            if (!null && r != OK && r != BAD_HANDLE)
                require(status == 0, "arrive status not 0 on failure", r);
            break;
        }
        case 13: {
            uint32_t mode = selector(input, {0, 1, 2, 3, 4});
            call.refusableBeforeHandle = (mode & 0xFF) > 3;
            r = timed([&] { return TarvexSetResolution(h, mode); });
            documented = oneOf(r, {OK, RANGE, BAD_HANDLE, NO_MEMORY, REQUEST, BUSY});
            break;
        }
        case 14: {
            // Any 32-bit position, negative included, is tried.
            int32_t x = static_cast<int32_t>(input.u32());
            int32_t y = static_cast<int32_t>(input.u32());
            int32_t width, height;
            if (input.chance(8)) {
                width = static_cast<int32_t>(input.u32());
                height = static_cast<int32_t>(input.u32());
            } else {
                // Most sizes stay below 2100 on each side, so their buffers stay small.
                width = static_cast<int32_t>(input.u16() % 2100);
                height = static_cast<int32_t>(input.u16() % 2100);
            }
            // Frames beyond 4 Mpixel would need buffers that large: the
            // fuzzer keeps to sizes the library refuses or that stay small.
            int64_t pixels = static_cast<int64_t>(width) * height;
            // Negative sizes fall under `width < 4 || height < 3`, because the cast from u32 can
            // make them negative.
            bool refused = width < 4 || height < 3 || pixels > INT32_MAX;
            // Only the u32 path can get here, since values below 2100 square to less than 2100 *
            // 2100. For example, 3000 x 2000 is 6,000,000 pixels, is not refused, and is cut to 4
            // x 4.
            if (!refused && pixels > 2100 * 2100) width = height = 4;
            call.refusableBeforeHandle = refused;
            r = timed([&] { return TarvexSetOutputWindow(h, x, y, width, height); });
            documented = oneOf(r, {OK, RANGE, BAD_HANDLE, NO_MEMORY, REQUEST, BUSY});
            // The mirror follows the library only on success, so a refused window leaves the old
            // frame size for the next start.
            if (camera != nullptr && r == OK) {
                camera->windowWidth = width;
                camera->windowHeight = height;
            }
            break;
        }
        case 15: {
            int32_t horizontal = static_cast<int32_t>(input.u32()),
                    vertical = static_cast<int32_t>(input.u32());
            r = timed([&] { return TarvexSetDelay(h, horizontal, vertical); });
            documented = oneOf(r, {OK, BAD_HANDLE, NO_MEMORY, REQUEST, BUSY});
            break;
        }
        case 16: {
            // Values beyond 0 and 1 are included to see how the enable argument is handled.
            int32_t unused = static_cast<int32_t>(input.u32()), enable = input.pick<int32_t>({0, 1, -1, 7});
            r = timed([&] { return TarvexEnableVideoMirror(h, unused, enable); });
            documented = oneOf(r, {OK, BAD_HANDLE, NO_MEMORY, REQUEST, BUSY});
            break;
        }
        case 17:
        case 18:
        case 19: {
            uint32_t control = selector(input, {0, 1, 2, 16, 17, 18, 19, 20});
            // A random right shift of 0 to 31 spreads the values from full 32-bit numbers down to
            // 0 and 1.
            int32_t value = static_cast<int32_t>(input.u32() >> input.below(32));
            r = timed([&] {
                return which == 17   ? TarvexADCControl(h, control, value)
                       : which == 18 ? TarvexAGCControl(h, control, value)
                                     : TarvexAECControl(h, control, value);
            });
            documented = oneOf(r, {OK, BAD_HANDLE, SELECTOR, NO_MEMORY, REQUEST, BUSY});
            break;
        }
        case 20: {
            uint32_t type = selector(input, {0, 1, 2, 3, 4, 16, 18, 0x110});
            bool noSize = input.chance(12);
            int32_t size = input.pick<int32_t>({0, 1, 2, 12, 16, 24, -1, 3, 100});
            // A size of zero or below gets an empty buffer, whatever size the call is told.
            Buffer record = buffer(input, size > 0 ? static_cast<size_t>(size) : 0);
            call.refusableBeforeHandle = noSize || record.null;
            r = timed([&] { return TarvexGetDeviceInfo(h, type, record.data(), noSize ? nullptr : &size); });
            documented = oneOf(r, {OK, BAD_HANDLE, SELECTOR, DRIVER, NO_MEMORY, REQUEST, BUSY, RANGE});
            break;
        }
        case 21: {
            Buffer slot = buffer(input, 12);
            call.refusableBeforeHandle = slot.null;
            r = timed([&] { return TarvexGetSlotInfo(h, slot.data()); });
            documented = oneOf(r, {OK, BAD_HANDLE, DRIVER, RANGE}) || world.systemErrors.count(r) != 0;
            break;
        }
        case 22: {
            uint32_t type = selector(input, {0, 1, 2, 3, 4, 5});
            bool noSize = input.chance(12);
            int32_t size = input.pick<int32_t>({0, 1, 2, 17, 64, -3});
            // The buffer is at least one byte even when the size passed is 0, 1 or negative.
            Buffer data = buffer(input, size > 1 ? static_cast<size_t>(size) : 1);
            call.refusableBeforeHandle = noSize || data.null;
            r = timed([&] { return TarvexDeviceControl(h, type, data.data(), noSize ? nullptr : &size); });
            documented = oneOf(r, {OK, BAD_HANDLE, SELECTOR, REQUEST, RANGE});
            break;
        }
        case 23: {
            uint32_t command = selector(input, {0, 1, 2, 3, 37, 40, 48, 256, 0x125});
            bool noSize = input.chance(12);
            uint32_t size = smallLength(input);
            // What `data` points to: a block of *size bytes, a byte, a strobe
            // record, a 32-bit word, two bytes, or a query with pointers of its own.
            int32_t selectorWord = input.pick<int32_t>({0, 1, 2, 3, -1});
            uint32_t answer = 0, answerBytes = 0;
            CommandQuery query{input.pick<int32_t>({12, 14, 13}),
                               input.chance(8) ? nullptr : &selectorWord,
                               4,
                               input.chance(8) ? nullptr : &answer,
                               4,
                               input.chance(3) ? nullptr : &answerBytes};
            // The buffer's length follows what the command reads. Unknown commands such as 0x125
            // get an empty buffer, and commands 0 to 2 get exactly the size the call is told.
            size_t bytes = command <= 2     ? size
                           : command == 3   ? 1
                           : command == 37  ? sizeof(StrobeSetup)
                           : command == 40  ? sizeof(int32_t)
                           : command == 48  ? 2
                           : command == 256 ? sizeof query
                                            : 0;
            Buffer data = buffer(input, bytes);
            // The query holds pointers to locals of this call, which stay alive through the call.
            // A null pointer in it is one of the cases tried.
            if (command == 256 && !data.null) std::memcpy(data.bytes.data(), &query, sizeof query);
            // Half the time command 40's word is all zero rather than input bytes.
            if (command == 40 && !data.null && input.chance(2)) std::memset(data.bytes.data(), 0, bytes);
            call.refusableBeforeHandle = noSize || data.null;
            r = timed([&] { return TarvexCommand(h, command, data.data(), noSize ? nullptr : &size); });
            documented = oneOf(r, {OK, BAD_HANDLE, SELECTOR, REQUEST, BUSY, STATUS, NO_MEMORY, RANGE});
            break;
        }
        case 24:
            r = timed([&] { return Tarvex8051Hold(h); });
            documented = oneOf(r, {OK, BAD_HANDLE, REQUEST});
            break;
        case 25:
            r = timed([&] { return Tarvex8051Run(h); });
            documented = oneOf(r, {OK, BAD_HANDLE, REQUEST});
            break;
        case 26:
        case 27: {
            uint32_t length = smallLength(input);
            Buffer image = buffer(input, length);
            call.refusableBeforeHandle = image.null;
            const auto* bytes = static_cast<const uint8_t*>(image.data());
            r = timed([&] {
                return which == 26 ? TarvexAnchorDownload(h, bytes, length)
                                   : TarvexLoadEEPROM(h, bytes, length);
            });
            documented = oneOf(r, {OK, BAD_HANDLE, REQUEST, RANGE});
            break;
        }
        case 28: {
            uint32_t address = input.u32();
            uint32_t length = smallLength(input);
            Buffer bytes = buffer(input, length);
            call.refusableBeforeHandle = bytes.null;
            r = timed([&] { return TarvexDeviceMemRead(h, address, bytes.data(), length); });
            documented = oneOf(r, {OK, BAD_HANDLE, REQUEST, RANGE});
            break;
        }
        case 29: {
            uint32_t address = input.chance(4) ? input.u32() : input.u16() % 1100;
            uint32_t length = smallLength(input);
            Buffer bytes = buffer(input, length);
            // Set always, because the address range is checked against the device without the
            // handle.
            call.refusableBeforeHandle = true;  // the range may be refused before the handle
            r = timed([&] { return TarvexDeviceMemWrite(h, address, bytes.data(), length); });
            documented = oneOf(r, {OK, BAD_HANDLE, RANGE, REQUEST, BUSY});
            break;
        }
        case 30:
        case 31: {
            uint32_t start = input.chance(4) ? input.u32() : input.byte();
            // Now and then a count just past 16 bits, 0x10000 to 0x10003; otherwise 0 to 39
            // registers.
            uint32_t count = input.chance(8) ? 0x10000u + input.below(4) : input.below(40);
            // A count of 0x10000 or more gets a buffer sized only by its low 16 bits, from 0 to 3
            // registers.
            Buffer values = buffer(input, (count & 0xFFFF) * sizeof(uint16_t));
            call.refusableBeforeHandle = values.null;
            auto* registers = static_cast<uint16_t*>(values.data());
            r = timed([&] {
                return which == 30 ? TarvexI2CRead(h, start, registers, count)
                                   : TarvexI2CWrite(h, start, registers, count);
            });
            documented = oneOf(r, {OK, BAD_HANDLE, NO_MEMORY, REQUEST, BUSY, RANGE});
            break;
        }
        case 32:
        case 33: {
            uint32_t length = smallLength(input);
            Buffer bytes = buffer(input, length);
            call.refusableBeforeHandle = bytes.null;
            r = timed([&] {
                return which == 32 ? TarvexBulkRead(h, bytes.data(), length)
                                   : TarvexBulkWrite(h, bytes.data(), length);
            });
            documented = oneOf(r, {OK, BAD_HANDLE, DRIVER, RANGE});
            break;
        }
        default:
            break;
    }
    return r;
}

// With BeginTarvex, EndTarvex and TarvexGetDeviceNumber, these make up the 37 exports.
constexpr uint32_t kHandleExports = 34;  // every export that takes a handle, but EndTarvex
// The order must match the case numbers in callExport, because `which` indexes both.
constexpr const char* kExportNames[kHandleExports] = {
    "TarvexStartSnap",         "TarvexStopSnap",       "TarvexAbortSnap",       "TarvexTransfer",
    "TarvexGetLastError",      "TarvexSetSnapMode",    "TarvexTriggerShot",     "TarvexSetTriggerPolarity",
    "TarvexSetStrobePolarity", "TarvexSetSnapSpeed",   "TarvexWaitSync",        "TarvexPeriDeviceControl",
    "TarvexGetArriveStatus",   "TarvexSetResolution",  "TarvexSetOutputWindow", "TarvexSetDelay",
    "TarvexEnableVideoMirror", "TarvexADCControl",     "TarvexAGCControl",      "TarvexAECControl",
    "TarvexGetDeviceInfo",     "TarvexGetSlotInfo",    "TarvexDeviceControl",   "TarvexCommand",
    "Tarvex8051Hold",          "Tarvex8051Run",        "TarvexAnchorDownload",  "TarvexLoadEEPROM",
    "TarvexDeviceMemRead",     "TarvexDeviceMemWrite", "TarvexI2CRead",         "TarvexI2CWrite",
    "TarvexBulkRead",          "TarvexBulkWrite"};

const char* targetName(Target target) {
    return target == Target::Open ? "open" : target == Target::Closed ? "closed" : "bogus";
}

// The input chooses the export before the handle. The camera traffic is sampled before the call,
// so a refused handle is caught if it reaches any camera.
void callOnHandle(Input& input, World& world) {
    uint32_t which = input.below(kHandleExports);
    Call call = chooseTarget(input, world);
    int64_t trafficBefore = cameraTraffic(world);
    bool documented = false;
    int32_t r = callExport(input, world, call, which, documented);
    trace(kExportNames[which], targetName(call.target), r);
    if (call.target != Target::Open) {
        // A handle that is not open passes only if it gives BAD_HANDLE, or gives RANGE when the
        // export checked an argument first.
        require(r == BAD_HANDLE || (r == RANGE && call.refusableBeforeHandle),
                "a handle that is not open was not refused", r);
        require(cameraTraffic(world) == trafficBefore, "a refused handle reached a camera", r);
    } else {
        // The export's name goes to stderr before require stops the run, so the failing export is
        // known.
        if (!documented) std::fprintf(stderr, "api_sequence_fuzzer: %s\n", kExportNames[which]);
        require(documented, "a result the export does not document", r);
    }
    checkCounters(world);
}

// ---- Opening and closing -----------------------------------------------------------------------------

// The simulated camera that camera `index` is, as the library will find it:
// the index-th attached camera, or with numbered names the one of that number.
int32_t cameraAt(int32_t index, const World& world) {
    // The 64 slots cap how many attached cameras can be looked up by position.
    int32_t ids[64];
    int32_t count = tarvex_sim_cameras(ids, 64);
    // Indexes below 1 match no camera, and neither does a failed list.
    if (index < 1 || count < 0) return 0;
    if (!world.numberedNames) return index <= count && index <= 64 ? ids[index - 1] : 0;
    for (int32_t i = 0; i < count && i < 64; ++i) {
        int64_t number = 0;
        // A camera with numbered names is matched by its number property, not its place in the
        // list.
        if (tarvex_sim_get(ids[i], TARVEX_SIM_PROP_NUMBER, &number) == 0 && number == index) return ids[i];
    }
    return 0;
}

void begin(Input& input, World& world) {
    // The signed cast and % 7 give an index from -6 to 6. For example, byte 0xFA is -6, and 0xF9
    // is -7, which gives 0. So 0 and negative indexes reach BeginTarvex too.
    int32_t index = static_cast<int8_t>(input.byte()) % 7;
    bool nullHandle = input.chance(16);
    // The handle starts non-null so that a failed open must clear it, which is checked below.
    CameraHandle handle = reinterpret_cast<CameraHandle>(std::uintptr_t{0x5A5A});
    // Counters are read before the call, so a failed open can be checked for anything it left
    // open.
    LibraryCounters before = tarvex_fuzz::readLibraryCounters();
    int32_t simulated = cameraAt(index, world);
    int32_t r = timed([&] { return BeginTarvex(index, nullHandle ? nullptr : &handle); });
    trace("BeginTarvex", nullHandle ? "null" : "", r);
    if (r == OK) {
        require(!nullHandle && handle != nullptr, "an open succeeded without a handle");
        // The new entry keeps the full-sensor window and a frame size of 0 until a start.
        world.open.push_back(OpenCamera{handle, simulated});
        // Drawing a full frame of the simulated scene takes a good part of a
        // second under the sanitizers: nearly every open goes on with a small
        // window.
        if (!input.chance(32)) {
            OpenCamera& camera = world.open.back();
            // The small window is from 4 x 3 to 83 x 62 pixels, within the bounds
            // TarvexSetOutputWindow accepts in callExport.
            int32_t width = static_cast<int32_t>(4 + input.below(80)),
                    height = static_cast<int32_t>(3 + input.below(60));
            int32_t result = timed([&] { return TarvexSetOutputWindow(handle, 0, 0, width, height); });
            trace("TarvexSetOutputWindow", "open", result);
            require(oneOf(result, {OK, RANGE, BAD_HANDLE, NO_MEMORY, REQUEST, BUSY}),
                    "TarvexSetOutputWindow: an undocumented result", result);
            if (result == OK) {
                camera.windowWidth = width;
                camera.windowHeight = height;
            }
        }
    } else {
        require(oneOf(r, {NO_DEVICE, BAD_HANDLE, UNRECOGNISED, NO_MEMORY, RANGE}),
                "BeginTarvex: an undocumented result", r);
        if (!nullHandle) require(handle == nullptr, "a failed open left the handle set", r);
        LibraryCounters after = tarvex_fuzz::readLibraryCounters();
        // A failed open must leave the same number of camera records and driver handles as before.
        require(after.globalBlocks == before.globalBlocks && after.driverHandles == before.driverHandles,
                "a failed open left something open", r);
    }
    checkCounters(world);
}

void end(Input& input, World& world) {
    Call call = chooseTarget(input, world);
    int64_t trafficBefore = cameraTraffic(world);
    int32_t r = timed([&] { return EndTarvex(call.handle); });
    trace("EndTarvex", targetName(call.target), r);
    if (call.target == Target::Open) {
        require(oneOf(r, {OK, BAD_HANDLE}), "EndTarvex: an undocumented result", r);
        if (r == OK) {
            // The handle goes to the closed list before the open entry is erased, because
            // `call.camera` points into World::open.
            world.closed.push_back(call.handle);
            // The erase position is the pointer's offset in the vector, which is still valid since
            // nothing was added after chooseTarget.
            world.open.erase(world.open.begin() + (call.camera - world.open.data()));
        }
    } else {
        // Closed and forged handles alike must be refused by EndTarvex without reaching a camera.
        require(r == BAD_HANDLE, "EndTarvex took a handle that is not open", r);
        require(cameraTraffic(world) == trafficBefore, "a refused EndTarvex reached a camera", r);
    }
    checkCounters(world);
}

// With plain names the count must equal the attached cameras. With numbered names it may be fewer.
void countCameras(World& world) {
    int32_t count = timed([] { return TarvexGetDeviceNumber(); });
    trace("TarvexGetDeviceNumber", "", count);
    int32_t attached = tarvex_sim_cameras(nullptr, 0);
    // Numbered names are counted up to the first missing number.
    require(count >= 0 && (world.numberedNames ? count <= attached : count == attached),
            "TarvexGetDeviceNumber does not count the attached cameras", count);
    checkCounters(world);
}

// ---- The simulated cameras --------------------------------------------------------------------------

int32_t chooseCamera(Input& input, const World& world) {
    // 0 means no camera, and every caller then does nothing.
    if (world.cameras.empty()) return 0;
    return world.cameras[input.below(static_cast<uint32_t>(world.cameras.size()))];
}

void attach(Input& input, World& world) {
    // At most four cameras, counting those detached since, are ever attached by one input.
    if (world.cameras.size() >= kMostCameras) return;
    const char* description = input.pick<const char*>(
        {"UA", "S4", "1", "2", "UA:paced=1", "XY", "U", "UA:number=3", "S4:inputs=0xFF", "UA:release=0"});
    int32_t camera = tarvex_sim_attach(description);
    trace("attach", description, camera);
    // Only positive ids are kept, so a description that attaches nothing leaves the world
    // unchanged.
    if (camera > 0) world.cameras.push_back(camera);
}

void addFault(Input& input, World& world) {
    int32_t camera = chooseCamera(input, world);
    if (camera == 0) return;
    tarvex_sim_fault fault{};
    // Kinds 1 to 4. The kind chooses which of the fields below the fault uses.
    fault.kind = static_cast<int32_t>(1 + input.below(4));
    fault.code = input.pick<int32_t>(
        {TARVEX_SIM_ANY, 0, 6, 9, 20, 68, 80, 329, 340, 350, 448, 452, 456, 0x220000, TARVEX_SIM_ANY});
    fault.request =
        input.chance(2) ? TARVEX_SIM_ANY : input.pick<int32_t>({0xB0, 0xB1, 0xB2, 0xBC, 0xD0, 0xA0, 0xC3});
    // The fault starts at the nth matching call, from 1 to 8. Its count is from 0 to 3.
    fault.nth = 1 + input.below(8);
    fault.count = input.below(4);
    fault.error = static_cast<uint32_t>(input.pick<int32_t>({0, 5, 31, 87, 122, 1167, 0x7FFFFFFF}));
    fault.short_by = input.below(8);
    fault.status =
        input.pick<int32_t>({0, 1, -1, -1073741807, -1073741806, static_cast<int32_t>(input.u32())});
    // A status fault's value becomes a documented transfer result, because the library passes it
    // through.
    if (fault.kind == TARVEX_SIM_FAULT_STATUS) world.transferStatuses.insert(fault.status);
    // A failure fault's error becomes a documented system error. An error of 0 is recorded as 31,
    // the default.
    if (fault.kind == TARVEX_SIM_FAULT_FAIL)
        world.systemErrors.insert(fault.error == 0 ? 31 : static_cast<int32_t>(fault.error));
    tarvex_sim_add_fault(camera, &fault);
    // Kind and code are packed into one number only for the trace line.
    trace("fault (kind, code)", "", fault.kind * 1000000 + fault.code);
}

void setProperty(Input& input, World& world) {
    int32_t camera = chooseCamera(input, world);
    if (camera == 0) return;
    // Each property set here changes how the simulated camera answers later calls.
    switch (input.below(8)) {
        case 0:
            tarvex_sim_set(camera, TARVEX_SIM_PROP_BUSY_READS_BIT0, input.pick<int64_t>({-1, 0, 1, 3, 50}));
            break;
        case 1:
            tarvex_sim_set(camera, TARVEX_SIM_PROP_BUSY_READS_BIT1, input.pick<int64_t>({-1, 0, 1, 3, 50}));
            break;
        case 2: {
            int32_t status = input.pick<int32_t>({0, 1, -1, -1073741807, static_cast<int32_t>(input.u32())});
            // The status is recorded before it is set, so a transfer that passes it through counts
            // as documented.
            world.transferStatuses.insert(status);
            tarvex_sim_set(camera, TARVEX_SIM_PROP_TRANSFER_STATUS, status);
            break;
        }
        case 3:
            tarvex_sim_set(camera, TARVEX_SIM_PROP_LAST_ERROR, static_cast<int32_t>(input.u32()));
            break;
        case 4:
            tarvex_sim_set(camera, TARVEX_SIM_PROP_PACED, input.below(2));
            break;
        case 5:
            tarvex_sim_set(camera, TARVEX_SIM_PROP_PERIPHERAL_INPUTS, input.byte());
            break;
        case 6:
            // Frame time-outs from 0 to 699 ms.
            tarvex_sim_set(camera, TARVEX_SIM_PROP_FRAME_TIMEOUT_MS, input.u16() % 700);
            break;
        default: {
            uint8_t levels[16];
            uint32_t count = input.below(17);
            // A script of 0 to 16 levels, each 0 or 1. Only `count` entries of the array are
            // filled and passed.
            for (uint32_t i = 0; i < count; ++i) levels[i] = input.below(2);
            tarvex_sim_script_sync(camera, levels, count);
            break;
        }
    }
}

// ---- One input ------------------------------------------------------------------------------------------

void closeEverything(World& world) {
    // Planned allocation failures are cancelled first, so none can make the closing EndTarvex
    // calls fail.
    tarvex_fuzz::cancelAllocationFailures();
    for (const OpenCamera& camera : world.open) {
        // Every handle still open must close with OK.
        int32_t r = timed([&] { return EndTarvex(camera.handle); });
        require(r == OK, "EndTarvex failed on an open camera", r);
    }
    world.open.clear();
    for (CameraHandle closed : world.closed)
        require(EndTarvex(closed) == BAD_HANDLE, "a closed handle came back");
    // The cameras are detached before the final counts, so nothing of this input is left for the
    // next one.
    tarvex_sim_detach_all();
    LibraryCounters left = tarvex_fuzz::readLibraryCounters();
    require(left.globalBlocks == 0, "camera records left after closing everything",
            static_cast<int32_t>(left.globalBlocks));
    require(left.heapBlocks == 0, "heap blocks left after closing everything",
            static_cast<int32_t>(left.heapBlocks));
    require(left.outstandingLocks == 0, "locks left after closing everything");
    require(left.driverHandles == 0, "driver handles left after closing everything",
            static_cast<int32_t>(left.driverHandles));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Tracing is on only when TARVEX_FUZZ_TRACE begins with '1'.
    const char* traceSwitch = std::getenv("TARVEX_FUZZ_TRACE");
    tracing = traceSwitch != nullptr && traceSwitch[0] == '1';
    // TARVEX_SIM is removed and every camera detached, so each input starts from the same empty
    // state that closeEverything leaves.
    unsetenv("TARVEX_SIM");
    tarvex_sim_detach_all();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input(data, size);
    World world;
    uint8_t setup = input.byte();
    // Bit 0 of the setup byte chooses numbered names, bit 1 the clock's start, and bits 2 and 3
    // its step. For example, 0x0B gives numbered names, a start just before the wrap, and
    // steps[2], 20000.
    world.numberedNames = (setup & 1) != 0;
    tarvex_fuzz::useNumberedNames(world.numberedNames);
    // The tick count starts at 0 or just before it wraps; each call to a
    // camera takes 1 to 100 ms of it, so that a time-out takes 1000 to 10 polls.
    const uint32_t steps[] = {1000, 5000, 20000, 100000};
    // 0xFFFFFC00 lies 1024 ticks below the wrap of a 32-bit tick count, so time-outs are tried
    // across the wrap.
    tarvex_sim_clock_virtual(1, (setup & 2) != 0 ? 0xFFFFFC00u : 0, steps[setup >> 2 & 3]);

    // At most 200 operations, so one long input cannot run without end.
    for (int operations = 0; !input.done() && operations < 200; ++operations) {
        // Five of the sixteen opcodes, 11 to 15, call an export on a handle, and two, 3 and 4,
        // open a camera.
        switch (input.below(16)) {
            case 0:
                attach(input, world);
                break;
            case 1:
                // Detaching leaves the camera's id in World::cameras and any handle open on it, so
                // calls then reach an unplugged camera.
                if (int32_t camera = chooseCamera(input, world))
                    trace("detach", "", tarvex_sim_detach(camera));
                break;
            case 2:
                countCameras(world);
                break;
            case 3:
            case 4:
                begin(input, world);
                break;
            case 5:
                end(input, world);
                break;
            case 6:
                addFault(input, world);
                break;
            case 7:
                if (int32_t camera = chooseCamera(input, world)) tarvex_sim_clear_faults(camera);
                break;
            case 8: {
                int kind = static_cast<int>(input.below(tarvex_fuzz::kAllocationKinds));
                // The fuzzer's allocation hook is told which kind of allocation to fail. The two
                // other arguments come from the input, 1 to 4 and 1 to 2.
                tarvex_fuzz::planAllocationFailure(kind, 1 + input.below(4), 1 + input.below(2));
                trace("failing allocation (kind)", "", kind);
                break;
            }
            case 9:
                setProperty(input, world);
                break;
            case 10:
                // The virtual clock moves on by up to 65535 ms.
                tarvex_sim_clock_advance_us(uint64_t{input.u16()} * 1000);
                break;
            default:
                callOnHandle(input, world);
                break;
        }
    }
    // Runs after every input, however it ended, and holds every counter to 0.
    closeEverything(world);
    return 0;
}
