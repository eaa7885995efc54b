#pragma once

// The native-block callbacks of the guest process: for a guest PC they either replace the guest block
// natively (fill `result`, return true) or decline (false), and the run loop then runs the PC through
// the title module. Both take a NativeCandidateDispatchState as `user`; only the main (guest) thread
// calls them.
//
// ExecuteProductTopScreenHook is the one the window session installs. It routes the touch HUD's two
// functions, the object-bank extension's, the rain adapter's and the single-screen source-port PCs
// (with the Game Over auxiliary draw at 0x00427A3C) to their owners and declines every other PC, leaving
// `result` untouched. A hook PC whose owner declines runs through compiled code here, so a hook PC never
// goes back to the run loop. Before an owner replaces a block the callback runs the block-entry policy
// for it, as the title module would have, unless the policy marked that entry as already observed.
//
// ExecuteNativeCandidate walks every tier in turn (object bank, rain, source-port, typed gameplay,
// compiled functions, mass-AOT, the true-AOT block) and answers true always: a PC no tier takes gets the
// tiers' fallback (kind 8, reason 3, "WAOT"). With timing samples on it times one call in 64.
//
// Broken invariants of the Game Over draw throw std::runtime_error, which ends the session.

#include <cstdint>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace WexorA32Window {

bool ExecuteProductTopScreenHook(std::uint32_t pc, wexor::recomp::a32::GuestState& guest,
                                 wexor::recomp::a32::MemoryBus& bus, wexor::recomp::a32::ExecutionResult* result,
                                 std::uint32_t budget, std::uint32_t* executed, void* user);

bool ExecuteNativeCandidate(std::uint32_t pc, wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::MemoryBus& bus,
                            wexor::recomp::a32::ExecutionResult* result, std::uint32_t budget, std::uint32_t* executed,
                            void* user);

}  // namespace WexorA32Window
