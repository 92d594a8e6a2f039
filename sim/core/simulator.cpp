/*
 * Routes the host's handle and device-control entry points to the camera with the given id, and
 * attaches and detaches cameras by publishing their names with the host. deviceControl does a
 * call's arrival work once: a clock tick, the arrival time, a copy of the input head and the fault
 * match. On each attempt it then holds the call, executes it on the camera or returns the camera's
 * wait. A finished call gets its fault's final changes and is logged by finish. sequence_ numbers
 * the log entries of all cameras together, and clock_ gives every camera the same time.
 */
#include "simulator.h"

#include <cstring>

#include "interface_class.h"
#include "system_errors.h"
#include "tarvex_sim.h"

namespace tarvex::sim {

namespace {

// Pseudo-codes that let handle opens and closes share the fault matching and the log with real
// device-control codes.
constexpr uint32_t LOG_OPEN = 0;
constexpr uint32_t LOG_CLOSE = 1;

// Copies the text with its terminating zero; returns its length, where the
// next text is appended.
uint32_t copyText(char* out, const char* text) {
    uint32_t length = static_cast<uint32_t>(std::strlen(text));
    std::memcpy(out, text, length + 1);
    // The length excludes the terminating zero, so a following copy at out + length overwrites
    // that zero and keeps the joined text terminated.
    return length;
}

}  // namespace

DeviceNames makeDeviceNames(uint32_t number) {
    DeviceNames names{};
    uint32_t length = copyText(names.dosName, "\\\\.\\KQ-TarvexNT");
    formatDecimal(number, 1, names.dosName + length);
    char classText[INTERFACE_CLASS_TEXT_BYTES];
    formatInterfaceClass(CAMERA_INTERFACE_CLASS, false, classText);
    copyText(names.interfaceClass, classText);
    // The device path is built as the prefix, the number formatted with argument 4, a '#', and
    // then the interface class text in its second form.
    length = copyText(names.devicePath, "\\\\?\\root#tarvex#");
    length += formatDecimal(number, 4, names.devicePath + length);
    formatInterfaceClass(CAMERA_INTERFACE_CLASS, true, classText);
    length += copyText(names.devicePath + length, "#");
    copyText(names.devicePath + length, classText);
    return names;
}

// The search is linear and also finds unplugged cameras, so calls still waiting on a camera
// unplugged by a fault can be finished.
SimCamera* Simulator::find(int32_t camera) {
    for (auto& entry : cameras_) {
        if (entry->id() == camera) return entry.get();
    }
    return nullptr;
}

uint32_t Simulator::openHandle(int32_t id, const char* rest) {
    SimCamera* camera = find(id);
    if (camera == nullptr || !camera->plugged()) return ERROR_FILE_NOT_FOUND;
    // Opens are matched with request -1, so only faults not tied to a vendor request can hit them.
    FaultAction fault = camera->faults().match(LOG_OPEN, -1);
    uint32_t error = ERROR_NONE;
    if (fault.kind == TARVEX_SIM_FAULT_FAIL) {
        error = fault.error;
    } else if (fault.kind == TARVEX_SIM_FAULT_DETACH) {
        unplug(*camera);
        error = ERROR_FILE_NOT_FOUND;
    }
    // Open handles are counted only for opens that succeed, but every attempt is logged with its
    // error.
    if (error == ERROR_NONE) camera->handleOpened();
    if (!camera->log().paused()) {
        tarvex_sim_call& entry = camera->log().append();
        entry.sequence = ++sequence_;
        entry.time_us = clock_.nowUs();
        entry.code = LOG_OPEN;
        entry.request = -1;
        size_t length = std::strlen(rest);
        // The text after the device name is cut to leave one byte of the entry's input field free.
        if (length > sizeof entry.in - 1) length = sizeof entry.in - 1;
        std::memcpy(entry.in, rest, length);
        entry.in_size = static_cast<uint32_t>(length);
        entry.error = error;
    }
    return error;
}

void Simulator::closeHandle(int32_t id) {
    SimCamera* camera = find(id);
    // Closing needs no plugged camera: a handle can outlive an unplug and must still be closeable.
    if (camera == nullptr) return;
    camera->handleClosed();
    if (!camera->log().paused()) {
        tarvex_sim_call& entry = camera->log().append();
        entry.sequence = ++sequence_;
        entry.time_us = clock_.nowUs();
        entry.code = LOG_CLOSE;
        entry.request = -1;
    }
}

CallOutcome Simulator::deviceControl(int32_t id, DeviceCall& call) {
    SimCamera* camera = find(id);
    // The plugged check applies only to new calls; a waiting call on a camera unplugged meanwhile
    // falls through to the check below and ends with ERROR_DEVICE_NOT_CONNECTED.
    if (camera == nullptr || (!call.arrived && !camera->plugged())) {
        call.error = ERROR_ACCESS_DENIED;
        return CallOutcome::done();
    }
    // Arrival work runs only on the first attempt, so retries keep their arrival time, input copy
    // and fault, and the clock ticks once per call.
    if (!call.arrived) {
        clock_.tick();
        call.arrived = true;
        call.arrivalUs = clock_.nowUs();
        uint32_t head = call.inSize < sizeof call.inHead ? call.inSize : sizeof call.inHead;
        if (head != 0) std::memcpy(call.inHead, call.in, head);
        call.fault = camera->faults().match(call.code, vendorRequestOf(call));
        if (call.fault.kind == TARVEX_SIM_FAULT_DETACH) {
            unplug(*camera);
            call.error = ERROR_DEVICE_NOT_CONNECTED;
            finish(*camera, call);
            return CallOutcome::done();
        }
        if (call.fault.kind == TARVEX_SIM_FAULT_FAIL) {
            call.error = call.fault.error;
            finish(*camera, call);
            return CallOutcome::done();
        }
    }
    if (!camera->plugged()) {
        // Unplugged while this call waited for its frame.
        call.error = ERROR_DEVICE_NOT_CONNECTED;
        finish(*camera, call);
        return CallOutcome::done();
    }
    CallOutcome outcome = CallOutcome::done();
    // A hold fault delays the call until its hold ends, for example arrival 1,000,000 us with
    // holdMs 50 gives 1,050,000 us. Clearing the faults changes clears(), and that ends the hold
    // early.
    uint64_t heldUntilUs = call.arrivalUs + uint64_t{call.fault.holdMs} * 1000u;
    bool holding = call.fault.kind == TARVEX_SIM_FAULT_HOLD && clock_.nowUs() < heldUntilUs &&
                   camera->faults().clears() == call.fault.clearsBefore;
    if (holding) {
        outcome = CallOutcome::waitUntil(WaitReason::Held, heldUntilUs);
    } else {
        outcome = camera->execute(call, clock_.nowUs());
    }
    if (!outcome.finished()) {
        // The waiting flag makes each call count once in the camera's waiting calls, however often
        // it is retried.
        if (!call.waiting) camera->callWaits();
        call.waiting = true;
        return outcome;
    }
    if (call.error == ERROR_NONE) {
        if (call.fault.kind == TARVEX_SIM_FAULT_SHORT) {
            uint32_t shortBy = call.fault.shortBy;
            // Shortening saturates at zero: 10 bytes shortened by 4 give 6, and shortened by 12
            // give 0.
            call.bytesReturned = call.bytesReturned > shortBy ? call.bytesReturned - shortBy : 0;
        } else if (call.fault.kind == TARVEX_SIM_FAULT_STATUS && answersStatusWord(call.code) &&
                   call.outSize >= 4) {
            uint32_t word = static_cast<uint32_t>(call.fault.status);
            for (int i = 0; i < 4; ++i) call.out[i] = static_cast<uint8_t>(word >> (8 * i));
            call.bytesReturned = 4;
        }
    }
    finish(*camera, call);
    return outcome;
}

void Simulator::abandonCall(int32_t id, DeviceCall& call, uint32_t error) {
    SimCamera* camera = find(id);
    call.error = error;
    // A call that never arrived was never counted or logged, and a camera that is gone has no log,
    // so neither case is finished.
    if (camera != nullptr && call.arrived) finish(*camera, call);
}

void Simulator::finish(SimCamera& camera, DeviceCall& call) {
    // finish is the single place a call leaves the waiting count, whether it completed, failed or
    // was abandoned.
    if (call.waiting) camera.callEnded();
    call.waiting = false;
    // Failed calls report no bytes, even if the camera wrote some before failing.
    if (call.error != ERROR_NONE) call.bytesReturned = 0;
    if (camera.log().paused()) return;
    tarvex_sim_call& entry = camera.log().append();
    entry.sequence = ++sequence_;
    // Entries are stamped with the arrival time, not the finish time, so a held or waiting call is
    // logged when it started.
    entry.time_us = call.arrivalUs;
    entry.code = call.code;
    const uint8_t* in = call.inHead;
    entry.request = vendorRequestOf(call);
    // Value and index are logged only for vendor calls whose input holds the full 10-byte request.
    if (entry.request >= 0 && call.inSize >= VENDOR_REQUEST_BYTES) {
        entry.value = static_cast<uint16_t>(in[6] | (in[7] << 8));
        entry.index = static_cast<uint16_t>(in[8] | (in[9] << 8));
    }
    entry.in_size = call.inSize;
    entry.out_size = call.outSize;
    entry.bytes_returned = call.bytesReturned;
    entry.error = call.error;
    static_assert(sizeof entry.in == sizeof call.inHead);
    std::memcpy(entry.in, in, sizeof entry.in);
    // Data for the device is the whole output buffer; data from it is what came back.
    bool toDevice = call.code == code::VENDOR_OUT || call.code == code::BULK_WRITE;
    // For calls to the device the whole output buffer is logged; for the others only the returned
    // bytes; in both cases the amount is capped at the entry's data size.
    uint32_t data = toDevice ? call.outSize : call.bytesReturned;
    if (data > sizeof entry.data) data = sizeof entry.data;
    if (data != 0) std::memcpy(entry.data, call.out, data);
}

uint32_t Simulator::plug(SimCamera& camera, uint32_t number) {
    DeviceNames names = makeDeviceNames(number);
    uint64_t token = 0;
    uint32_t error = host_.plugDevice(names, camera.id(), &token);
    // The camera takes its number and token only when the host accepted the names, so a refused
    // plug leaves it unplugged.
    if (error == ERROR_NONE) camera.plugIn(number, token);
    return error;
}

void Simulator::unplug(SimCamera& camera) {
    // The guard keeps the host from being asked twice to unplug the same token, for example after
    // a detach fault followed by detach.
    if (!camera.plugged()) return;
    camera.unplug();
    host_.unplugDevice(camera.token());
}

int32_t Simulator::attach(const CameraDescription& description, bool defaultPaced) {
    uint32_t plugged = 0;
    for (auto& entry : cameras_) plugged += entry->plugged() ? 1 : 0;
    // Only plugged cameras count toward the limit; cameras unplugged by a fault but not detached
    // do not.
    if (plugged >= MAX_CAMERAS) return TARVEX_SIM_ENOSPACE;
    // A negative paced setting takes the default; 1 turns pacing on and any other value turns it
    // off.
    bool paced = description.paced < 0 ? defaultPaced : description.paced == 1;
    auto camera = std::make_unique<SimCamera>(nextId_, description, paced);
    if (description.number != 0) {
        for (auto& entry : cameras_) {
            // An explicit number already plugged by another camera is refused here before the host
            // is asked.
            if (entry->plugged() && entry->number() == description.number) return TARVEX_SIM_ENOSPACE;
        }
        if (plug(*camera, description.number) != ERROR_NONE) return TARVEX_SIM_ENOSPACE;
    } else {
        // The lowest number no camera holds (a name taken by another driver is skipped).
        uint32_t number = 1;
        for (;; ++number) {
            if (number > MAX_NUMBER) return TARVEX_SIM_ENOSPACE;
            bool taken = false;
            for (auto& entry : cameras_) taken = taken || (entry->plugged() && entry->number() == number);
            if (taken) continue;
            uint32_t error = plug(*camera, number);
            if (error == ERROR_NONE) break;
            // ERROR_ALREADY_EXISTS from the host moves on to the next number; any other refusal
            // ends the attach. With cameras plugged as 1 and 3 and name 2 held elsewhere, the
            // camera gets 4.
            if (error != ERROR_ALREADY_EXISTS) return TARVEX_SIM_ENOSPACE;
        }
    }
    // The id is consumed only on success, so a failed attach leaves nextId_ for the next attempt.
    ++nextId_;
    cameras_.push_back(std::move(camera));
    return cameras_.back()->id();
}

int32_t Simulator::attachList(const CameraList& list, bool defaultPaced) {
    int32_t firstId = nextId_;
    for (uint32_t i = 0; i < list.count; ++i) {
        int32_t result = attach(list.specs[i], defaultPaced);
        if (result >= 0) continue;
        // Attach all or nothing: take back the ones attached so far.
        while (!cameras_.empty() && cameras_.back()->id() >= firstId) {
            unplug(*cameras_.back());
            cameras_.pop_back();
        }
        return result;
    }
    return static_cast<int32_t>(list.count);
}

int32_t Simulator::detach(int32_t id) {
    for (auto it = cameras_.begin(); it != cameras_.end(); ++it) {
        if ((*it)->id() != id) continue;
        unplug(**it);
        // An unplugged camera is removed the same way; only an unknown id fails.
        cameras_.erase(it);
        return 0;
    }
    return TARVEX_SIM_ENOCAMERA;
}

int32_t Simulator::detachAll() {
    for (auto& entry : cameras_) unplug(*entry);
    cameras_.clear();
    // Sequence numbers start again and the clock returns to real time; nextId_ is not reset, so
    // ids are not reused.
    sequence_ = 0;
    setVirtualClock(false, 0, 0);
    return 0;
}

int32_t Simulator::cameraIds(int32_t* ids, int32_t max) const {
    int32_t count = 0;
    for (const auto& entry : cameras_) {
        if (!entry->plugged()) continue;
        // Only the first max ids are written, but the full count is returned so a caller can size
        // its buffer.
        if (count < max) ids[count] = entry->id();
        ++count;
    }
    return count;
}

void Simulator::setVirtualClock(bool enable, uint64_t startUs, uint32_t stepUs) {
    bool was = clock_.isVirtual();
    if (enable) {
        clock_.makeVirtual(startUs, stepUs);
    } else {
        clock_.makeReal();
    }
    // The host hears of every enable, so a new start or step is announced too, and of a switch
    // back to real time; disabling while already real is not reported.
    if (was != enable || enable) host_.clockModeChanged(enable);
}

}  // namespace tarvex::sim
