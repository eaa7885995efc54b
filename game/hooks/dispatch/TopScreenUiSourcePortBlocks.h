#pragma once

// The single-screen source-port blocks: native replacements of the game's blocks at the dispatch state's
// source-port PCs (all but the Game Over draw) that move the second screen's HUD and its camera onto the
// main screen. At each PC it takes the decision the single-screen layout needs (skip a call, redirect it,
// wrap a draw in viewport changes, run the camera update in native stages, evaluate a branch) and resumes
// the guest, in this order: the dungeon-map icon sites, the input update boundary (pause transaction and
// song text), the gameplay runtime, the item description and System page, the wide items runtime, the
// pause and layer blocks, then the camera blocks and the contract blocks.
//
// Multi-visit blocks keep their phase in the dispatch state and continue when the guest reaches the hook
// PC again. A failed guest read or a false answer of a reader declines the block (false: the game's own
// code runs). The runtimes' own exceptions, and "TopScreen Quest draw gate: " with the reader's error
// when the Quest draw gate cannot be read, leave as std::runtime_error and end the run.

#include <cstdint>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorA32Window {

struct NativeCandidateDispatchState;

// True when a source-port block replaced the guest block at `pc` (the continuation is in `result`, the
// guest PC set to it); false without guest memory or a result record.
bool ExecuteTopScreenUiSourcePortBlock(std::uint32_t pc, wexor::recomp::a32::GuestState& guest,
                                       NativeCandidateDispatchState& state, wexor::recomp::a32::ExecutionResult* result,
                                       std::uint32_t* executed);

}  // namespace WexorA32Window
