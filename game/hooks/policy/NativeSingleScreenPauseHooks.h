#pragma once

// The single-screen pause and input hooks the block-entry policy runs: the input latch at the game's
// input update boundary and the end of a pause child suppression (before the exit decision), and the
// pause projection, icon build, viewport, draw command and redraw hooks (after it). This build does not
// move the pause pages yet: every hook leaves the guest as it is, so the game's own pause screen runs.

#include <cstdint>

#include "app/timing/NativeWidescreenProjectionState.h"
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
