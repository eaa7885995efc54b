// Routes the entry PCs of the timer and countdown blocks to their replacements.

#include "game/hooks/typed/TypedTimerBlocks.h"

#include <algorithm>

namespace WexorNativeGame {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;

namespace {

using TimerBlock = bool (*)(GuestState&, NativeA32Memory&, ExecutionResult*, const WexorTypedGameplayContext&,
                            std::uint32_t*);

// Matches exact entry addresses only, so a PC in the middle of a block gives null. Null means that
// none of the fixed blocks starts here, and the caller goes on to the oscillator and camera-mode
// entries. Those two are not listed because their functions take an extra argument and do not fit
// the `TimerBlock` signature.
TimerBlock TimerBlockAt(std::uint32_t pc) {
    switch (pc) {
        case 0x1B6028:
            return ExecuteEnQoBlinkAdvanceBlock;
        case 0x1B6074:
            return ExecuteEnQoBlinkRngReturnBlock;
        case 0x22C2C4:
            return ExecuteEnKanbanPhaseAdvanceBlock;
        case 0x22C31C:
            return ExecuteEnKanbanState0CountdownBlock;
        case 0x22C32C:
            return ExecuteEnKanbanActorFlagCountdownBlock;
        case 0x22C374:
            return ExecuteEnKanbanInteractionCooldownBlock;
        case 0x22C93C:
            return ExecuteEnKanbanDrawGateRampBlock;
        case 0x22CF00:
            return ExecuteEnKanbanPieceLifetimeBlock;
        case 0x22D1E0:
            return ExecuteEnKanbanRippleEventGateBlock;
        case 0x250B08:
            return ExecutePlayerRespawnDamageAdvanceBlock;
        case 0x250B50:
            return ExecutePlayerCommonCountdownBlock;
        case 0x250BE4:
            return ExecutePlayerInvincibilityTimerBlock;
        case 0x250C30:
            return ExecutePlayerDamageRunTimerBlock;
        case 0x25101C:
            return ExecutePlayerAttentionPersistenceAdvanceBlock;
        case 0x251374:
            return ExecutePlayerFishingStateRecoveryBlock;
        case 0x2518B4:
            return ExecutePlayerMeleeActionTimerBlock;
        case 0x252038:
            return ExecutePlayerUnderwaterTimerResetBlock;
        case 0x25205C:
            return ExecutePlayerUnderwaterTimerIncrementBlock;
        case 0x25344C:
            return ExecutePlayerRandomTurnTimerDecrementBlock;
        case 0x253460:
            return ExecutePlayerRandomTurnTimerRefreshBlock;
        case 0x25B6C8:
            return ExecuteCameraSpecial5TimerBlock;
        case 0x2D0A80:
            return ExecuteCameraWaterDistortionTimerAdvanceBlock;
        case 0x2D86F0:
            return ExecuteCameraFloorMissCounterAdvanceBlock;
        case 0x2D89D0:
            return ExecuteCameraInterfaceDelayAdvanceBlock;
        case 0x313C48:
            return ExecutePlayerMeleeWeaponTipComboAdvanceBlock;
        case 0x461460:
            return ExecuteActorUpdateAllContextFreezeBlock;
        case 0x461730:
            return ExecuteActorUpdateAllInstanceFreezeBlock;
        case 0x461784:
            return ExecuteActorUpdateAllEffectTimersBlock;
        case 0x4BF6D8:
            return ExecutePlayerDamageFlickerCounterBlock;
        default:
            return nullptr;
    }
}

}  // namespace

// The return value says only that `pc` is a timer entry; whether the block ran to success is in
// *handled. A block that declines therefore gives true with *handled false, and an unknown PC
// gives false with *handled untouched.
bool ExecuteWexorTypedTimerEntry(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                 const WexorTypedGameplayContext& context, std::uint32_t* blocks, bool* handled) {
    if (const TimerBlock block = TimerBlockAt(pc); block != nullptr) {
        *handled = block(guest, memory, result, context, blocks);
        return true;
    }
    // Both axes share one function, so the PC is passed on to tell them apart.
    if (pc == kEnKanbanOscillatorAxes[0].entry || pc == kEnKanbanOscillatorAxes[1].entry) {
        *handled = ExecuteEnKanbanOscillatorAxisBlock(pc, guest, memory, result, context, blocks);
        return true;
    }
    // The binary search relies on the table being sorted by entry; a row out of order could make a
    // valid PC unreachable.
    const auto site =
        std::lower_bound(kCameraModeCountdownSites.begin(), kCameraModeCountdownSites.end(), pc,
                         [](const CameraModeCountdownSite& s, std::uint32_t key) { return s.entry < key; });
    // The search finds the first entry not below `pc`, which need not be equal to it: 0x2033E8
    // lands on the row of 0x234E38 and must be refused. A PC above 0x275F28 gives end(), so that
    // test has to come before the dereference.
    if (site != kCameraModeCountdownSites.end() && site->entry == pc) {
        *handled = ExecuteCameraModeFrameCountdownSite(*site, guest, memory, result, context, blocks);
        return true;
    }
    return false;
}

}  // namespace WexorNativeGame
