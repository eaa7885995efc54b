#pragma once

// Drives a native-block callback through a guest call sequence without a title module: the game's
// routines are C++ lambdas that perform a routine's documented effect. The driver offers a PC to the
// callback under test; when the result continues at a simulated routine it runs the routine's lambda
// and goes on at the routine's return address (LR), offering that PC to the callback again, until the
// guest returns to the sentinel address the sequence was entered with.
//
// Compiled routines stand for the game's code that the callback itself runs through compiled code
// (through a dispatch owner's CompiledFunction): RunAsCompiled runs the lambda and continues at LR, as
// the title module would when the function returns. Every routine visit is logged with its arguments.
//
// RunGuestCalls drives a single-screen runtime's hook through the guest-call protocol of
// TopScreenGuestCall.h: it calls the runtime's Execute at the hook PC; while the answer is a guest call
// (the guest sent on with the hook PC as return address) it logs the call, lets the callee return as a
// callee under the procedure call standard leaves the registers (r0 the scripted result, r1 to r3, r12,
// LR, s0 to s15 and the flags changed, everything else kept) and calls Execute again. The run ends when
// Execute declines the block (the guest goes on at the hook PC) or resumes elsewhere; every answer is
// checked against the protocol on the way.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/process/GuestCallbacks.h"

namespace WexorTestSupport {

// The records of GuestRoutineDriver::RunGuestCalls. One guest call a runtime started from its hook, as
// the callee saw it on entry.
struct GuestRoutineCall {
    std::uint32_t function = 0;
    std::array<std::uint32_t, 4> args{};  // r0 to r3
    std::array<std::uint32_t, 2> s{};     // s0 and s1
    std::uint32_t sp = 0;
    std::uint32_t lr = 0;
    std::vector<std::uint32_t> stack;    // GuestRoutineCallScript::stackWords words from SP upwards
    std::vector<std::uint32_t> watched;  // the values of GuestRoutineCallScript::watchWords

    friend bool operator==(const GuestRoutineCall&, const GuestRoutineCall&) = default;
};

struct GuestRoutineCallScript {
    std::size_t stackWords = 0;
    std::vector<std::uint32_t> watchWords;  // guest words logged with each call (0xEEEEEEEE unreadable)
    // r0 of each returning call (by its index in the log); 0 without.
    std::function<std::uint32_t(std::size_t call)> result;
    // Runs as call `call` returns, after the callee's registers were set and before Execute runs again.
    std::function<void(std::size_t call, wexor::recomp::a32::GuestState&)> onReturn;
    std::size_t maxCalls = 64;
};

struct GuestRoutineCallRun {
    std::vector<GuestRoutineCall> calls;
    bool resumed = false;             // the last answer sent the guest on (not a call); false: declined
    std::uint32_t resumePc = 0;       // where the guest goes on: the answer's PC, or the hook PC when declined
    std::vector<std::string> faults;  // answers that broke the protocol
};

class GuestRoutineDriver {
public:
    // The return address a sequence is entered with; reaching it ends the run.
    static constexpr std::uint32_t kSentinelReturn = 0xFFFF0000;

    using Routine = std::function<void(wexor::recomp::a32::GuestState&, WexorNativeGame::NativeA32Memory&)>;

    struct Visit {
        std::uint32_t pc = 0;
        std::array<std::uint32_t, 4> args{};
        std::uint32_t lr = 0;
        bool compiled = false;

        friend bool operator==(const Visit&, const Visit&) = default;
    };

    struct Outcome {
        bool returned = false;  // the guest reached the sentinel
        std::uint32_t callbackCalls = 0;
        std::optional<std::uint32_t> declinedPc;                   // the callback returned false here
        std::optional<wexor::recomp::a32::ExecutionResult> ended;  // a result of a kind other than 1
    };

    using GuestCall = GuestRoutineCall;
    using GuestCallScript = GuestRoutineCallScript;
    using GuestCallRun = GuestRoutineCallRun;

    using HookExecute =
        std::function<bool(wexor::recomp::a32::GuestState&, wexor::recomp::a32::ExecutionResult*, std::uint32_t*)>;

    explicit GuestRoutineDriver(WexorNativeGame::NativeA32Memory& memory) : memory_(memory) {}

    // A routine the guest calls (entered from a callback's result).
    void AddRoutine(std::uint32_t pc, Routine effect = {}) { routines_[pc] = std::move(effect); }
    // Game code that the callback runs through compiled code.
    void AddCompiledRoutine(std::uint32_t pc, Routine effect = {}) { compiled_[pc] = std::move(effect); }

    // The compiled tier's stand-in: false when no compiled routine is at `pc`; otherwise runs it and
    // continues at LR (kind 1), one block executed.
    bool RunAsCompiled(std::uint32_t pc, wexor::recomp::a32::GuestState& guest,
                       wexor::recomp::a32::ExecutionResult* result, std::uint32_t* executed);

    // Enters the sequence at `entry` with LR = the sentinel and drives it for at most `maxCalls` callback
    // calls.
    Outcome Run(wexor::recomp::a32::NativeBlockCallback callback, void* user, std::uint32_t entry,
                wexor::recomp::a32::GuestState& guest, std::uint32_t maxCalls = 1000);

    // Drives `execute` at `hookPc` from the guest as it is (r15 set to the hook PC). A routine added for a
    // called function runs as that call returns (after the scripted result), so it can act on guest memory.
    GuestCallRun RunGuestCalls(const HookExecute& execute, std::uint32_t hookPc, wexor::recomp::a32::GuestState& guest,
                               const GuestCallScript& script = GuestCallScript());

    // What the callee of call `call` leaves in register `reg` (0 to 15; 0x40 + n for sn) when that
    // register is not the callee's to keep.
    static std::uint32_t CalleeValue(std::size_t call, std::uint32_t reg);

    // The registers in which `actual` differs from `expected`, e.g. "r1 r14 s3 cpsr"; empty when equal.
    static std::string RegisterDifferences(const wexor::recomp::a32::GuestState& actual,
                                           const wexor::recomp::a32::GuestState& expected);

    const std::vector<Visit>& Visits() const { return visits_; }
    void ClearVisits() { visits_.clear(); }

private:
    void Record(std::uint32_t pc, const wexor::recomp::a32::GuestState& guest, bool compiled);
    GuestCall LogCall(const wexor::recomp::a32::GuestState& guest, const GuestCallScript& script);
    void ReturnFromCall(wexor::recomp::a32::GuestState& guest, std::size_t call, const GuestCallScript& script);

    WexorNativeGame::NativeA32Memory& memory_;
    std::map<std::uint32_t, Routine> routines_;
    std::map<std::uint32_t, Routine> compiled_;
    std::vector<Visit> visits_;
};

}  // namespace WexorTestSupport
