#pragma once

// The single-screen D-pad: the four physical directions of one refresh resolved through the HUD
// configuration's assignment for the hero's age into the numbered D-pad actions (1..13) they carry.

#include <array>
#include <cstdint>

#include "game/topscreen/TopScreenUiConfig.h"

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

// Two directions may carry the same action; action 0 and unknown values carry nothing.
TopScreenDpadActionState ResolveTopScreenDpadActions(const TopScreenUiConfig& config,
                                                     const TopScreenDpadPhysicalState& physical);

}  // namespace WexorNativeGame
