#pragma once

// Replacements of the game's skeletal animation functions: the update-kind setter, the animation archive
// lookups, the on-frame and frame-crossing tests, the morph-weight boundary inside the pose blend, the
// SkelAnime update, the two animation changes and the player's four play entries. They advance the
// animation record by the native step (the context's update rate) instead of one logical frame; where
// the game function continues into heavier guest code (loading or blending pose tables) they continue at
// that mid-function PC with the guest's own stack frame and registers (TypedAnimationFrames.h). Each
// success counts `calls` and `animation_calls`; a refusal leaves the registers as they were on entry.

#include <cstdint>

#include "game/gameplay/WexorTypedGameplayContext.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

// Runs the animation replacement of `pc` into *handled; false when `pc` is not one of these entries.
bool ExecuteWexorTypedAnimationEntry(std::uint32_t pc, wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                     wexor::recomp::a32::ExecutionResult* result,
                                     const WexorTypedGameplayContext& context, std::uint32_t* blocks, bool* handled);

}  // namespace WexorNativeGame
