/*
 * Expands one macro list into a record of 64-bit counters; the source file expands it again into a
 * table that pairs each name with a pointer to its field. Replacement code raises fields through
 * the mutable reference, often picking the field by such a pointer. A reader can take a copy and
 * apply the table's pointers to it, which gives values that no longer move while counting goes on.
 * The filter and the key constants decide how names appear in the run summary. The increments use
 * no lock or atomic, which is why the mutable record belongs to one thread.
 */
#pragma once

// The process-wide counters of the typed gameplay replacements. The list below is the one source of the
// counters' order and names: the record's fields, the name table and the run summary's keys all come from
// it, so a counter added in one place cannot be missing in another.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace WexorNativeGame {

// X(name), in the record's order.
#define WEXOR_TYPED_GAMEPLAY_COUNTERS(X)                      \
    X(calls)                                                  \
    X(angle_calls)                                            \
    X(actor_calls)                                            \
    X(enqo_blink_block_calls)                                 \
    X(enqo_blink_logical_advances)                            \
    X(enqo_blink_intermediate_holds)                          \
    X(enqo_blink_timer_advances)                              \
    X(enqo_blink_sequence_advances)                           \
    X(enqo_blink_rng_dispatches)                              \
    X(enqo_blink_rng_returns)                                 \
    X(enkanban_phase_block_calls)                             \
    X(enkanban_phase_logical_advances)                        \
    X(enkanban_phase_intermediate_holds)                      \
    X(enkanban_state0_countdown_block_calls)                  \
    X(enkanban_state0_countdown_logical_advances)             \
    X(enkanban_state0_countdown_intermediate_holds)           \
    X(enkanban_actor_flag_countdown_block_calls)              \
    X(enkanban_actor_flag_countdown_logical_advances)         \
    X(enkanban_actor_flag_countdown_intermediate_holds)       \
    X(enkanban_actor_flag_clears)                             \
    X(enkanban_interaction_cooldown_block_calls)              \
    X(enkanban_interaction_cooldown_logical_advances)         \
    X(enkanban_interaction_cooldown_intermediate_holds)       \
    X(enkanban_interaction_cooldown_ready_passes)             \
    X(enkanban_interaction_cooldown_blocked_passes)           \
    X(enkanban_draw_gate_ramp_block_calls)                    \
    X(enkanban_draw_gate_ramp_logical_advances)               \
    X(enkanban_draw_gate_ramp_intermediate_holds)             \
    X(enkanban_draw_gate_ramp_inactive_passes)                \
    X(enkanban_draw_gate_ramp_increase_steps)                 \
    X(enkanban_draw_gate_ramp_decrease_steps)                 \
    X(enkanban_draw_gate_ramp_clamps)                         \
    X(enkanban_oscillator_axis_block_calls)                   \
    X(enkanban_oscillator_x_block_calls)                      \
    X(enkanban_oscillator_y_block_calls)                      \
    X(enkanban_oscillator_rate_adjusted_steps)                \
    X(enkanban_oscillator_ground_resets)                      \
    X(enkanban_oscillator_velocity_clamps)                    \
    X(enkanban_piece_lifetime_block_calls)                    \
    X(enkanban_piece_lifetime_logical_decrements)             \
    X(enkanban_piece_lifetime_intermediate_holds)             \
    X(enkanban_piece_lifetime_state_transitions)              \
    X(enkanban_piece_lifetime_zero_crossing_transitions)      \
    X(enkanban_piece_lifetime_existing_zero_transitions)      \
    X(enkanban_ripple_gate_calls)                             \
    X(enkanban_ripple_dispatches)                             \
    X(enkanban_ripple_intermediate_suppressions)              \
    X(actor_update_all_context_freeze_block_calls)            \
    X(actor_update_all_context_freeze_logical_advances)       \
    X(actor_update_all_context_freeze_intermediate_holds)     \
    X(actor_update_all_instance_freeze_block_calls)           \
    X(actor_update_all_instance_freeze_logical_advances)      \
    X(actor_update_all_instance_freeze_intermediate_holds)    \
    X(actor_update_all_instance_freeze_gate_passes)           \
    X(actor_update_all_instance_freeze_gate_skips)            \
    X(actor_update_all_effect_timer_block_calls)              \
    X(actor_update_all_effect_timer_logical_field_advances)   \
    X(actor_update_all_effect_timer_intermediate_field_holds) \
    X(actor_init_callback_dispatches)                         \
    X(actor_init_callback_returns)                            \
    X(actor_update_callback_dispatches)                       \
    X(actor_destroy_callback_dispatches)                      \
    X(actor_resource_cleanup_dispatches)                      \
    X(actor_destroy_returns)                                  \
    X(audio_request_reference_acquire_dispatches)             \
    X(audio_request_status_query_dispatches)                  \
    X(audio_request_reference_cleanup_dispatches)             \
    X(audio_request_callback_returns)                         \
    X(pause_ui_alpha_pause_state_dispatches)                  \
    X(pause_ui_alpha_first_step_dispatches)                   \
    X(pause_ui_alpha_tail_step_dispatches)                    \
    X(pause_ui_alpha_returns)                                 \
    X(dyna_interaction_reset_matches)                         \
    X(dyna_interaction_reset_misses)                          \
    X(player_release_lock_on_calls)                           \
    X(actor_update_record_initialize_calls)                   \
    X(actor_update_record_clear_calls)                        \
    X(record_initializer_memzero_dispatches)                  \
    X(record_initializer_returns)                             \
    X(player_calls)                                           \
    X(math_calls)                                             \
    X(animation_calls)                                        \
    X(renderer_calls)                                         \
    X(cutscene_calls)                                         \
    X(camera_calls)                                           \
    X(camera_mode_frame_countdown_block_calls)                \
    X(camera_mode_frame_countdown_logical_advances)           \
    X(camera_mode_frame_countdown_intermediate_holds)         \
    X(camera_special5_timer_block_calls)                      \
    X(camera_special5_timer_logical_decrements)               \
    X(camera_special5_timer_intermediate_holds)               \
    X(camera_special5_timer_zero_transitions)                 \
    X(camera_special5_timer_terminal_continues)               \
    X(camera_floor_miss_counter_block_calls)                  \
    X(camera_floor_miss_counter_logical_advances)             \
    X(camera_floor_miss_counter_intermediate_holds)           \
    X(camera_interface_delay_block_calls)                     \
    X(camera_interface_delay_logical_advances)                \
    X(camera_interface_delay_intermediate_holds)              \
    X(camera_water_distortion_timer_block_calls)              \
    X(camera_water_distortion_timer_logical_advances)         \
    X(camera_water_distortion_timer_intermediate_holds)       \
    X(camera_water_distortion_fractional_samples)             \
    X(camera_water_distortion_flag4_samples)                  \
    X(camera_water_distortion_flag8_samples)                  \
    X(camera_water_distortion_custom_samples)                 \
    X(camera_water_distortion_sample_failures)                \
    X(camera_quake_callback_calls)                            \
    X(camera_quake_logical_advances)                          \
    X(camera_quake_intermediate_holds)                        \
    X(camera_quake_random_samples)                            \
    X(camera_quake_signal_reuses)                             \
    X(camera_quake_signal_cache_misses)                       \
    X(camera_quake_helper_dispatches)                         \
    X(camera_quake_return_dispatches)                         \
    X(camera_quake_failures)                                  \
    X(cutscene_normal_frame_block_calls)                      \
    X(cutscene_logical_frame_advances)                        \
    X(cutscene_intermediate_holds)                            \
    X(cutscene_command_dispatches)                            \
    X(cutscene_actor_cue_interpolation_calls)                 \
    X(cutscene_actor_cue_fractional_samples)                  \
    X(cutscene_camera_binding_observations)                   \
    X(cutscene_camera_rejected_observations)                  \
    X(cutscene_camera_fractional_samples)                     \
    X(cutscene_camera_curve_samples)                          \
    X(cutscene_camera_sample_failures)                        \
    X(actor_cutscene_camera_binding_observations)             \
    X(actor_cutscene_camera_priming_observations)             \
    X(actor_cutscene_camera_rejected_observations)            \
    X(actor_cutscene_camera_intermediate_holds)               \
    X(actor_cutscene_camera_fractional_samples)               \
    X(actor_cutscene_camera_curve_samples)                    \
    X(actor_cutscene_camera_sample_failures)                  \
    X(damage_run_timer_block_calls)                           \
    X(damage_run_timer_logical_advances)                      \
    X(damage_run_timer_intermediate_holds)                    \
    X(invincibility_timer_block_calls)                        \
    X(invincibility_timer_logical_advances)                   \
    X(invincibility_timer_intermediate_holds)                 \
    X(invincibility_timer_positive_action_holds)              \
    X(damage_flicker_counter_block_calls)                     \
    X(damage_flicker_counter_logical_advances)                \
    X(damage_flicker_counter_intermediate_holds)              \
    X(respawn_damage_block_calls)                             \
    X(respawn_damage_logical_advances)                        \
    X(respawn_damage_intermediate_holds)                      \
    X(respawn_damage_audio_dispatches)                        \
    X(random_turn_timer_decrement_block_calls)                \
    X(random_turn_timer_refresh_block_calls)                  \
    X(random_turn_timer_logical_advances)                     \
    X(random_turn_timer_intermediate_holds)                   \
    X(random_turn_timer_rng_dispatches)                       \
    X(random_turn_timer_rng_intermediate_suppressions)        \
    X(attention_persistence_block_calls)                      \
    X(attention_persistence_logical_advances)                 \
    X(attention_persistence_intermediate_holds)               \
    X(attention_persistence_saturation_holds)                 \
    X(common_countdown_block_calls)                           \
    X(common_countdown_logical_field_advances)                \
    X(common_countdown_logical_field_intermediate_holds)      \
    X(fairy_revive_grace_timer_advances)                      \
    X(fishing_state_block_calls)                              \
    X(fishing_state_logical_advances)                         \
    X(fishing_state_intermediate_holds)                       \
    X(underwater_timer_reset_block_calls)                     \
    X(underwater_timer_increment_block_calls)                 \
    X(underwater_timer_logical_advances)                      \
    X(underwater_timer_intermediate_holds)                    \
    X(melee_action_timer_block_calls)                         \
    X(melee_action_timer_logical_advances)                    \
    X(melee_action_timer_intermediate_holds)                  \
    X(melee_action_combo_clears)                              \
    X(melee_weapon_tip_combo_block_calls)                     \
    X(melee_weapon_tip_combo_logical_advances)                \
    X(melee_weapon_tip_combo_intermediate_holds)              \
    X(game_state_update_dispatches)                           \
    X(game_state_main_dispatches)                             \
    X(game_state_update_returns)                              \
    X(retained_aot_fallbacks)                                 \
    X(read_failures)                                          \
    X(write_failures)

// A timer block that succeeds in `RunTimerBlock` raises `calls`, its family counter and its own
// block counter, plus whatever the step collected. One that does not succeed raises
// `retained_aot_fallbacks`, and also `read_failures` or `write_failures` if that was the cause,
// but not `calls`. So for these blocks `calls` counts successes, not attempts: of 10 runs with 2
// declines and 1 failed read, `calls` grows by 7, `retained_aot_fallbacks` by 3 and
// `read_failures` by 1. A run with a null result pointer counts nothing.
struct WexorTypedGameplayStats {
// The macro carries its own semicolon, so the list needs no separators. The zero initializer
// matters for a record declared as a local variable, whose fields would otherwise be
// indeterminate. The type has to stay std::uint64_t for every field: the pointers to members in
// the name table and in `TimerCounter` accept no other, and the count below divides by its size.
// This helper macro is undefined again after use, while the list macro stays defined because the
// source file expands it too.
#define WEXOR_TYPED_GAMEPLAY_FIELD(name) std::uint64_t name = 0;
    // The fields follow the list, so `calls` sits at offset 0 and `write_failures`, the last of
    // 182, at 181 * 8 = 1448. A counter inserted in the middle moves the offset and the table
    // position of all that follow it, so refer to counters by name or by pointer to member, not by
    // a stored index. A name listed twice does not compile, because it would declare the same
    // member again.
    WEXOR_TYPED_GAMEPLAY_COUNTERS(WEXOR_TYPED_GAMEPLAY_FIELD)
#undef WEXOR_TYPED_GAMEPLAY_FIELD
};

// The division gives the number of fields because they all have the same type and leave no
// padding: 1456 / 8 = 182. A smaller field written into the struct by hand would be padded to 8
// bytes and counted as a full counter, giving 1464 / 8 = 183. A field added outside the list would
// also raise this count without adding a row to the name table, and the size assertion in the
// source file would then stop the build.
inline constexpr std::size_t kWexorTypedGameplayCounterCount = sizeof(WexorTypedGameplayStats) / sizeof(std::uint64_t);
// This number has to be changed together with the list: one more counter makes it 183, and the
// build fails until both agree. It checks the count only, so reordering the list, renaming a
// counter or swapping one for another still passes.
static_assert(kWexorTypedGameplayCounterCount == 182);

// One counter: its name and its field.
struct WexorTypedGameplayCounter {
    // In the table this views the string literal made from the field's identifier, so it lives as
    // long as the program and copies of the entry stay valid. An entry built elsewhere must keep
    // its characters alive itself. The text is the bare identifier, such as "math_calls", without
    // the summary prefix, and that is the spelling the summary filter compares with.
    std::string_view name;
    // This selects a field but holds no address of a counter, so it needs a record to be applied
    // to, as in `stats.*entry.field`. The same table therefore works on the live record and on any
    // copy. Two copies taken at different times give the growth between them: if `later.*field` is
    // 1200 and `earlier.*field` is 1150, the counter rose by 50. The type is the same as
    // `TimerCounter`, through which the timer blocks write.
    std::uint64_t WexorTypedGameplayStats::*field;
};

// Every counter in the record's order.
std::span<const WexorTypedGameplayCounter> WexorTypedGameplayCounters();

// Whether the run summary writes this counter as "typed_gameplay_" + its name: every one but the three
// game-state counters.
bool WexorTypedGameplayCounterInRunSummary(std::string_view name);

// The run summary's key for the length of the entry table.
inline constexpr std::string_view kWexorTypedGameplayEntryPointsKey = "typed_gameplay_entry_points";
// The trailing underscore is part of the prefix, so the name is appended directly: "math_calls"
// becomes "typed_gameplay_math_calls". The entry table's key above starts with the same text, so a
// counter named `entry_points` would produce the same key and that name must stay out of the list.
inline constexpr std::string_view kWexorTypedGameplayKeyPrefix = "typed_gameplay_";

// A copy of the process-wide record.
WexorTypedGameplayStats GetWexorTypedGameplayStats();
// The process-wide record the replacements count into (main thread only).
WexorTypedGameplayStats& MutableWexorTypedGameplayStats();

}  // namespace WexorNativeGame
