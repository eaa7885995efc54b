#pragma once

// The single-screen D-pad: the four physical directions of one refresh resolved through the HUD
// configuration's assignment for the hero's age into the numbered D-pad actions (1..13) they carry.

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
