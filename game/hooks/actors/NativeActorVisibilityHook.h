#pragma once

// The actor-visibility hook at the block entries of the game's actor culling and drawing: on a wide view
// it keeps the actors that the wider frustum shows drawn and lit. This build does not change the game's
// culling yet, so the hook never acts and the game's own visibility stands.

#include <cstdint>

#include "app/timing/NativeActorVisibilityState.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace WexorNativeGame {

// True when the hook acted at `pc` (it may then have changed registers and guest memory); false here.
bool ApplyNativeActorVisibilityHook(std::uint32_t pc, wexor::recomp::a32::GuestState& guest,
                                    wexor::recomp::a32::MemoryBus& bus, NativeActorVisibilityState& state);

}  // namespace WexorNativeGame
