#include "tests/game/support/GuestRoutineDriver.h"

namespace WexorTestSupport {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;

void GuestRoutineDriver::Record(std::uint32_t pc, const GuestState& guest, bool compiled) {
    visits_.push_back({pc, {guest.r[0], guest.r[1], guest.r[2], guest.r[3]}, guest.r[14], compiled});
}

bool GuestRoutineDriver::RunAsCompiled(std::uint32_t pc, GuestState& guest, ExecutionResult* result,
                                       std::uint32_t* executed) {
    const auto routine = compiled_.find(pc);
    if (routine == compiled_.end()) {
        return false;
    }
    Record(pc, guest, true);
    if (routine->second) {
        routine->second(guest, memory_);
    }
    guest.r[15] = guest.r[14];
    *result = ExecutionResult::Make(ExecutionResultKind::Branch, guest.r[14]);
    if (executed != nullptr) {
        *executed = 1;
    }
    return true;
}

GuestRoutineDriver::Outcome GuestRoutineDriver::Run(wexor::recomp::a32::NativeBlockCallback callback, void* user,
                                                    std::uint32_t entry, GuestState& guest, std::uint32_t maxCalls) {
    Outcome outcome;
    guest.r[14] = kSentinelReturn;
    std::uint32_t pc = entry;
    while (outcome.callbackCalls < maxCalls) {
        guest.r[15] = pc;
        ExecutionResult result;
        std::uint32_t executed = 0;
        ++outcome.callbackCalls;
        if (!callback(pc, guest, memory_, &result, 1000000, &executed, user)) {
            outcome.declinedPc = pc;
            return outcome;
        }
        if (result.kind != ExecutionResultKind::Branch) {
            outcome.ended = result;
            return outcome;
        }
        pc = result.pc;
        // Simulated routines run to their return; a routine may return into another one.
        for (auto routine = routines_.find(pc); routine != routines_.end() && visits_.size() < maxCalls;
             routine = routines_.find(pc)) {
            Record(pc, guest, false);
            if (routine->second) {
                routine->second(guest, memory_);
            }
            pc = guest.r[14];
        }
        if (pc == kSentinelReturn) {
            guest.r[15] = pc;
            outcome.returned = true;
            return outcome;
        }
    }
    return outcome;
}

}  // namespace WexorTestSupport
