#pragma once

// The hook's sites as the dispatch in NativeActorVisibilityHook.cpp calls them, and the guest accessors they
// share. Internal to the actor-visibility hook.

#include <bit>
#include <cstdint>

#include "game/timing/NativeActorVisibilityState.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace WexorNativeGame::actors {

using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::MemoryBus;

inline bool ReadFloat(MemoryBus& bus, std::uint32_t address, float* value) {
    std::uint32_t bits = 0;
    if (!bus.Read32(address, &bits)) {
        return false;
    }
    *value = std::bit_cast<float>(bits);
    return true;
}

// The game lets the extension run: its play object exists and its allowance byte is below 165.
bool ExtensionAllowed(MemoryBus& bus);
// The draw routines whose work the light budget cannot account for.
bool HasUnbudgetedDraw(std::uint32_t drawRoutine);
NativeActorVisibilityReservation* FindReservation(NativeActorVisibilityState& state, std::uint32_t actor);
// lights = usage + 1 (the light being allocated) and the peak, when the record's usage can be read.
void CountLights(MemoryBus& bus, std::uint32_t record, NativeActorVisibilityState& state);

void ApplyLightAllocation(const GuestState& guest, MemoryBus& bus, NativeActorVisibilityState& state);
void ApplyObjMure2Distance(const GuestState& guest, MemoryBus& bus, NativeActorVisibilityState& state);
void PatchObjMureDistances(MemoryBus& bus, NativeActorVisibilityState& state);
void PatchObjMure3Distances(MemoryBus& bus, NativeActorVisibilityState& state);

void BeginActorWalk(const GuestState& guest, MemoryBus& bus, NativeActorVisibilityState& state);
void DecideActorVisibility(GuestState& guest, MemoryBus& bus, NativeActorVisibilityState& state);
void EndActorWalk(MemoryBus& bus, NativeActorVisibilityState& state);

}  // namespace WexorNativeGame::actors
