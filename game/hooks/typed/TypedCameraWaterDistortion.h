#pragma once

// The three blocks that sample the camera's water-distortion timer (r4 = camera, r5 = r4 + 0x100). Between
// logical ticks they sample the timer at the step's sub-frame phase and leave the registers the blocks
// leave up to 0x2D9140, with every float operation computed by the guest's VFP rules under its FPSCR (the
// exception flags ORed into it), so the guest code after them sees what its own arithmetic would have
// left. On a tick, or while the sampled timer equals the timer, the guest blocks run themselves.

#include <cstdint>

#include "game/gameplay/TimeContext.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

namespace typed {

bool IsCameraWaterDistortionSampleEntry(std::uint32_t pc);

// Counts its own statistics; true when the guest continues at 0x2D9140.
bool ExecuteCameraWaterDistortionSampleBlock(std::uint32_t pc, wexor::recomp::a32::GuestState& guest,
                                             const NativeA32Memory& memory, wexor::recomp::a32::ExecutionResult* result,
                                             const wexor::gameplay::TimeContext* time, std::uint32_t* blocks);

}  // namespace typed
}  // namespace WexorNativeGame
