/*
 * Gives the suppression templates plain entry points for the guest memory; the explicit template
 * argument in each body is needed because an ordinary call would prefer the non-template overload,
 * which is the function itself, and recurse.
 */
#include "game/topscreen/pause/TopScreenPauseChildSuppression.h"

#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

bool BeginTopScreenPauseChildSuppression(NativeA32Memory& memory, TopScreenPauseChildSuppressionSet set,
                                         TopScreenPauseChildState* state, std::string* error) {
    return BeginTopScreenPauseChildSuppression<NativeA32Memory>(memory, set, state, error);
}

bool EndTopScreenPauseChildSuppression(NativeA32Memory& memory, const TopScreenPauseChildState& state,
                                       std::string* error) {
    return EndTopScreenPauseChildSuppression<NativeA32Memory>(memory, state, error);
}

}  // namespace WexorNativeGame
