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

#include <array>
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

    const std::vector<Visit>& Visits() const { return visits_; }
    void ClearVisits() { visits_.clear(); }

private:
    void Record(std::uint32_t pc, const wexor::recomp::a32::GuestState& guest, bool compiled);

    WexorNativeGame::NativeA32Memory& memory_;
    std::map<std::uint32_t, Routine> routines_;
    std::map<std::uint32_t, Routine> compiled_;
    std::vector<Visit> visits_;
};

}  // namespace WexorTestSupport
