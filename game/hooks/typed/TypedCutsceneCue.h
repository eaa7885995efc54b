#pragma once

// The entry of the game's environment-path interpolation (0x361F00; r0 = flag, r1 = play context, r2 =
// cue index, r3 kept). Between logical ticks it interpolates the actor cue at the cutscene's continuous
// frame: it builds the guest prologue's frame, converts the cue's six integers through the guest's VFP
// conversion, sets the weight and the registers the function's code expects at 0x361F7C and the FPSCR
// flags of its compare of the cue's end with its start. On the integer frame the guest function runs.

#include <cstdint>

#include "game/gameplay/TimeContext.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

namespace typed {

// Counts its own statistics; true when the guest continues at 0x361F7C.
bool ExecuteEnvironmentPathInterpolationEntry(wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                              wexor::recomp::a32::ExecutionResult* result,
                                              const wexor::gameplay::TimeContext* time, std::uint32_t* blocks);

}  // namespace typed
}  // namespace WexorNativeGame
