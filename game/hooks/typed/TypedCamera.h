#pragma once

// Replacements of the game's camera and cutscene blocks that run once per logical frame: the camera quake
// callbacks with the return from the game's shake function, the cutscene script's frame advance, the
// actor cues' interpolation entry, the cutscene cameras' animation observers and the actor camera's
// advance, and the camera's water-distortion samples. On
// a logical tick they advance the game's integer state as the game would; on the native steps between
// they hold it, reusing what the last tick computed, so the game keeps its pace at any native step rate.
// Each needs the time context; every refusal leaves the registers and guest memory as they were.

#include <cstdint>

#include "game/gameplay/WexorTypedGameplayContext.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

// Runs the camera or cutscene replacement of `pc` into *handled; false when `pc` is not one of these.
bool ExecuteWexorTypedCameraEntry(std::uint32_t pc, wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                  wexor::recomp::a32::ExecutionResult* result, const WexorTypedGameplayContext& context,
                                  std::uint32_t* blocks, bool* handled);

}  // namespace WexorNativeGame
