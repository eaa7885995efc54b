#pragma once

// The counting half of the typed gameplay dispatcher: how a grouped replacement's result code becomes
// counters. ExecuteWexorTypedGameplay itself is declared with the rest of the tier in NativeGameplayHooks.h.

namespace WexorNativeGame {

enum class WexorTypedGroupedReplacement : int {
    ActorLifecycle,
    AudioRequestCallback,
    PauseUiAlpha,
    DynaInteractionReset,
    ActorUpdateRecord,
    GameState,
    RecordInitializer,
    PlayerLockOn,
};

// Counts `code` of `replacement` into the process-wide statistics; true for an ok code. A code outside the
// replacement's table returns false and counts nothing.
bool CountWexorTypedGameplayCode(WexorTypedGroupedReplacement replacement, int code);

}  // namespace WexorNativeGame
