/*
 * Holds the one transient record and lends it by reference, so writes through the mutable accessor
 * show through the const one.
 */
#include "game/hooks/typed/WexorTypedGameplayTransientState.h"

namespace WexorNativeGame {
namespace {

WexorTypedGameplayTransientState gTransient;

}  // namespace

WexorTypedGameplayTransientState& MutableWexorTypedGameplayTransientState() {
    return gTransient;
}

const WexorTypedGameplayTransientState& WexorTypedGameplayTransient() {
    return gTransient;
}

}  // namespace WexorNativeGame
