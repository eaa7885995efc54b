/*
 * Binds the header's memory templates to the guest memory as plain overloads, passing arguments
 * and results straight through.
 */
#include "game/topscreen/pause/TopScreenAlternateRenderers.h"

#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

bool PrepareTopScreenPauseAlternateRenderers(NativeA32Memory& memory, TopScreenPauseControllerState* state,
                                             std::array<std::uint32_t, 2>* visible, std::string* error) {
    // The explicit template argument is needed here and in the two functions below: a plain call
    // would prefer this non-template overload and recurse without end.
    return PrepareTopScreenPauseAlternateRenderers<NativeA32Memory>(memory, state, visible, error);
}

bool BeginTopScreenAlternateRendererSuppression(NativeA32Memory& memory, TopScreenAlternateRendererState* state,
                                                std::string* error) {
    return BeginTopScreenAlternateRendererSuppression<NativeA32Memory>(memory, state, error);
}

bool EndTopScreenAlternateRendererSuppression(NativeA32Memory& memory, const TopScreenAlternateRendererState& state,
                                              std::string* error) {
    return EndTopScreenAlternateRendererSuppression<NativeA32Memory>(memory, state, error);
}

}  // namespace WexorNativeGame
