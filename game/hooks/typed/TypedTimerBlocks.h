#pragma once

// Replacements of the guest blocks that move one of the game's frame-counted timers: each reads the field,
// lets a timer function of the gameplay library decide whether this native step is a logical tick, writes
// the new value only when it changed, leaves the registers and flags that the guest code after the block
// reads, and continues at the block's exit. On the steps between logical frames the field holds, so every
// timer keeps its authored length in logical frames at any step rate. Each replacement checks that the
// registers hold what the guest holds at its entry (pointers, pointer + offset, the loaded value, the
// compare flags) and declines otherwise; it counts its family counter (`actor_calls`, `camera_calls` or
// `player_calls`), `calls` and its own counters.

#include <array>
#include <cstddef>
#include <cstdint>

#include "game/gameplay/WexorTypedGameplayContext.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

// One camera-mode block that counts a mode's frame countdown, as 16 little-endian bytes.
struct CameraModeCountdownSite {
    std::uint32_t entry = 0;
    std::uint32_t resume = 0;
    std::uint8_t base_register = 0;
    std::uint8_t check_register = 0;
    std::uint16_t check_offset = 0;  // the check register holds base + this
    std::uint16_t field_offset = 0;
    std::uint8_t signed_field = 0;       // 1: the halfword is compared with R0 sign-extended
    std::uint8_t requires_non_zero = 0;  // 1: the value must be non-zero and Z clear
};
static_assert(sizeof(CameraModeCountdownSite) == 16 && offsetof(CameraModeCountdownSite, base_register) == 8 &&
              offsetof(CameraModeCountdownSite, check_offset) == 10 &&
              offsetof(CameraModeCountdownSite, field_offset) == 12 &&
              offsetof(CameraModeCountdownSite, requires_non_zero) == 15);

// Sorted by entry PC.
inline constexpr std::array<CameraModeCountdownSite, 12> kCameraModeCountdownSites = {{
    {0x2029C4, 0x2029CC, 4, 5, 32, 0x3A, 0, 0},
    {0x2033E4, 0x2033EC, 4, 5, 36, 0x30, 0, 0},
    {0x234E38, 0x234E40, 4, 5, 48, 0x4A, 0, 0},
    {0x235508, 0x235510, 4, 6, 28, 0x1C, 0, 0},
    {0x236CB8, 0x236CC0, 4, 5, 52, 0x4A, 0, 0},
    {0x2378FC, 0x237904, 6, 4, 48, 0x4C, 0, 0},
    {0x23A268, 0x23A270, 4, 5, 36, 0x4C, 1, 1},
    {0x23A340, 0x23A2BC, 4, 5, 36, 0x4E, 0, 0},
    {0x23A45C, 0x23A464, 4, 5, 36, 0x3E, 0, 0},
    {0x23D3FC, 0x23D404, 4, 5, 28, 0x24, 0, 0},
    {0x25CB84, 0x25CB8C, 4, 5, 36, 0x2C, 0, 0},
    {0x275F28, 0x275F30, 4, 5, 40, 0x40, 0, 0},
}};

// One axis of the sign's swinging piece: entry PC, exit PC and the offsets of its three fields.
struct EnKanbanOscillatorAxis {
    std::uint32_t entry = 0;
    std::uint32_t exit = 0;
    std::uint32_t position_offset = 0;
    std::uint32_t velocity_offset = 0;
    std::uint32_t direction_offset = 0;
};

inline constexpr std::array<EnKanbanOscillatorAxis, 2> kEnKanbanOscillatorAxes = {{
    {0x22CA9C, 0x22CB38, 0x1C0, 0x1C6, 0x1CC},
    {0x22CB48, 0x22CBB4, 0x1C4, 0x1CA, 0x1CD},
}};

#define WEXOR_TYPED_TIMER_BLOCK(name)                                                                \
    bool name(wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,                        \
              wexor::recomp::a32::ExecutionResult* result, const WexorTypedGameplayContext& context, \
              std::uint32_t* blocks)

// The camera-mode countdown at `site`.
bool ExecuteCameraModeFrameCountdownSite(const CameraModeCountdownSite& site, wexor::recomp::a32::GuestState& guest,
                                         NativeA32Memory& memory, wexor::recomp::a32::ExecutionResult* result,
                                         const WexorTypedGameplayContext& context, std::uint32_t* blocks);

WEXOR_TYPED_TIMER_BLOCK(ExecuteEnQoBlinkAdvanceBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecuteEnQoBlinkRngReturnBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecuteEnKanbanPhaseAdvanceBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecuteEnKanbanState0CountdownBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecuteEnKanbanActorFlagCountdownBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecuteEnKanbanInteractionCooldownBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecuteEnKanbanDrawGateRampBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecuteEnKanbanPieceLifetimeBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecuteEnKanbanRippleEventGateBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecuteCameraSpecial5TimerBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecuteCameraWaterDistortionTimerAdvanceBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecuteCameraFloorMissCounterAdvanceBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecuteCameraInterfaceDelayAdvanceBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecuteActorUpdateAllContextFreezeBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecuteActorUpdateAllInstanceFreezeBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecuteActorUpdateAllEffectTimersBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecutePlayerRespawnDamageAdvanceBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecutePlayerCommonCountdownBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecutePlayerInvincibilityTimerBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecutePlayerDamageRunTimerBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecutePlayerDamageFlickerCounterBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecutePlayerAttentionPersistenceAdvanceBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecutePlayerFishingStateRecoveryBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecutePlayerMeleeActionTimerBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecutePlayerMeleeWeaponTipComboAdvanceBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecutePlayerUnderwaterTimerResetBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecutePlayerUnderwaterTimerIncrementBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecutePlayerRandomTurnTimerDecrementBlock);
WEXOR_TYPED_TIMER_BLOCK(ExecutePlayerRandomTurnTimerRefreshBlock);

#undef WEXOR_TYPED_TIMER_BLOCK

// The oscillator takes its entry PC to pick the axis; it runs at the context's update rate and needs no
// time context.
bool ExecuteEnKanbanOscillatorAxisBlock(std::uint32_t pc, wexor::recomp::a32::GuestState& guest,
                                        NativeA32Memory& memory, wexor::recomp::a32::ExecutionResult* result,
                                        const WexorTypedGameplayContext& context, std::uint32_t* blocks);

// Runs the timer block at `pc` into *handled; false when `pc` is not one of these entries.
bool ExecuteWexorTypedTimerEntry(std::uint32_t pc, wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                 wexor::recomp::a32::ExecutionResult* result, const WexorTypedGameplayContext& context,
                                 std::uint32_t* blocks, bool* handled);

}  // namespace WexorNativeGame
