#pragma once

// Whole-function replacements of the game's angle lookups, actor-motion functions, parent queries, kill and
// uniform scale, and of the renderer function that appends a mesh command packet to the game's command
// buffer. Each reads its inputs from the registers and guest memory, runs the kinematics functions of the
// gameplay library at the context's update rate, writes the results in the guest's order (writes done
// before a failing one stay), sets the result registers and returns to R14, counting `calls` and its family
// counter (`angle_calls`, `actor_calls`, `renderer_calls`).

#include <cstdint>

#include "game/gameplay/WexorTypedGameplayContext.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

// One component of the game's angle table interpolated for `angle`: the table address and the scale are the
// replaced function's literals. False when a read fails, an address passes 2^32 or the result (or the
// scale) is not finite.
bool ReadAngleComponent(const NativeA32Memory& memory, std::uint16_t angle, bool cosine, float* out);

// Runs the replacement of `pc` into *handled; false when `pc` is not one of these entries.
bool ExecuteWexorTypedActorMotionEntry(std::uint32_t pc, wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                       wexor::recomp::a32::ExecutionResult* result,
                                       const WexorTypedGameplayContext& context, std::uint32_t* blocks, bool* handled);

}  // namespace WexorNativeGame
