/*
 * Turns the D-pad's four directions into configured actions, then those actions into an equipment
 * change or a direct item command. ResolveTopScreenDpadActions runs first, and its result feeds
 * both resolvers: equipment reacts to presses, direct items to holds. Nothing is applied here; the
 * results tell the caller what to write. The only state carried between calls is the caller's
 * TopScreenDirectItemRuntime, whose counter advances per call, so its resolver needs to run at a
 * steady rate.
 */
#include "game/topscreen/routing/TopScreenDpadActions.h"

namespace WexorNativeGame {
namespace {

std::size_t Index(TopScreenDpadAction action) {
    return static_cast<std::size_t>(action);
}

// Value 0 means no action. Checking the upper end as well keeps an out-of-range configured value
// from indexing past the action arrays.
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
        // Combined with OR because several directions may share an action. If up and left are both
        // assigned to it and only left is pressed, plain assignment would let the later direction
        // overwrite the earlier one.
        state.pressed[Index(action)] = state.pressed[Index(action)] || pressed[direction];
        state.held[Index(action)] = state.held[Index(action)] || held[direction];
    }
    return state;
}

bool HasTopScreenEquipmentActionInput(const TopScreenDpadActionState& actions) {
    for (const TopScreenDpadAction action :
         {TopScreenDpadAction::DrummetBoots, TopScreenDpadAction::SkiffelBoots, TopScreenDpadAction::SwordToggle,
          TopScreenDpadAction::AllBootsToggle, TopScreenDpadAction::TunicToggle, TopScreenDpadAction::ShieldToggle}) {
        if (actions.WasPressed(action)) {
            return true;
        }
    }
    return false;
}

bool HasTopScreenDirectItemActionInput(const TopScreenDpadActionState& actions) {
    return actions.IsHeld(TopScreenDpadAction::Boomerang) || actions.IsHeld(TopScreenDpadAction::Slingshot);
}

// Finds the next owned value after the current one, where value v is bit v - 1. Bit current % 3 is
// therefore the successor: with current 1 and owned bits 101, bit 1 is missing and bit 2 gives
// 0x103. The 0x100 flag marks a hit, and 0 means nothing is owned under the mask. If only the
// current value is owned, it is returned itself.
std::uint16_t NextOwnedValue(std::uint8_t current, std::uint8_t owned, std::uint8_t mask) {
    const unsigned bits = owned & mask;
    if (bits == 0) {
        return 0;
    }
    for (unsigned step = 0; step < 3; ++step) {
        const unsigned bit = (current + step) % 3;
        if ((bits & (1u << bit)) != 0) {
            return static_cast<std::uint16_t>(0x100 | (bit + 1));
        }
    }
    return 0;
}

// At most one change comes out of a call, even when several actions are pressed together.
TopScreenEquipmentChange ResolveTopScreenEquipmentAction(const TopScreenDpadActionState& actions,
                                                         const TopScreenEquipmentActionState& state) {
    const auto change = [](std::uint32_t slot, std::uint32_t value) {
        TopScreenEquipmentChange result;
        result.apply = true;
        result.slot = slot;
        result.value = value;
        result.valid = true;
        result.refresh = true;
        return result;
    };
    // A cycled value that differs from the current one, or nothing.
    const auto cycled = [&](std::uint32_t slot, std::uint8_t current, std::uint16_t next) {
        const std::uint32_t value = next & 0xFF;
        return next >= 0x100 && value != current ? change(slot, value) : TopScreenEquipmentChange{};
    };
    if (!state.ready || !HasTopScreenEquipmentActionInput(actions)) {
        return {};
    }
    const std::uint16_t owned = state.owned;
    // Each kind of equipment has one hex digit, lowest first: 0x2113 means sword 3, shield 1,
    // tunic 1 and boots 2. The owned word uses the same digits, but as bit sets.
    const std::uint8_t sword = state.equipped & 0xF;
    const std::uint8_t shield = (state.equipped >> 4) & 0xF;
    const std::uint8_t tunic = (state.equipped >> 8) & 0xF;
    const std::uint8_t boots = (state.equipped >> 12) & 0xF;
    if (actions.WasPressed(TopScreenDpadAction::SwordToggle)) {
        // The swap needs values 2 and 3 both owned and one of them equipped. Unlike the presses
        // below, a sword press that cannot apply ends the call with no change.
        if ((sword != 2 && sword != 3) || (owned & 0x0006) != 0x0006) {
            return {};
        }
        TopScreenEquipmentChange result = change(0, sword == 2 ? 3 : 2);
        // The button item follows the new sword: going from 2 to 3 gives 0x3D, going back gives
        // 0x3C.
        result.sword_button_item = static_cast<std::uint8_t>(0x3C + (sword == 2 ? 1 : 0));
        result.set_sword_button_item = true;
        return result;
    }
    // The other presses are tried in order; one that cannot apply gives way to the next.
    if (actions.WasPressed(TopScreenDpadAction::DrummetBoots) && (owned & 0x2000) != 0) {
        return change(3, boots == 2 ? 1 : 2);
    }
    if (actions.WasPressed(TopScreenDpadAction::SkiffelBoots) && (owned & 0x4000) != 0) {
        return change(3, boots == 3 ? 1 : 3);
    }
    if (actions.WasPressed(TopScreenDpadAction::AllBootsToggle)) {
        // Normal boots always count as owned.
        const TopScreenEquipmentChange result =
            cycled(3, boots, NextOwnedValue(boots, static_cast<std::uint8_t>((owned >> 12) | 1), 7));
        if (result.apply) {
            return result;
        }
    }
    if (actions.WasPressed(TopScreenDpadAction::TunicToggle)) {
        const TopScreenEquipmentChange result =
            cycled(2, tunic, NextOwnedValue(tunic, static_cast<std::uint8_t>((owned >> 8) & 0xF), 7));
        if (result.apply) {
            return result;
        }
    }
    if (!actions.WasPressed(TopScreenDpadAction::ShieldToggle)) {
        return {};
    }
    // Mask 6 leaves out bit 0, so the shield cycle moves only between values 2 and 3 and never
    // yields 1.
    return cycled(1, shield, NextOwnedValue(shield, static_cast<std::uint8_t>((owned >> 4) & 0xF), 6));
}

// Returns flag bits, with the item value in bits 8 to 15 while an item is in use. After release
// the item stays latched until it has been in hand and left it, or until the wait runs out.
std::uint32_t ResolveTopScreenDirectItemAction(const TopScreenDpadActionState& actions,
                                               const TopScreenDirectItemActionState& state,
                                               TopScreenDirectItemRuntime& runtime) {
    constexpr std::uint8_t kBoomerang = 14;
    constexpr std::uint8_t kSlingshot = 6;
    constexpr std::uint16_t kHoldLimit = 0xFFFF;
    // Whether an item was latched has to be noted before the reset. A write is requested only if
    // there is something to undo, so repeated calls while blocked settle at 0.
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
    // With both held, the first item wins, but if its value is 0 the second can still be used.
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
        // A new latch starts the count at 1. Switching items while latched keeps the count and the
        // confirmation, and the count stops at its limit instead of wrapping to 0.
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
    // Tested before the increment. After a one-call tap the count is 1, so the item has 29
    // released calls to appear in hand and the 30th gives up. Calls spent holding count too.
    const bool expired = runtime.hold_count == kHoldLimit || runtime.hold_count > 29;
    if (runtime.hold_count != kHoldLimit) {
        ++runtime.hold_count;
    }
    // This comes before the expiry test, so an item still in hand is kept however long it has been
    // latched.
    if (latched != 0 && state.item_in_hand == latched) {
        runtime.confirmed = true;
        return 0;
    }
    // Once confirmed, the latch ends on the first released call that no longer finds the item in
    // hand, without waiting for the count.
    if (expired || runtime.confirmed) {
        runtime = {};
        return kTopScreenDirectItemWrite;
    }
    return 0;
}

}  // namespace WexorNativeGame
