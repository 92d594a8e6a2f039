/*
 * Executes each device-control call against one simulated camera. execute dispatches on the call's
 * code and checks the size of the input block. It then either answers at once or hands the call to
 * a helper that works on the camera's parts: frame stream, sensor, snapshot trigger, controller
 * memory or bulk pipe. Every path returns a finished outcome except readFrame, which can ask the
 * caller to retry at a later camera time with the same call. Failures go into call.error, and
 * answers are written little-endian into call.out with call.bytesReturned set.
 */
#include "sim_camera.h"

#include <cstring>

#include "system_errors.h"

namespace tarvex::sim {

namespace {

uint32_t readLe32(const uint8_t* bytes) {
    // The top byte is widened to uint32_t before its shift so that a value of 0x80 or more does
    // not shift into the sign bit of a promoted int.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void writeLe32(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The answer of the codes that report a 32-bit word.
void answerWord(DeviceCall& call, int32_t word) {
    // A buffer too small for the word gets an error and no partial answer, so bytesReturned stays
    // untouched.
    if (call.outSize < 4) {
        call.error = ERROR_INSUFFICIENT_BUFFER;
        return;
    }
    writeLe32(call.out, static_cast<uint32_t>(word));
    call.bytesReturned = 4;
}

}  // namespace

// Yields -1 for non-vendor codes and for input blocks too short to hold byte 4, so callers can use
// it as the request to match and log without checking the code themselves.
int32_t vendorRequestOf(const DeviceCall& call) {
    if (call.code != code::VENDOR_IN && call.code != code::VENDOR_OUT) return -1;
    if (call.inSize < 5) return -1;
    // Once a call has arrived, the request is read from the copy of the input head taken at
    // arrival, the same bytes finish logs.
    return call.arrived ? call.inHead[4] : call.in[4];
}

// These are the same seven codes that execute answers through answerWord, so a STATUS fault can
// only overwrite a word the driver really answers.
bool answersStatusWord(uint32_t callCode) {
    switch (callCode) {
        case code::OPEN_SETUP:
        case code::STREAM_RESET:
        case code::STREAM_ABORT:
        case code::STREAM_START:
        case code::STREAM_STOP:
        case code::LAST_ERROR:
        case code::TRANSFER_STATUS:
            return true;
        default:
            return false;
    }
}

SimCamera::SimCamera(int32_t id, const CameraDescription& description, bool paced)
    : id_(id), spec_(description) {
    identity_.setIdentification(description.ident, description.identLength);
    identity_.setRelease(description.release);
    stream_.setPaced(paced);
    // A ring size of 0 and a negative input count both keep the stream's and the port's own
    // defaults.
    if (description.ringFrames != 0) stream_.setRingFrames(description.ringFrames);
    if (description.inputs >= 0) port_.setInputs(static_cast<uint8_t>(description.inputs));
}

void SimCamera::plugIn(uint32_t number, uint64_t token) {
    number_ = number;
    token_ = token;
    plugged_ = true;
    char model[MAX_STRING_UNITS];
    // The model string depends on the camera number, so it is rebuilt on every plugIn rather than
    // in the constructor.
    uint32_t length = composeModel(spec_, number, model, sizeof model);
    identity_.setModel(model, length);
    // The slot record: bus, port and speed (2: high speed) words.
    writeLe32(slot_, 1);
    writeLe32(slot_ + 4, number);
    writeLe32(slot_ + 8, 2);
}

CallOutcome SimCamera::execute(DeviceCall& call, uint64_t nowUs) {
    switch (call.code) {
        case code::OPEN_SETUP:
        case code::STREAM_STOP:
            answerWord(call, 0);
            return CallOutcome::done();
        case code::STREAM_RESET:
        case code::STREAM_ABORT:
            if (call.inSize < 4) {
                call.error = ERROR_INVALID_PARAMETER;
            } else {
                answerWord(call, 0);
            }
            return CallOutcome::done();
        case code::STREAM_START:
            if (call.inSize < 4) {
                call.error = ERROR_INVALID_PARAMETER;
            } else {
                answerWord(call, 0);
                // Arming happens only when the word was answered, so a start call with a too-small
                // output buffer fails without starting the stream.
                if (call.error == 0) stream_.arm(readLe32(call.in));
            }
            return CallOutcome::done();
        case code::VENDOR_IN:
        case code::VENDOR_OUT: {
            // Vendor calls carry a 10-byte block: request at byte 4, then value at bytes 6-7 and
            // index at bytes 8-9, both little-endian; for example bytes 0x34 0x12 at 6-7 give
            // value 0x1234.
            if (call.inSize < VENDOR_REQUEST_BYTES) {
                call.error = ERROR_INVALID_PARAMETER;
                return CallOutcome::done();
            }
            uint8_t request = call.in[4];
            uint16_t value = static_cast<uint16_t>(call.in[6] | (call.in[7] << 8));
            uint16_t index = static_cast<uint16_t>(call.in[8] | (call.in[9] << 8));
            if (call.code == code::VENDOR_IN) {
                vendorIn(call, request, value, index);
            } else {
                vendorOut(call, request, value, index, nowUs);
            }
            return CallOutcome::done();
        }
        case code::FIRMWARE_BYTE: {
            // Request 0xA0 written to one controller address: at 0xE600 the CPU byte.
            if (call.inSize < VENDOR_REQUEST_BYTES) {
                call.error = ERROR_INVALID_PARAMETER;
            } else if (call.in[0] != 0xA0) {
                call.error = ERROR_GEN_FAILURE;
            } else {
                // The target address comes from bytes 2-3, little-endian, and the data byte from
                // byte 9.
                controller_.store(static_cast<uint16_t>(call.in[2] | (call.in[3] << 8)), call.in[9]);
            }
            return CallOutcome::done();
        }
        case code::DEVICE_DESCRIPTOR:
            answerBytes(call, identity_.deviceDescriptor(), DEVICE_DESCRIPTOR_BYTES);
            return CallOutcome::done();
        case code::STRING_DESCRIPTOR: {
            if (call.inSize < 4) {
                call.error = ERROR_INVALID_PARAMETER;
                return CallOutcome::done();
            }
            // The descriptor index is in[0]; a negative answer from the identity means the index
            // is not known and is reported as a stall.
            int32_t answered = identity_.readStringDescriptor(call.in[0], call.out, call.outSize);
            if (answered < 0) {
                call.error = ERROR_GEN_FAILURE;
            } else {
                call.bytesReturned = static_cast<uint32_t>(answered);
            }
            return CallOutcome::done();
        }
        case code::BULK_READ:
            bulkRead(call, nowUs);
            return CallOutcome::done();
        case code::BULK_WRITE:
            bulkWrite(call);
            return CallOutcome::done();
        case code::READ_FRAME:
            return readFrame(call, nowUs);
        case code::SLOT_INFO:
            answerBytes(call, slot_, SLOT_RECORD_BYTES);
            return CallOutcome::done();
        case code::LAST_ERROR:
            answerWord(call, lastError_);
            return CallOutcome::done();
        case code::TRANSFER_STATUS:
            // transferStatus is only called when the word can be written, because in paced
            // free-running mode it sets aside the next frame, and a failed call must not have that
            // side effect.
            answerWord(call, call.outSize >= 4 ? transferStatus(nowUs) : 0);
            return CallOutcome::done();
        default:
            call.error = ERROR_INVALID_FUNCTION;
            return CallOutcome::done();
    }
}

CallOutcome SimCamera::readFrame(DeviceCall& call, uint64_t nowUs) {
    // A frame read without acquisition running fails at once instead of waiting.
    if (!stream_.acquiring()) {
        call.error = ERROR_GEN_FAILURE;
        return CallOutcome::done();
    }
    uint64_t readyUs = 0;
    bool triggered = sensor_.snapshotMode();
    if (triggered) {
        if (snapshot_.pending() == 0) {
            // The deadline counts from the arrival time, so retries do not extend it: arrival
            // 5,000,000 us with a 200 ms timeout gives 5,200,000 us, and any retry from then on
            // times out.
            uint64_t deadline = call.arrivalUs + static_cast<uint64_t>(snapshot_.timeoutMs()) * 1000u;
            if (nowUs >= deadline) {
                call.error = ERROR_SEM_TIMEOUT;
                return CallOutcome::done();
            }
            return CallOutcome::waitUntil(WaitReason::Trigger, deadline);
        }
        // In snapshot mode the ready time follows from the oldest pending trigger and the
        // requested size; the trigger is not consumed yet, so a call that must wait leaves it
        // pending.
        readyUs = stream_.triggeredFrameReadyUs(call.outSize, snapshot_.oldestUs());
    } else if (stream_.paced()) {
        // The frame is set aside now, so that the retry delivers the same one.
        readyUs = stream_.nextFrameReadyUs(nowUs);
    }
    // readyUs stays 0 for an unpaced free-running stream, so such reads deliver at once.
    if (nowUs < readyUs) return CallOutcome::waitUntil(WaitReason::FrameReadout, readyUs);
    // The trigger is consumed only on the attempt that delivers, keeping the rule that a waiting
    // call changes nothing.
    if (triggered) snapshot_.consume(nowUs);
    call.bytesReturned = stream_.deliver(sensor_.values(), call.out, call.outSize, nowUs);
    return CallOutcome::done();
}

int32_t SimCamera::transferStatus(uint64_t nowUs) {
    if (transferStatus_ != 0) return transferStatus_;
    bool sensorTimed = stream_.acquiring() && stream_.paced() && !sensor_.snapshotMode();
    // Only a paced, free-running, acquiring stream reports set-aside frames; otherwise the
    // driver's own status is 0.
    return sensorTimed ? static_cast<int32_t>(stream_.setAsideNext(nowUs)) : 0;
}

void SimCamera::bulkRead(DeviceCall& call, uint64_t nowUs) {
    if (call.inSize < 4) {
        call.error = ERROR_INVALID_PARAMETER;
        return;
    }
    // The first input word selects the pipe: 0 answers one sync byte, 1 reads the bulk pipe, and
    // anything else is a malformed call.
    uint32_t pipe = readLe32(call.in);
    if (pipe == 0) {
        // An empty output buffer ends the call with no error and no bytes, and the sync level is
        // not read.
        if (call.outSize == 0) return;
        uint32_t frameBytes = stream_.armedBytes();
        // The sync byte is computed from the current time relative to the stream's timing origin
        // and the size of the armed frame.
        call.out[0] = sync_.read(nowUs, stream_.timingOriginUs(), frameBytes);
        call.bytesReturned = 1;
    } else if (pipe == 1) {
        call.bytesReturned = bulk_.read(call.out, call.outSize);
    } else {
        call.error = ERROR_INVALID_PARAMETER;
    }
}

void SimCamera::bulkWrite(DeviceCall& call) {
    // Only pipe 1 accepts writes; the data for the device comes from the call's output buffer, as
    // it does for vendor OUT requests.
    if (call.inSize < 4 || readLe32(call.in) != 1) {
        call.error = ERROR_INVALID_PARAMETER;
        return;
    }
    call.bytesReturned = bulk_.write(call.out, call.outSize);
}

}  // namespace tarvex::sim
