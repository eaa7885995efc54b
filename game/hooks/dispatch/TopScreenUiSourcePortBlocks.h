#pragma once

// The single-screen source-port blocks: native replacements of the game's blocks at the dispatch state's
// source-port PCs that move the second screen's HUD onto the main screen. None is part of this build:
// every PC is declined, so the native block dispatch runs it through compiled code.

#include <cstdint>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorA32Window {

struct NativeCandidateDispatchState;

// True when a source-port block replaced the guest block at `pc` (the continuation is in `result`).
bool ExecuteTopScreenUiSourcePortBlock(std::uint32_t pc, wexor::recomp::a32::GuestState& guest,
                                       NativeCandidateDispatchState& state, wexor::recomp::a32::ExecutionResult* result,
                                       std::uint32_t* executed);

}  // namespace WexorA32Window
