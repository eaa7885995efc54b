#pragma once

// Whole-function replacements of the game's nine step-to and approach functions: the value at R0 moves
// toward its target through the frame-rate-independent step functions at the context's update rate, with
// the guest function's own float literals passed through (a non-finite one is a read failure; one the step
// function rejects is a decline). Each writes the value back, sets the guest's result register, returns to
// R14 and counts `calls` and `math_calls`.

#include <cstdint>

#include "game/gameplay/WexorTypedGameplayContext.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

// Runs the step replacement of `pc` into *handled; false when `pc` is not a step entry.
bool ExecuteWexorTypedStepEntry(std::uint32_t pc, wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                wexor::recomp::a32::ExecutionResult* result, const WexorTypedGameplayContext& context,
                                std::uint32_t* blocks, bool* handled);

}  // namespace WexorNativeGame
