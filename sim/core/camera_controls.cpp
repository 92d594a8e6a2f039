// The control interface's access to a camera's state: properties and memories.
#include <cstring>

#include "sim_camera.h"
#include "tarvex_sim.h"

namespace tarvex::sim {

namespace {

// Sensor memory is the register file seen as bytes: COUNT 16-bit registers, two bytes each.
constexpr uint32_t SENSOR_BYTES = SensorRegisterFile::COUNT * 2;

// A 32-bit word given either signed or as its unsigned bit pattern (0xC0000011).
bool toWord(int64_t value, int32_t* word) {
    // Accepts INT32_MIN through UINT32_MAX. Values above INT32_MAX are kept as their bit pattern,
    // so 0xC0000011 (3221225489) and -1073741807 store the same word. Out-of-range values leave
    // *word untouched.
    if (value < INT32_MIN || value > static_cast<int64_t>(UINT32_MAX)) return false;
    *word = static_cast<int32_t>(static_cast<uint32_t>(value));
    return true;
}

// The number of bytes a transfer of `length` from `offset` touches in a region of `size` bytes:
// clamped to the region's end, and zero when offset is at or past it. For example, size 16, offset
// 10 and length 8 give 6.
uint32_t moved(uint32_t size, uint32_t offset, uint32_t length) {
    if (offset >= size) return 0;
    return size - offset < length ? size - offset : length;
}

// Reads or writes a plain byte array.
int32_t access(uint8_t* bytes, uint32_t size, uint32_t offset, uint8_t* out, const uint8_t* in,
               uint32_t length) {
    // An offset past the end or a zero length moves nothing and returns 0 rather than an error.
    uint32_t count = moved(size, offset, length);
    if (count == 0) return 0;
    // A non-null `out` reads the region and a non-null `in` writes it; the callers here pass
    // exactly one of them.
    if (out != nullptr) std::memcpy(out, bytes + offset, count);
    if (in != nullptr) std::memcpy(bytes + offset, in, count);
    return static_cast<int32_t>(count);
}

// Strings are held as 16-bit units and shown as little-endian bytes: byte 2k is the low half of
// unit k and byte 2k+1 its high half. Reads are clamped to the current string, while writes set
// the string's new length.
int32_t accessUnits(std::vector<uint16_t>& units, uint32_t offset, uint8_t* out, const uint8_t* in,
                    uint32_t length) {
    if (out != nullptr) {
        // Reading is clamped like access: an offset at or past 2 * units.size() returns 0.
        uint32_t count = moved(static_cast<uint32_t>(units.size()) * 2, offset, length);
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t unit = units[(offset + i) / 2];
            // For a unit 0x1234, even offset 0 yields 0x34 and odd offset 1 yields 0x12.
            out[i] = static_cast<uint8_t>((offset + i) % 2 == 0 ? unit : unit >> 8);
        }
        return static_cast<int32_t>(count);
    }
    // Writing replaces the string: it ends where the written bytes end.
    uint64_t end = static_cast<uint64_t>(offset) + length;
    // A write must end on a unit boundary and within MAX_STRING_UNITS units. An odd end, such as
    // offset 0 with length 3, is refused and the string is left unchanged. Doing the sum in 64
    // bits keeps offset + length from wrapping.
    if (end % 2 != 0 || end > uint64_t{2} * MAX_STRING_UNITS) return TARVEX_SIM_EINVAL;
    // Resizing to end / 2 drops any units past the write and zero-fills a gap before offset. For
    // example, writing 2 bytes at offset 2 into an empty string gives two units, the first one 0.
    units.resize(static_cast<size_t>(end / 2), 0);
    for (uint32_t i = 0; i < length; ++i) {
        uint16_t& unit = units[(offset + i) / 2];
        // Each byte replaces one half of its unit and keeps the other half. This matters when the
        // write starts at an odd offset, because the low half of that first unit is kept.
        if ((offset + i) % 2 == 0) {
            unit = static_cast<uint16_t>((unit & 0xFF00) | in[i]);
        } else {
            unit = static_cast<uint16_t>((unit & 0x00FF) | (in[i] << 8));
        }
    }
    // A write is never clamped, so success always reports the full length.
    return static_cast<int32_t>(length);
}

}  // namespace

// Copies one numbered property of the camera's state into *value and returns 0. An unknown
// property returns TARVEX_SIM_EINVAL and leaves *value unchanged.
int32_t SimCamera::getProperty(int32_t property, int64_t* value) const {
    switch (property) {
        case TARVEX_SIM_PROP_VARIANT:
            *value = identity_.variant();
            break;
        case TARVEX_SIM_PROP_NUMBER:
            *value = number_;
            break;
        case TARVEX_SIM_PROP_BUSY_READS_BIT0:
            *value = status_.readsSeeingBusy(0);
            break;
        case TARVEX_SIM_PROP_BUSY_READS_BIT1:
            *value = status_.readsSeeingBusy(1);
            break;
        case TARVEX_SIM_PROP_CPU_HELD:
            *value = controller_.cpuByte();
            break;
        case TARVEX_SIM_PROP_FIRMWARE_BYTES:
            *value = controller_.loadedBytes();
            break;
        case TARVEX_SIM_PROP_OPEN_HANDLES:
            *value = openHandles_;
            break;
        case TARVEX_SIM_PROP_STREAMING:
            *value = stream_.acquiring() ? 1 : 0;
            break;
        case TARVEX_SIM_PROP_ARMED_BYTES:
            *value = stream_.armedBytes();
            break;
        case TARVEX_SIM_PROP_FRAMES_DELIVERED:
            *value = static_cast<int64_t>(stream_.framesDelivered());
            break;
        case TARVEX_SIM_PROP_TRANSFER_STATUS:
            *value = transferStatus_;
            break;
        case TARVEX_SIM_PROP_LAST_ERROR:
            *value = lastError_;
            break;
        case TARVEX_SIM_PROP_PACED:
            *value = stream_.paced() ? 1 : 0;
            break;
        case TARVEX_SIM_PROP_PERIPHERAL_OUTPUTS:
            *value = port_.outputs();
            break;
        case TARVEX_SIM_PROP_PERIPHERAL_ACTIONS:
            *value = static_cast<int64_t>(port_.actions());
            break;
        case TARVEX_SIM_PROP_PERIPHERAL_INPUTS:
            *value = port_.inputs();
            break;
        case TARVEX_SIM_PROP_SYNC_MODE:
            *value = sync_.mode();
            break;
        case TARVEX_SIM_PROP_SNAPSHOT_PENDING:
            *value = snapshot_.pending();
            break;
        case TARVEX_SIM_PROP_FRAME_TIMEOUT_MS:
            *value = snapshot_.timeoutMs();
            break;
        case TARVEX_SIM_PROP_SENSOR_READS:
            *value = static_cast<int64_t>(sensorReads_);
            break;
        case TARVEX_SIM_PROP_EEPROM_BYTES:
            *value = eeprom_.imageBytes();
            break;
        case TARVEX_SIM_PROP_RING_FRAMES:
            *value = stream_.ringFrames();
            break;
        case TARVEX_SIM_PROP_FRAMES_LOST:
            *value = static_cast<int64_t>(stream_.framesLost());
            break;
        case TARVEX_SIM_PROP_CALLS_WAITING:
            *value = waitingCalls_;
            break;
        default:
            return TARVEX_SIM_EINVAL;
    }
    return 0;
}

// Only the properties handled below can be written. Read-only ones, such as VARIANT or NUMBER,
// fall to default and are refused just like unknown numbers. Every refusal returns
// TARVEX_SIM_EINVAL.
int32_t SimCamera::setProperty(int32_t property, int64_t value) {
    bool accepted;
    switch (property) {
        case TARVEX_SIM_PROP_BUSY_READS_BIT0:
            accepted = status_.setReadsSeeingBusy(StatusByte::BIT_WRITE, value);
            break;
        case TARVEX_SIM_PROP_BUSY_READS_BIT1:
            accepted = status_.setReadsSeeingBusy(StatusByte::BIT_BLOCK_WRITE, value);
            break;
        case TARVEX_SIM_PROP_TRANSFER_STATUS:
            // Transfer status and last error take a 32-bit word given either signed or as its
            // unsigned bit pattern; anything wider is refused and the old word is kept.
            accepted = toWord(value, &transferStatus_);
            break;
        case TARVEX_SIM_PROP_LAST_ERROR:
            accepted = toWord(value, &lastError_);
            break;
        case TARVEX_SIM_PROP_PACED:
            // Only 0 and 1 are accepted. Any other value leaves pacing as it was.
            accepted = value == 0 || value == 1;
            if (accepted) stream_.setPaced(value == 1);
            break;
        case TARVEX_SIM_PROP_PERIPHERAL_INPUTS:
            // Inputs are one byte, 0 to 0xFF. Negative and wider values are refused without
            // touching the port.
            accepted = value >= 0 && value <= 0xFF;
            if (accepted) port_.setInputs(static_cast<uint8_t>(value));
            break;
        case TARVEX_SIM_PROP_SYNC_MODE:
            accepted = sync_.setMode(value);
            break;
        case TARVEX_SIM_PROP_FRAME_TIMEOUT_MS:
            // Values above INT32_MAX are refused here before setTimeoutMs sees them; the rest of
            // the range is checked by setTimeoutMs.
            accepted = value <= INT32_MAX && snapshot_.setTimeoutMs(value);
            break;
        case TARVEX_SIM_PROP_RING_FRAMES:
            accepted = stream_.setRingFrames(value);
            break;
        default:
            accepted = false;  // unknown or read-only
            break;
    }
    return accepted ? 0 : TARVEX_SIM_EINVAL;
}

// Copies up to `length` bytes of the chosen memory, starting at `offset`, into `out` and returns
// how many were copied. It returns 0 past the end and TARVEX_SIM_EINVAL for an unknown memory. The
// fixed-size byte memories go through access; bulk memory and the two strings have their own
// rules.
int32_t SimCamera::readMemory(int32_t memory, uint32_t offset, uint8_t* out, uint32_t length) {
    switch (memory) {
        case TARVEX_SIM_MEM_CONTROLLER:
            return access(controller_.bytes().data(), ControllerMemory::SIZE, offset, out, nullptr, length);
        case TARVEX_SIM_MEM_DEVICE:
            return access(deviceMemory_.bytes().data(), WrappingMemory::SIZE, offset, out, nullptr, length);
        case TARVEX_SIM_MEM_EEPROM:
            return access(eeprom_.bytes().data(), Eeprom::SIZE, offset, out, nullptr, length);
        case TARVEX_SIM_MEM_SENSOR:
            return access(reinterpret_cast<uint8_t*>(sensor_.values()), SENSOR_BYTES, offset, out, nullptr,
                          length);
        case TARVEX_SIM_MEM_SLOT:
            return access(slot_, SLOT_RECORD_BYTES, offset, out, nullptr, length);
        case TARVEX_SIM_MEM_FIRMWARE_BLOCK:
            return access(blocks_.bytes().data(), FirmwareBlocks::SIZE, offset, out, nullptr, length);
        case TARVEX_SIM_MEM_BULK:
            // Bulk memory is read through peek, and the count it returns is cast to the signed
            // result.
            return static_cast<int32_t>(bulk_.peek(offset, out, length));
        case TARVEX_SIM_MEM_STRING1:
            // A string reads as the little-endian bytes of its units, and only up to its current
            // length.
            return accessUnits(identity_.stringUnits(1), offset, out, nullptr, length);
        case TARVEX_SIM_MEM_STRING2:
            return accessUnits(identity_.stringUnits(2), offset, out, nullptr, length);
        case TARVEX_SIM_MEM_DEVICE_DESCRIPTOR:
            return access(identity_.deviceDescriptor(), DEVICE_DESCRIPTOR_BYTES, offset, out, nullptr,
                          length);
        default:
            return TARVEX_SIM_EINVAL;
    }
}

// Writes the same memories as readMemory, taking bytes from `data`. Each fixed-size memory is
// clamped to its size, while the strings are resized or the write is refused.
int32_t SimCamera::writeMemory(int32_t memory, uint32_t offset, const uint8_t* data, uint32_t length) {
    int32_t count;
    switch (memory) {
        case TARVEX_SIM_MEM_CONTROLLER:
            return access(controller_.bytes().data(), ControllerMemory::SIZE, offset, nullptr, data, length);
        case TARVEX_SIM_MEM_DEVICE:
            return access(deviceMemory_.bytes().data(), WrappingMemory::SIZE, offset, nullptr, data, length);
        case TARVEX_SIM_MEM_EEPROM:
            count = access(eeprom_.bytes().data(), Eeprom::SIZE, offset, nullptr, data, length);
            // An EEPROM write that reaches past the current image grows imageBytes to the written
            // end. For example, writing 8 bytes at offset 100 into a 64-byte image makes it 108.
            // Writes inside the image leave its size alone.
            if (count > 0 && offset + static_cast<uint32_t>(count) > eeprom_.imageBytes()) {
                eeprom_.setImageBytes(offset + static_cast<uint32_t>(count));
            }
            return count;
        case TARVEX_SIM_MEM_SENSOR:
            return access(reinterpret_cast<uint8_t*>(sensor_.values()), SENSOR_BYTES, offset, nullptr, data,
                          length);
        case TARVEX_SIM_MEM_SLOT:
            return access(slot_, SLOT_RECORD_BYTES, offset, nullptr, data, length);
        case TARVEX_SIM_MEM_FIRMWARE_BLOCK:
            return access(blocks_.bytes().data(), FirmwareBlocks::SIZE, offset, nullptr, data, length);
        case TARVEX_SIM_MEM_BULK:
            return static_cast<int32_t>(bulk_.poke(offset, data, length));
        case TARVEX_SIM_MEM_STRING1:
            // Writing a string replaces its length with the written end, so a short write at
            // offset 0 shortens the string.
            return accessUnits(identity_.stringUnits(1), offset, nullptr, data, length);
        case TARVEX_SIM_MEM_STRING2:
            return accessUnits(identity_.stringUnits(2), offset, nullptr, data, length);
        case TARVEX_SIM_MEM_DEVICE_DESCRIPTOR:
            return access(identity_.deviceDescriptor(), DEVICE_DESCRIPTOR_BYTES, offset, nullptr, data,
                          length);
        default:
            return TARVEX_SIM_EINVAL;
    }
}

}  // namespace tarvex::sim
