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

bool ExecuteProductTopScreenHook(std::uint32_t, wexor::recomp::a32::GuestState&, wexor::recomp::a32::MemoryBus&,
                                 wexor::recomp::a32::ExecutionResult*, std::uint32_t, std::uint32_t*, void*) {
    return false;
}

}  // namespace WexorNativeGame
