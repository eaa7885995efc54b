#pragma once

// What the window session uses of the native gameplay hooks: their PC tables, the statistics and
// transient-state resets of the typed gameplay tier, the developer free camera and the native-block
// callback. The replacements themselves are not part of this build: the callback declines every PC, so
// the title module runs its own code everywhere, and the resets have nothing to clear.

#include <array>
#include <cstdint>
#include <span>

#include "game/hooks/TypedGameplayPcs.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace WexorNativeGame {

// Sorted ascending.
inline constexpr std::array<std::uint32_t, 16> kNativeActorVisibilityHookPcs = {
    0x1B5FE0, 0x1B60E8, 0x2D5F68, 0x341CD8, 0x34E854, 0x35BFB4, 0x3AEF48, 0x3B30AC,
    0x3BC5DC, 0x3CC298, 0x41633C, 0x461904, 0x461AC4, 0x461BBC, 0x461D2C, 0x461EC8};

std::span<const std::uint32_t> NativeActorVisibilityHookPcs();
std::span<const std::uint32_t> WexorTypedGameplayEntryPoints();
std::span<const std::uint32_t> WexorTypedGameplayObservableExitPoints();
void ResetWexorTypedGameplayStats();
void ResetWexorTypedGameplayTransientState();

// The developer free camera; default-constructed, it is off and holds no camera.
struct DevFreeCamera {
    bool active = false;
};

// The native-block callback the window session installs (user data: the session's candidate-dispatch
// state). Declines every PC: the guest's own code runs.
bool ExecuteProductTopScreenHook(std::uint32_t pc, wexor::recomp::a32::GuestState& state,
                                 wexor::recomp::a32::MemoryBus& bus, wexor::recomp::a32::ExecutionResult* result,
                                 std::uint32_t remainingBlocks, std::uint32_t* blocksUsed, void* context);

}  // namespace WexorNativeGame
