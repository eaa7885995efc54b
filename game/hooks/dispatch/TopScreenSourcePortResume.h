#pragma once

// How a single-screen source-port block hands the guest on from its hook PC: every form completes the
// native replacement (one block, the hook PC as value) and differs only in LR and the resume PC.
//   call T            LR = hook + 4, resume at T (the guest performs the call that stands at the hook)
//   call T, come back LR = hook, resume at T (the block is entered again when T returns)
//   skip              LR = hook + 4, resume at hook + 4 (the call at the hook is left out)
//   go to T           resume at T, LR unchanged
//   return            resume at LR

#include <cstdint>

#include "game/hooks/dispatch/NativeDispatchSteps.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorA32Window {

// The game's viewport routine and the two argument sets the blocks give it.
inline constexpr std::uint32_t kTopScreenViewportRoutine = 0x2FEABC;

struct SourcePortVisit {
    std::uint32_t pc;
    wexor::recomp::a32::GuestState& guest;
    wexor::recomp::a32::ExecutionResult* result;
    std::uint32_t* executed;

    bool GoTo(std::uint32_t target) {
        CompleteNativeReplacement(guest, result, executed, target, pc);
        return true;
    }
    bool Call(std::uint32_t target) {
        guest.r[14] = pc + 4;
        return GoTo(target);
    }
    bool CallAndComeBack(std::uint32_t target) {
        guest.r[14] = pc;
        return GoTo(target);
    }
    bool Skip() { return Call(pc + 4); }
    bool Return() { return GoTo(guest.r[14]); }

    void SetArguments(std::uint32_t r0, std::uint32_t r1, std::uint32_t r2, std::uint32_t r3) {
        guest.r[0] = r0;
        guest.r[1] = r1;
        guest.r[2] = r2;
        guest.r[3] = r3;
    }
    // The viewport routine with the pause page's (0, 40, 480, 320) or the full screen's (0, 0, 480, 400).
    void SetPauseViewport() { SetArguments(0, 40, 480, 320); }
    void SetFullViewport() { SetArguments(0, 0, 480, 400); }
};

// The free-camera and camera blocks (0x2D84C4, 0x2D84C8, 0x23A930, 0x478EB8); false when `visit.pc` is
// none of them or the block declines.
bool ExecuteTopScreenCameraBlock(SourcePortVisit visit, NativeCandidateDispatchState& state);
// The item dispatch, the gameplay composition prefix, the verified contracts and the fixed blocks;
// false when `visit.pc` is none of them or the block declines. The Quest draw gate throws
// std::runtime_error when it cannot be read.
bool ExecuteTopScreenContractBlock(SourcePortVisit visit, NativeCandidateDispatchState& state);

}  // namespace WexorA32Window
