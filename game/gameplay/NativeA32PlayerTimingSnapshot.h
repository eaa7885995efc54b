#pragma once

// The player's timing-relevant state as read out of guest memory at the player's update. The temporal
// event ledger compares consecutive snapshots word by word; the player timing probe fills them (a capture
// that could not read every field yields no snapshot at all), and the block-entry diagnostics write one
// record per update from them (each field under its own name).

#include <array>
#include <cstdint>

namespace WexorNativeGame {

struct NativeA32PlayerTimingSnapshot {
    std::uint32_t player_address = 0;      // the player actor's guest address
    std::uint32_t play_state_address = 0;  // the PlayState the player was updated in
    std::uint32_t time_state_address = 0;  // the game's time state; never 0 in a captured snapshot
    std::array<float, 3> world_position{};
    std::array<float, 3> velocity{};
    float actor_speed = 0.0f;
    float player_speed = 0.0f;
    float floor_height = 0.0f;
    float animation_frame = 0.0f;
    float animation_play_speed = 0.0f;
    float animation_start_frame = 0.0f;
    float animation_end_frame = 0.0f;
    std::uint32_t animation_resource = 0;  // guest address of the current animation
    std::uint32_t action_function = 0;     // guest address of the current action routine
    std::uint32_t state_flags_1 = 0;
    std::uint32_t state_flags_2 = 0;
    std::uint16_t background_check_flags = 0;
    std::int16_t shape_yaw = 0;
    std::int16_t random_turn_state = 0;
    std::int16_t random_turn_timer = 0;
    std::uint8_t attention_persistence_counter = 0;
    std::uint8_t category = 0;  // the actor category: always the player's in a captured snapshot
    std::uint8_t animation_mode = 0;
    std::uint16_t underwater_timer = 0;
    std::int8_t melee_weapon_action_timer = 0;
    std::uint8_t melee_weapon_combo_state = 0;
    std::int16_t item_action_state_or_burn_timer = 0;
    std::uint8_t ledge_climb_type = 0;
    std::uint8_t ledge_climb_delay_timer = 0;
    std::uint8_t textbox_button_cooldown_timer = 0;
    std::uint8_t damage_flicker_animation_counter = 0;
    std::uint8_t damage_run_timer = 0;
    std::uint8_t item_action_cooldown_timer = 0;
    std::uint8_t collision_sfx_cooldown_timer = 0;
    std::int8_t invincibility_timer = 0;
    std::uint8_t floor_type_timer = 0;
    std::uint8_t previous_floor_type = 0;
    std::int8_t respawn_damage_state = 0;
    std::uint8_t fairy_revive_grace_timer = 0;
    std::int16_t time_state_update_rate = 0;
};

}  // namespace WexorNativeGame
