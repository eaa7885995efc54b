#pragma once

// The actor-visibility hook at the block entries of the game's actor culling, lighting and update walk: on a
// wide or deepened view it keeps the actors that the presented picture shows drawn and lit, within the
// game's light pool (and an overflow region below it), at most 32 per frame, and puts back every guest
// byte it changed once the actor's update is over. Main thread only.

#include <cstdint>

#include "game/timing/NativeActorVisibilityState.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace WexorNativeGame {

// True when `pc` is one of the hook's PCs (it may then have changed registers and guest memory).
bool ApplyNativeActorVisibilityHook(std::uint32_t pc, wexor::recomp::a32::GuestState& guest,
                                    wexor::recomp::a32::MemoryBus& bus, NativeActorVisibilityState& state);
// Puts back the class, fade and flag bytes changed for `reservation`'s actor; nothing unless a restore is
// pending.
void RestoreNativeCulling(wexor::recomp::a32::MemoryBus& bus, NativeActorVisibilityReservation& reservation);
// An actor still carries changed culling bytes: a savestate now would keep them.
bool NativeActorVisibilityHasPendingRestore(const NativeActorVisibilityState& state);
// Forgets the walk and the frame counts; the switches, the projection and the run's counters stay.
void ResetNativeActorVisibilityAfterStateLoad(NativeActorVisibilityState& state);

}  // namespace WexorNativeGame
