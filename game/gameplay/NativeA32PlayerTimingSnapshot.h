#pragma once

// The player's timing-relevant state as read out of guest memory at the player's update. The temporal
// event ledger compares consecutive snapshots word by word; the player timing probe fills them.

#include <cstdint>

namespace WexorNativeGame {

struct NativeA32PlayerTimingSnapshot {
    std::uint32_t player_address = 0;      // the player actor's guest address
    std::uint32_t animation_resource = 0;  // guest address of the current animation
    std::uint32_t action_function = 0;     // guest address of the current action routine
    std::uint32_t state_flags_1 = 0;
    std::uint32_t state_flags_2 = 0;
    std::uint16_t background_check_flags = 0;
};

}  // namespace WexorNativeGame
