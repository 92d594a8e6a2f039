// The tarvex_sim_* functions of the Linux library: each one is a control
// request executed by the simulator in this process.
#include <chrono>
#include <cstring>

#include "sim_runtime.h"
#include "tarvex_sim.h"

namespace tarvex::sim {

namespace {

// Zeroes the whole request first, so every field and padding byte that the caller does not set
// reads as zero. The camera defaults to 0 for operations that name no camera, such as AttachList,
// DetachAll, ListCameras and the clock requests.
ControlRequest makeRequest(ControlOperation operation, int32_t camera = 0) {
    ControlRequest request;
    std::memset(&request, 0, sizeof request);
    request.operation = operation;
    request.camera = camera;
    return request;
}

// Runs the request in this process through the runtime, which takes its lock, executes it and then
// wakes every waiting call. The reply's result is returned whole as an int64, so log_count and
// clock_ms keep values that do not fit in 32 bits. By default there are no input bytes and no
// output bytes.
int64_t run(const ControlRequest& request, const ControlData& data = {nullptr, 0, nullptr, 0}) {
    return simRuntime().control(request, data).result;
}

// Narrows the result to 32 bits, for the calls whose result is a status or a count.
int32_t runStatus(const ControlRequest& request, const ControlData& data = {nullptr, 0, nullptr, 0}) {
    return static_cast<int32_t>(run(request, data));
}

// A null text is refused before strlen touches it. A text of exactly CONTROL_TEXT_BYTES characters
// passes the check and fills the buffer with no terminating zero, so the length field alone marks
// its end. An empty text is sent with length 0.
int32_t attachText(ControlOperation operation, const char* text, bool defaultPaced) {
    if (text == nullptr) return TARVEX_SIM_EINVAL;
    size_t length = std::strlen(text);
    if (length > CONTROL_TEXT_BYTES) return TARVEX_SIM_EINVAL;
    ControlRequest request = makeRequest(operation);
    request.attach.length = static_cast<uint32_t>(length);
    request.attach.defaultPaced = defaultPaced ? 1 : 0;
    std::memcpy(request.attach.text, text, length);
    return runStatus(request);
}

}  // namespace

// The driver entry passes true, so cameras taken from TARVEX_SIM run paced; tarvex_sim_attach_list
// passes false.
int32_t attachCameraList(const char* list, bool defaultPaced) {
    return attachText(ControlOperation::AttachList, list, defaultPaced);
}

}  // namespace tarvex::sim

using tarvex::sim::ControlData;
using tarvex::sim::ControlOperation;
using tarvex::sim::ControlRequest;

extern "C" {

// A single description, attached unpaced unless the description itself says paced=.
TARVEX_SIM_API int32_t tarvex_sim_attach(const char* description) {
    return tarvex::sim::attachText(ControlOperation::Attach, description, false);
}

TARVEX_SIM_API int32_t tarvex_sim_attach_list(const char* list) {
    return tarvex::sim::attachCameraList(list, false);
}

TARVEX_SIM_API int32_t tarvex_sim_detach(int32_t camera) {
    return tarvex::sim::runStatus(tarvex::sim::makeRequest(ControlOperation::Detach, camera));
}

TARVEX_SIM_API int32_t tarvex_sim_detach_all(void) {
    return tarvex::sim::runStatus(tarvex::sim::makeRequest(ControlOperation::DetachAll));
}

// NOLINTNEXTLINE(readability-non-const-parameter): the ids are written, through the reply's bytes
TARVEX_SIM_API int32_t tarvex_sim_cameras(int32_t* ids, int32_t max) {
    // A zero max with null ids is let through, so the call can be made with no buffer at all. A
    // negative max, or a null buffer with room asked for, is refused before the simulator sees it.
    if (max < 0 || (ids == nullptr && max > 0)) return TARVEX_SIM_EINVAL;
    ControlRequest request = tarvex::sim::makeRequest(ControlOperation::ListCameras);
    request.list.max = max;
    // The caller's ids are the reply's output bytes: max entries of four bytes each.
    ControlData data{nullptr, 0, reinterpret_cast<uint8_t*>(ids),
                     static_cast<uint32_t>(max) * static_cast<uint32_t>(sizeof(int32_t))};
    return tarvex::sim::runStatus(request, data);
}

TARVEX_SIM_API int32_t tarvex_sim_get(int32_t camera, int32_t property, int64_t* value) {
    if (value == nullptr) return TARVEX_SIM_EINVAL;
    ControlRequest request = tarvex::sim::makeRequest(ControlOperation::GetProperty, camera);
    request.property.property = property;
    // The caller's value is written only when the result is 0; on an error it keeps what it held.
    tarvex::sim::ControlReply reply = tarvex::sim::simRuntime().control(request, {nullptr, 0, nullptr, 0});
    if (reply.result == 0) *value = reply.value;
    return static_cast<int32_t>(reply.result);
}

TARVEX_SIM_API int32_t tarvex_sim_wait_property(int32_t camera, int32_t property, int64_t value,
                                                uint32_t timeout_ms) {
    // The runtime's lock is held for the whole wait, and executeControl is called directly rather
    // than runtime.control, because the lock is already taken. The reads here do not call
    // afterEntry, so they wake no other waiter.
    tarvex::sim::SimRuntime& runtime = tarvex::sim::simRuntime();
    ControlRequest request = tarvex::sim::makeRequest(ControlOperation::GetProperty, camera);
    request.property.property = property;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::unique_lock guard(runtime.lock);
    // The first pass reads without waiting. Each later pass follows a wait, which ends when
    // afterEntry signals `changed`, on a spurious wake-up, or at the deadline. `late` records a
    // time-out, and the property is still read once more, so a value set just before the deadline
    // counts. With timeout_ms 0: read, mismatch, the wait times out at once, read again, then
    // ETIMEOUT.
    for (bool late = false;; late = runtime.changed.wait_until(guard, deadline) == std::cv_status::timeout) {
        tarvex::sim::ControlReply reply =
            executeControl(runtime.simulator, request, {nullptr, 0, nullptr, 0});
        if (reply.result != 0) return static_cast<int32_t>(reply.result);
        if (reply.value == value) return 0;
        if (late) return TARVEX_SIM_ETIMEOUT;
    }
}

TARVEX_SIM_API int32_t tarvex_sim_set(int32_t camera, int32_t property, int64_t value) {
    ControlRequest request = tarvex::sim::makeRequest(ControlOperation::SetProperty, camera);
    request.property.property = property;
    request.property.value = value;
    return tarvex::sim::runStatus(request);
}

TARVEX_SIM_API int32_t tarvex_sim_read_memory(int32_t camera, int32_t memory, uint32_t offset, void* buffer,
                                              uint32_t length) {
    // A zero length with a null buffer is allowed. The buffer becomes the reply's output bytes.
    if (buffer == nullptr && length != 0) return TARVEX_SIM_EINVAL;
    ControlRequest request = tarvex::sim::makeRequest(ControlOperation::ReadMemory, camera);
    request.memory = {memory, offset, length};
    return tarvex::sim::runStatus(request, {nullptr, 0, static_cast<uint8_t*>(buffer), length});
}

TARVEX_SIM_API int32_t tarvex_sim_write_memory(int32_t camera, int32_t memory, uint32_t offset,
                                               const void* data, uint32_t length) {
    if (data == nullptr && length != 0) return TARVEX_SIM_EINVAL;
    ControlRequest request = tarvex::sim::makeRequest(ControlOperation::WriteMemory, camera);
    request.memory = {memory, offset, length};
    return tarvex::sim::runStatus(request, {static_cast<const uint8_t*>(data), length, nullptr, 0});
}

// The fault is copied into the request, so the caller's struct need not outlive the call.
TARVEX_SIM_API int32_t tarvex_sim_add_fault(int32_t camera, const tarvex_sim_fault* fault) {
    if (fault == nullptr) return TARVEX_SIM_EINVAL;
    ControlRequest request = tarvex::sim::makeRequest(ControlOperation::AddFault, camera);
    request.fault = *fault;
    return tarvex::sim::runStatus(request);
}

TARVEX_SIM_API int32_t tarvex_sim_clear_faults(int32_t camera) {
    return tarvex::sim::runStatus(tarvex::sim::makeRequest(ControlOperation::ClearFaults, camera));
}

// The levels travel as the request's input bytes, one byte each, and their count also goes in the
// request.
TARVEX_SIM_API int32_t tarvex_sim_script_sync(int32_t camera, const uint8_t* levels, uint32_t count) {
    if (levels == nullptr && count != 0) return TARVEX_SIM_EINVAL;
    ControlRequest request = tarvex::sim::makeRequest(ControlOperation::ScriptSync, camera);
    request.sync.count = count;
    return tarvex::sim::runStatus(request, {levels, count, nullptr, 0});
}

// Returned unnarrowed from run: either a negative error or the number of logged calls.
TARVEX_SIM_API int64_t tarvex_sim_log_count(int32_t camera) {
    return tarvex::sim::run(tarvex::sim::makeRequest(ControlOperation::LogCount, camera));
}

TARVEX_SIM_API int32_t tarvex_sim_log_read(int32_t camera, int64_t first, tarvex_sim_call* calls,
                                           int32_t max) {
    if (max < 0 || (calls == nullptr && max > 0)) return TARVEX_SIM_EINVAL;
    ControlRequest request = tarvex::sim::makeRequest(ControlOperation::LogRead, camera);
    request.log.first = first;
    request.log.max = max;
    // The size is computed in 64 bits because max times the record size can pass 32 bits. Were
    // each record 64 bytes, max = 67108864 would need 4294967296 bytes, one more than UINT32_MAX,
    // and the call is refused rather than truncated.
    uint64_t bytes = static_cast<uint64_t>(max) * sizeof(tarvex_sim_call);
    if (bytes > UINT32_MAX) return TARVEX_SIM_EINVAL;
    return tarvex::sim::runStatus(
        request, {nullptr, 0, reinterpret_cast<uint8_t*>(calls), static_cast<uint32_t>(bytes)});
}

TARVEX_SIM_API int32_t tarvex_sim_log_clear(int32_t camera) {
    return tarvex::sim::runStatus(tarvex::sim::makeRequest(ControlOperation::LogClear, camera));
}

TARVEX_SIM_API int32_t tarvex_sim_log_pause(int32_t camera, int32_t paused) {
    ControlRequest request = tarvex::sim::makeRequest(ControlOperation::LogPause, camera);
    request.log.paused = paused;
    return tarvex::sim::runStatus(request);
}

// After this operation runtime.control resets tickReadAtUs, so the first tick-count read on the
// new clock does not step it. Its afterEntry installs or removes the tick source to match the
// clock's mode.
TARVEX_SIM_API int32_t tarvex_sim_clock_virtual(int32_t enable, uint32_t start_ms, uint32_t step_us) {
    ControlRequest request = tarvex::sim::makeRequest(ControlOperation::ClockVirtual);
    request.clock.enable = enable;
    request.clock.startMs = start_ms;
    request.clock.stepUs = step_us;
    return tarvex::sim::runStatus(request);
}

// The clock's milliseconds, returned as an int64 through run.
TARVEX_SIM_API int64_t tarvex_sim_clock_ms(void) {
    return tarvex::sim::run(tarvex::sim::makeRequest(ControlOperation::ClockRead));
}

TARVEX_SIM_API int32_t tarvex_sim_clock_advance_us(uint64_t us) {
    ControlRequest request = tarvex::sim::makeRequest(ControlOperation::ClockAdvance);
    request.clock.advanceUs = us;
    return tarvex::sim::runStatus(request);
}

}  // extern "C"
