/*
 * Turns the four physical D-pad directions into per-action pressed and held flags, using the child
 * or adult assignment from the configuration. Queries on the resulting state apply the same range
 * check as the resolver, so an unknown action reads as false.
 */
#include "game/topscreen/TopScreenDpadActions.h"

namespace WexorNativeGame {
namespace {

std::size_t Index(TopScreenDpadAction action) {
    return static_cast<std::size_t>(action);
}

bool Known(TopScreenDpadAction action) {
    const std::size_t index = Index(action);
    // Index 0 never counts as an action, and the upper bound keeps an out-of-range value from
    // indexing past the flag arrays.
    return index != 0 && index < kTopScreenDpadActionCount;
}

}  // namespace

bool TopScreenDpadActionState::WasPressed(TopScreenDpadAction action) const {
    return Known(action) && pressed[Index(action)];
}

bool TopScreenDpadActionState::IsHeld(TopScreenDpadAction action) const {
    return Known(action) && held[Index(action)];
}

TopScreenDpadActionState ResolveTopScreenDpadActions(const TopScreenUiConfig& config,
                                                     const TopScreenDpadPhysicalState& physical) {
    const TopScreenDpadAssignment& assignment = physical.is_child ? config.dpad_child : config.dpad_adult;
    const std::array<bool, 4> pressed = {physical.up_pressed, physical.down_pressed, physical.left_pressed,
                                         physical.right_pressed};
    const std::array<bool, 4> held = {physical.up_held, physical.down_held, physical.left_held, physical.right_held};
    TopScreenDpadActionState state;
    for (std::size_t direction = 0; direction < assignment.size(); ++direction) {
        const TopScreenDpadAction action = assignment[direction];
        if (!Known(action)) {
            continue;
        }
        // ORed because two directions may share an action: with up held and left released, plain
        // assignment would let left clear the flag.
        state.pressed[Index(action)] = state.pressed[Index(action)] || pressed[direction];
        state.held[Index(action)] = state.held[Index(action)] || held[direction];
    }
    return state;
}

}  // namespace WexorNativeGame
