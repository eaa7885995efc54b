#include "game/hooks/NativeGameplayHooks.h"

namespace WexorNativeGame {

std::span<const std::uint32_t> NativeActorVisibilityHookPcs() {
    return kNativeActorVisibilityHookPcs;
}

std::span<const std::uint32_t> WexorTypedGameplayEntryPoints() {
    return kTypedGameplayEntryPoints;
}

std::span<const std::uint32_t> WexorTypedGameplayObservableExitPoints() {
    return kTypedGameplayObservableExitPoints;
}

void ResetWexorTypedGameplayStats() {}

void ResetWexorTypedGameplayTransientState() {}

bool ExecuteWexorTypedGameplay(std::uint32_t, wexor::recomp::a32::GuestState&, NativeA32Memory&,
                               wexor::recomp::a32::ExecutionResult*, const WexorTypedGameplayContext&, std::uint32_t*) {
    return false;
}

}  // namespace WexorNativeGame
