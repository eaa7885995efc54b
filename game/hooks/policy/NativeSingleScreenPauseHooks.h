#pragma once

// The single-screen pause and input hooks the block-entry policy runs: the input latch at the game's
// input update boundary (with the touch copy, the view alpha and the song text preparation) and the end
// of a pause child suppression (before the exit decision), and the pause projection, icon build, viewport
// arguments, draw command, target field and pause UI draw (after it). They keep their state in the policy
// state's single-screen pause group; a plan stored at the draw command is consumed by the next viewport
// call, and a child suppression opened at the pause UI draw stays open until its return at 0x419830.
//
// Thrown as std::runtime_error, ending the run: "TopScreen copy latch: cannot read the native scene",
// "TopScreen copy latch: native update failed", "TopScreen song text preparation: " with the error, and
// "TopScreen System cannot read redraw inputs". Every other failed read only skips the rest of its step.

#include <cstdint>

#include "game/timing/NativeWidescreenProjectionState.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace WexorA32Window {

// At 0x41E988 and 0x419830, for every PC other than the HD font sites.
void ApplyNativeSingleScreenEntryHooks(std::uint32_t pc, wexor::recomp::a32::GuestState& guest,
                                       NativeWidescreenProjectionState& state);
// At 0x2FBC50, 0x2E6CD4, 0x2FEABC, 0x300588, 0x311364 and 0x41EC50, in single-screen mode.
void ApplyNativeSingleScreenPauseHooks(std::uint32_t pc, wexor::recomp::a32::GuestState& guest,
                                       wexor::recomp::a32::MemoryBus& bus, NativeWidescreenProjectionState& state);

}  // namespace WexorA32Window
