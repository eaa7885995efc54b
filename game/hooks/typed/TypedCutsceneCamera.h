#pragma once

// The cutscene cameras between logical ticks. Two observers watch the guest start and play its camera
// animations: the apply-frame observer (0x33CB90) binds the actor cutscene camera's or the main camera's
// animation when the guest applies a frame of it, and the main camera's sampler (0x200118) writes the
// bound animation sampled at the continuous frame; neither replaces the guest block. The actor camera's
// advance block (0x1E0474) is replaced between ticks by the sample at the continuous frame. A binding is
// dropped as soon as one of its checks fails.

#include <cstdint>

#include "game/gameplay/TimeContext.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

namespace typed {

// r0 = animation record, r1 = frame, r2 = camera. Counts its observations.
void ObserveCameraAnimationApplyFrame(const wexor::recomp::a32::GuestState& guest, const NativeA32Memory& memory);

// r0 = camera. Writes the main binding's sample between ticks; the guest FPSCR takes the conversion's flags.
void SampleMainCutsceneCameraAnimation(wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                       const wexor::gameplay::TimeContext* time);

// True when the block was replaced (the guest continues at 0x1E04E0).
bool ExecuteActorCutsceneCameraAdvanceBlock(wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                            wexor::recomp::a32::ExecutionResult* result,
                                            const wexor::gameplay::TimeContext* time, std::uint32_t* blocks);

}  // namespace typed
}  // namespace WexorNativeGame
