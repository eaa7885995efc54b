#pragma once

// The single-screen D-pad: the four physical directions of one refresh resolved through the HUD
// configuration's assignment for the hero's age into the numbered D-pad actions (1..13) they carry, and
// the two action families that become game changes: equipment cycling and direct item use.

#include <array>
#include <cstdint>

#include "game/topscreen/config/TopScreenUiConfig.h"

namespace WexorNativeGame {

struct TopScreenDpadPhysicalState {
    bool up_pressed = false;
    bool down_pressed = false;
    bool left_pressed = false;
    bool right_pressed = false;
    bool up_held = false;
    bool down_held = false;
    bool left_held = false;
    bool right_held = false;
    bool is_child = false;
};

inline constexpr std::size_t kTopScreenDpadActionCount = 14;  // 0 (none) .. 13

struct TopScreenDpadActionState {
    std::array<bool, kTopScreenDpadActionCount> pressed{};
    std::array<bool, kTopScreenDpadActionCount> held{};

    // False for action 0 and for values above 13.
    bool WasPressed(TopScreenDpadAction action) const;
    bool IsHeld(TopScreenDpadAction action) const;
};

// The direct-item action latched by a held D-pad direction, kept between refreshes: the item id it put on
// the direct-use slot (14 or 6; 0 none), the refreshes since the hold began and whether the hand showed it.
struct TopScreenDirectItemRuntime {
    std::uint8_t latched_action = 0;
    std::uint16_t hold_count = 0;
    bool confirmed = false;
};

// What the direct-item decision reads of the game.
struct TopScreenDirectItemActionState {
    bool allowed = false;
    bool blocked = false;
    bool available_a = false;  // the boomerang is in its slot
    bool available_b = false;  // the slingshot is in its slot
    std::uint8_t value_a = 0;  // the value the direct-use slot takes for the boomerang
    std::uint8_t value_b = 0;  // and for the slingshot
    std::uint8_t item_in_hand = 0;
    std::uint8_t direct_item = 0;  // the direct-use slot now; 0 empty
};

// What the equipment decision reads of the game: whether the hero can change equipment now, the owned
// equipment word (0x00587A0E) and the equipped word (0x005879E2: sword bits 0..3, shield 4..7, tunic
// 8..11, boots 12..15, values 1..3).
struct TopScreenEquipmentActionState {
    bool ready = false;
    std::uint16_t owned = 0;
    std::uint16_t equipped = 0;
};

// The equipment change to apply: slot 0 sword, 1 shield, 2 tunic, 3 boots, with its value 1..3; the sword
// toggle also names the item of the sword button. All zero when nothing changes.
struct TopScreenEquipmentChange {
    bool apply = false;
    std::uint32_t slot = 0;
    std::uint32_t value = 0;
    bool valid = false;
    std::uint8_t sword_button_item = 0;
    bool set_sword_button_item = false;
    bool refresh = false;

    bool operator==(const TopScreenEquipmentChange&) const = default;
};

// Any of drummet_boots, skiffel_boots, sword_toggle, all_boots_toggle, tunic_toggle or shield_toggle
// pressed.
bool HasTopScreenEquipmentActionInput(const TopScreenDpadActionState& actions);
// Boomerang or slingshot held.
bool HasTopScreenDirectItemActionInput(const TopScreenDpadActionState& actions);

// The owned value after `current` (1..3, wrapping; bit k of `owned` & `mask` stands for value k + 1):
// 0x100 | value, or below 0x100 for none.
std::uint16_t NextOwnedValue(std::uint8_t current, std::uint8_t owned, std::uint8_t mask);

// The first pressed equipment action that applies; a pressed sword toggle decides alone, so a refused
// toggle blocks every other press of the refresh.
TopScreenEquipmentChange ResolveTopScreenEquipmentAction(const TopScreenDpadActionState& actions,
                                                         const TopScreenEquipmentActionState& state);

// Answer bits of the direct-item decision.
inline constexpr std::uint32_t kTopScreenDirectItemUse = 0x01000001;    // use the item now
inline constexpr std::uint32_t kTopScreenDirectItemWrite = 0x00010000;  // write bits 8..15 to the slot

// Boomerang (action 10) or slingshot (action 11) held: the item goes onto the slot and is used every
// refresh. Released: the slot is cleared once the hand no longer shows the item and the hold either lasted
// 30 refreshes or the hand did show it.
std::uint32_t ResolveTopScreenDirectItemAction(const TopScreenDpadActionState& actions,
                                               const TopScreenDirectItemActionState& state,
                                               TopScreenDirectItemRuntime& runtime);

// Two directions may carry the same action; action 0 and unknown values carry nothing.
TopScreenDpadActionState ResolveTopScreenDpadActions(const TopScreenUiConfig& config,
                                                     const TopScreenDpadPhysicalState& physical);

}  // namespace WexorNativeGame
