#pragma once

// What the window session and the native block dispatch use of the native gameplay hooks: their PC
// tables, the typed gameplay tier with its statistics and transient-state resets, and the developer free
// camera. The typed replacements live in typed/; the tier declines the PCs whose replacements are not
// part of this build, so the title module runs its own code there.

#include <array>
#include <cstdint>
#include <span>

#include "game/gameplay/WexorTypedGameplayContext.h"
#include "game/hooks/DevFreeCamera.h"
#include "game/hooks/TypedGameplayPcs.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace WexorNativeGame {

class NativeA32Memory;

// Sorted ascending.
inline constexpr std::array<std::uint32_t, 16> kNativeActorVisibilityHookPcs = {
    0x1B5FE0, 0x1B60E8, 0x2D5F68, 0x341CD8, 0x34E854, 0x35BFB4, 0x3AEF48, 0x3B30AC,
    0x3BC5DC, 0x3CC298, 0x41633C, 0x461904, 0x461AC4, 0x461BBC, 0x461D2C, 0x461EC8};

std::span<const std::uint32_t> NativeActorVisibilityHookPcs();
std::span<const std::uint32_t> WexorTypedGameplayEntryPoints();
std::span<const std::uint32_t> WexorTypedGameplayObservableExitPoints();
// Zeroes every counter and clears the transient state (setup).
void ResetWexorTypedGameplayStats();
// Clears the cutscene camera bindings (the actor binding id becomes -1), the camera quake signal cache
// and the pending camera-quake return (setup and after every savestate load).
void ResetWexorTypedGameplayTransientState();

// The typed gameplay tier: true when a typed replacement ran the guest block at `pc` (the continuation is
// in `result`, `*executed` = 1), with the contract's native update rate and the gameplay clock's time as
// its context. False (the next tier takes `pc`) for a null result, a rate that is not positive and
// finite, a PC without a replacement here, and every decline or failure; no exception leaves it.
bool ExecuteWexorTypedGameplay(std::uint32_t pc, wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                               wexor::recomp::a32::ExecutionResult* result, const WexorTypedGameplayContext& context,
                               std::uint32_t* executed);

}  // namespace WexorNativeGame
