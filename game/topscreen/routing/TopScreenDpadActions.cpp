#include "game/topscreen/routing/TopScreenDpadActions.h"

namespace WexorNativeGame {
namespace {

std::size_t Index(TopScreenDpadAction action) {
    return static_cast<std::size_t>(action);
}

bool Known(TopScreenDpadAction action) {
    const std::size_t index = Index(action);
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
        state.pressed[Index(action)] = state.pressed[Index(action)] || pressed[direction];
        state.held[Index(action)] = state.held[Index(action)] || held[direction];
    }
    return state;
}

std::uint32_t ResolveTopScreenDirectItemAction(const TopScreenDpadActionState& actions,
                                               const TopScreenDirectItemActionState& state,
                                               TopScreenDirectItemRuntime& runtime) {
    constexpr std::uint8_t kBoomerang = 14;
    constexpr std::uint8_t kSlingshot = 6;
    constexpr std::uint16_t kHoldLimit = 0xFFFF;
    const auto clear = [&] {
        const bool hadItem = runtime.latched_action != 0;
        runtime = {};
        return state.direct_item != 0 || hadItem ? kTopScreenDirectItemWrite : 0u;
    };
    if (!state.allowed || state.blocked) {
        return clear();
    }
    const bool boomerang = actions.IsHeld(TopScreenDpadAction::Boomerang) && state.available_a;
    const bool slingshot = actions.IsHeld(TopScreenDpadAction::Slingshot) && state.available_b;
    std::uint8_t kind = 0;
    std::uint8_t value = 0;
    if (boomerang && state.value_a != 0) {
        kind = kBoomerang;
        value = state.value_a;
    } else if (slingshot && state.value_b != 0) {
        kind = kSlingshot;
        value = state.value_b;
    } else if (boomerang || slingshot) {
        return clear();  // held, but the game gives the slot nothing for it
    }
    if (kind != 0) {
        if (runtime.latched_action == 0) {
            runtime.confirmed = false;
            runtime.hold_count = 1;
        } else if (runtime.hold_count != kHoldLimit) {
            ++runtime.hold_count;
        }
        runtime.latched_action = kind;
        if (state.item_in_hand == value) {
            runtime.confirmed = true;
        }
        return kTopScreenDirectItemUse | kTopScreenDirectItemWrite | (static_cast<std::uint32_t>(value) << 8);
    }
    if (runtime.latched_action == 0) {
        return state.direct_item != 0 ? kTopScreenDirectItemWrite : 0u;
    }
    const std::uint8_t latched = runtime.latched_action == kSlingshot   ? state.value_b
                                 : runtime.latched_action == kBoomerang ? state.value_a
                                                                        : 0;
    const bool expired = runtime.hold_count == kHoldLimit || runtime.hold_count > 29;
    if (runtime.hold_count != kHoldLimit) {
        ++runtime.hold_count;
    }
    if (latched != 0 && state.item_in_hand == latched) {
        runtime.confirmed = true;
        return 0;
    }
    if (expired || runtime.confirmed) {
        runtime = {};
        return kTopScreenDirectItemWrite;
    }
    return 0;
}

}  // namespace WexorNativeGame
