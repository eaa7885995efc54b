/*
 * Moves a guest from PC to PC with two separate loops that share the guest memory and the map of
 * simulated routines. Run alternates between the block callback and the simulated routines and
 * logs the latter in visits_; RunAsCompiled logs to the same list when a callback calls it in the
 * middle of a run. RunGuestCalls alternates between a hook and an imitated callee: LogCall has to
 * read the guest before ReturnFromCall overwrites the argument registers. Breaches of the call
 * protocol are gathered as text and do not stop the loop by themselves, so one run can report
 * several.
 */
#include "tests/game/support/GuestRoutineDriver.h"

#include <sstream>

namespace WexorTestSupport {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;

// Called before the routine's lambda runs, so the log keeps the arguments and return address on
// entry, not what the routine leaves behind.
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
    // LR is read after the lambda, so a routine that changes r14 decides where the guest goes on.
    // r15 and the result's PC get the same value.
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
        // A simulated routine moves only the local pc, so r15 is brought in line before the
        // callback looks at the guest.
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
        // The result's PC decides where the guest goes on; whatever the callback left in r15 is
        // replaced on the next round.
        pc = result.pc;
        // Simulated routines run to their return; a routine may return into another one.
        for (auto routine = routines_.find(pc); routine != routines_.end() && visits_.size() < maxCalls;
             routine = routines_.find(pc)) {
            // The bound on visits_ ends a chain that never leaves the simulated routines, such as
            // one whose LR is its own address. The PC reached then goes to the callback like any
            // other.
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
    // Reached when the call limit runs out: returned is false and both optionals are empty, which
    // tells this end from the others.
    return outcome;
}

namespace {

std::string Hex(std::uint32_t value) {
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

}  // namespace

// Values no runtime could mistake for its own, different per call.
std::uint32_t GuestRoutineDriver::CalleeValue(std::size_t call, std::uint32_t reg) {
    // Call 2 leaves 0xC0DE020C in r12, and call 1 leaves 0xC0DE0143 in s3 (0x40 + 3). Only the low
    // byte of the call index is used, so call 256 repeats the values of call 0. reg must stay
    // below 0x100 or it runs into that byte.
    return 0xC0DE0000u | static_cast<std::uint32_t>((call & 0xFF) << 8) | reg;
}

GuestRoutineDriver::GuestCall GuestRoutineDriver::LogCall(const GuestState& guest, const GuestCallScript& script) {
    GuestCall call;
    // Execute has already sent the guest on, so r15 holds the called function and not the hook PC.
    call.function = guest.r[15];
    call.args = {guest.r[0], guest.r[1], guest.r[2], guest.r[3]};
    call.s = {guest.vfp[0], guest.vfp[1]};
    call.sp = guest.r[13];
    call.lr = guest.r[14];
    for (std::size_t word = 0; word < script.stackWords; ++word) {
        // An unreadable word keeps this marker and is still pushed, so positions in the log match
        // the words asked for.
        std::uint32_t value = 0xEEEEEEEE;
        memory_.Read32(call.sp + static_cast<std::uint32_t>(4 * word), &value);
        call.stack.push_back(value);
    }
    for (const std::uint32_t address : script.watchWords) {
        std::uint32_t value = 0xEEEEEEEE;
        memory_.Read32(address, &value);
        call.watched.push_back(value);
    }
    return call;
}

void GuestRoutineDriver::ReturnFromCall(GuestState& guest, std::size_t call, const GuestCallScript& script) {
    // Saved first because the loop below overwrites r14.
    const std::uint32_t returnTo = guest.r[14];
    for (const std::uint32_t reg : {1u, 2u, 3u, 12u, 14u}) {
        guest.r[reg] = CalleeValue(call, reg);
    }
    for (std::uint32_t single = 0; single < 16; ++single) {
        guest.vfp[single] = CalleeValue(call, 0x40 + single);
    }
    // Flipping the flags, rather than setting them, makes all four differ from what the caller
    // had, whatever that was.
    guest.cpsr ^= wexor::recomp::a32::kCpsrN | wexor::recomp::a32::kCpsrZ | wexor::recomp::a32::kCpsrC |
                  wexor::recomp::a32::kCpsrV;
    guest.r[0] = script.result ? script.result(call) : 0;
    // r15 still names the called function here, which is why it is set to the return address last.
    // The routine runs before onReturn, so onReturn has the final say on the other registers.
    const auto routine = routines_.find(guest.r[15]);
    if (routine != routines_.end() && routine->second) {
        routine->second(guest, memory_);
    }
    if (script.onReturn) {
        script.onReturn(call, guest);
    }
    guest.r[15] = returnTo;
}

GuestRoutineDriver::GuestCallRun GuestRoutineDriver::RunGuestCalls(const HookExecute& execute, std::uint32_t hookPc,
                                                                   GuestState& guest, const GuestCallScript& script) {
    GuestCallRun run;
    guest.r[15] = hookPc;
    for (;;) {
        const GuestState before = guest;
        // An Execute that returns true without writing its answer leaves this kind in place, and
        // the branch check below reports it.
        ExecutionResult answer = ExecutionResult::Make(ExecutionResultKind::Unimplemented, 0xDEAD);
        std::uint32_t handled = 0;
        if (!execute(guest, &answer, &handled)) {
            run.resumePc = hookPc;
            if (guest.r[15] != hookPc) {
                run.faults.push_back("declined with r15 " + Hex(guest.r[15]));
            }
            return run;
        }
        const std::string at = "answer " + std::to_string(run.calls.size()) + ": ";
        if (handled != 1) {
            run.faults.push_back(at + "handled not set");
        }
        if (answer.kind != ExecutionResultKind::Branch || answer.reason != wexor::recomp::a32::FallbackReason::None ||
            answer.detail != hookPc) {
            run.faults.push_back(at + "not a branch from the hook (kind " +
                                 std::to_string(static_cast<unsigned>(answer.kind)) + ", detail " + Hex(answer.detail) +
                                 ")");
        }
        // The answer and the guest both say where to go on, and the two must agree.
        if (answer.pc != guest.r[15]) {
            run.faults.push_back(at + "next PC " + Hex(answer.pc) + " but r15 " + Hex(guest.r[15]));
        }
        if (guest.thread_pointer != before.thread_pointer) {
            run.faults.push_back(at + "thread pointer changed");
        }
        // LR alone tells a call from a resume. ReturnFromCall leaves a callee value in r14, so a
        // hook PC found here after a later Execute was set by that Execute and is not left over
        // from the previous call.
        if (guest.r[14] != hookPc) {
            run.resumed = true;
            run.resumePc = answer.pc;
            return run;
        }
        run.calls.push_back(LogCall(guest, script));
        // The call over the limit is logged but does not return: with a limit of 64, the 65th ends
        // the run with resumed false and resumePc 0.
        if (run.calls.size() > script.maxCalls) {
            run.faults.push_back("more than " + std::to_string(script.maxCalls) + " calls");
            return run;
        }
        // LR was the hook PC, so this also puts r15 back on the hook for the next Execute.
        ReturnFromCall(guest, run.calls.size() - 1, script);
    }
}

// Names follow the order of the checks, not that of importance: differences in s3 and cpsr give
// "cpsr s3". A test that compares the text depends on this order.
std::string GuestRoutineDriver::RegisterDifferences(const GuestState& actual, const GuestState& expected) {
    std::string names;
    const auto differs = [&](bool different, const std::string& name) {
        if (different) {
            names += (names.empty() ? "" : " ") + name;
        }
    };
    for (int reg = 0; reg < 16; ++reg) {
        differs(actual.r[reg] != expected.r[reg], "r" + std::to_string(reg));
    }
    differs(actual.cpsr != expected.cpsr, "cpsr");
    differs(actual.fpscr != expected.fpscr, "fpscr");
    differs(actual.thread_pointer != expected.thread_pointer, "tp");
    for (int single = 0; single < 32; ++single) {
        differs(actual.vfp[single] != expected.vfp[single], "s" + std::to_string(single));
    }
    // The four fields of the exclusive monitor count as one name, however many of them differ.
    differs(actual.exclusive_address != expected.exclusive_address ||
                actual.exclusive_token != expected.exclusive_token ||
                actual.exclusive_size != expected.exclusive_size || actual.exclusive_valid != expected.exclusive_valid,
            "exclusive");
    return names;
}

}  // namespace WexorTestSupport
