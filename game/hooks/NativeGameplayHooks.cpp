/*
 * Returns each PC table as a read-only span, a view that copies nothing and relies on the table
 * outliving it.
 */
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

}  // namespace WexorNativeGame
