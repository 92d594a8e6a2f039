/*
 * Checks faults as they are armed, then counts each device call against every armed fault and
 * builds the action of the first one that is due. Each armed fault keeps its own count of matching
 * calls. Zero fields in a fault take defaults when its action is built: a generic failure error,
 * short by 1 byte, and a hold of 1 ms.
 */
#include "fault_injector.h"

#include "system_errors.h"

namespace tarvex::sim {

namespace {

constexpr uint32_t OPEN_CODE = 0;

bool matches(const tarvex_sim_fault& fault, uint32_t code, int32_t request) {
    if (fault.code == TARVEX_SIM_ANY) {
        // "Any call" means any device-control call; opening a handle is only
        // faulted when asked for by its own code.
        if (code == OPEN_CODE) return false;
    } else if (static_cast<uint32_t>(fault.code) != code) {
        return false;
    }
    if (fault.request == TARVEX_SIM_ANY) return true;
    // Calls passed with request -1 (not vendor requests) never match a fault that names a specific
    // request.
    return request >= 0 && request == fault.request;
}

}  // namespace

int32_t FaultInjector::add(const tarvex_sim_fault& fault) {
    if (fault.kind < TARVEX_SIM_FAULT_FAIL || fault.kind > TARVEX_SIM_FAULT_HOLD) {
        return TARVEX_SIM_EINVAL;
    }
    if (fault.code < TARVEX_SIM_ANY || fault.request < TARVEX_SIM_ANY || fault.request > 0xFF) {
        return TARVEX_SIM_EINVAL;
    }
    if (used_ == MAX_FAULTS) return TARVEX_SIM_ENOSPACE;
    faults_[used_++] = Armed{fault, 0};
    return 0;
}

FaultAction FaultInjector::match(uint32_t code, int32_t request) {
    FaultAction action;
    for (int i = 0; i < used_; ++i) {
        Armed& armed = faults_[i];
        if (!matches(armed.fault, code, request)) continue;
        uint64_t position = ++armed.seen;  // 1 = the first matching call since it was armed
        uint64_t nth = armed.fault.nth == 0 ? 1 : armed.fault.nth;
        // With nth=3 and count=2, positions 3 and 4 are due (position - nth is 0, then 1, both
        // below 2) and position 5 is not; count 0 keeps it due from nth on.
        bool due = position >= nth && (armed.fault.count == 0 || position - nth < armed.fault.count);
        // Later faults still count this call even after an earlier one has supplied the action.
        if (!due || action.kind != 0) continue;
        action.kind = armed.fault.kind;
        action.error = armed.fault.error == 0 ? ERROR_GEN_FAILURE : armed.fault.error;
        action.shortBy = armed.fault.short_by == 0 ? 1 : armed.fault.short_by;
        action.status = armed.fault.status;
        action.holdMs = armed.fault.hold_ms == 0 ? 1 : armed.fault.hold_ms;
        // The clear count at arrival; a later clear() raises clears() above it.
        action.clearsBefore = clears_;
    }
    return action;
}

}  // namespace tarvex::sim
