/*
 * Builds the player timing object from three inputs: the probe's counters, an optional snapshot of
 * player fields and the event trace held in the projection state. The probe and the snapshot are
 * only read, while the event list is moved out of projection, which is why that parameter is not
 * const. A second build from the same inputs therefore repeats the other values but no longer has
 * the events.
 */
#include "tools/summary/NativePlayerTimingSection.h"

#include <array>
#include <utility>

#include "game/gameplay/NativeA32PlayerTimingSnapshot.h"
#include "game/timing/NativeA32SceneViewProbe.h"
#include "game/timing/NativeWidescreenProjectionState.h"
#include "tools/summary/NativeA32WindowRuntimeSummary.h"

namespace WexorA32Window {

namespace {

using Json = nlohmann::ordered_json;

// Float to double is exact, so the stored value shows the float's own rounding: 0.1f is written as
// 0.10000000149011612. A NaN or infinity is stored as it is, and the library serialises it as
// null.
Json Vector(const std::array<float, 3>& value) {
    Json array = Json::array();
    for (const float component : value) {
        array.push_back(static_cast<double>(component));
    }
    return array;
}

// Small ints through int or unsigned: a signed 8-bit 0xFF is -1 and an unsigned 16-bit 0x8000 is 32768.
Json State(const WexorNativeGame::NativeA32PlayerTimingSnapshot& s) {
    // Choose i or u by the signedness of the field. Through u, a signed 8-bit -1 would come out as
    // 4294967295 instead of -1.
    const auto i = [](auto value) { return static_cast<int>(value); };
    const auto u = [](auto value) { return static_cast<unsigned>(value); };
    const auto f = [](float value) { return static_cast<double>(value); };
    Json state = Json::object();
    // Goes in uncast and so keeps its own type, as do the other addresses, the action function,
    // the animation resource and the two state flag words.
    state["player_address"] = s.player_address;
    state["play_state_address"] = s.play_state_address;
    state["time_state_address"] = s.time_state_address;
    state["world_position"] = Vector(s.world_position);
    state["velocity"] = Vector(s.velocity);
    state["actor_speed"] = f(s.actor_speed);
    state["player_speed"] = f(s.player_speed);
    state["floor_height"] = f(s.floor_height);
    state["underwater_timer"] = u(s.underwater_timer);
    state["melee_weapon_action_timer"] = i(s.melee_weapon_action_timer);
    state["melee_weapon_combo_state"] = u(s.melee_weapon_combo_state);
    state["item_action_state_or_burn_timer"] = i(s.item_action_state_or_burn_timer);
    state["ledge_climb_type"] = u(s.ledge_climb_type);
    state["ledge_climb_delay_timer"] = u(s.ledge_climb_delay_timer);
    state["textbox_button_cooldown_timer"] = u(s.textbox_button_cooldown_timer);
    state["damage_flicker_animation_counter"] = u(s.damage_flicker_animation_counter);
    state["damage_run_timer"] = u(s.damage_run_timer);
    state["item_action_cooldown_timer"] = u(s.item_action_cooldown_timer);
    state["collision_sfx_cooldown_timer"] = u(s.collision_sfx_cooldown_timer);
    state["invincibility_timer"] = i(s.invincibility_timer);
    state["floor_type_timer"] = u(s.floor_type_timer);
    state["previous_floor_type"] = u(s.previous_floor_type);
    state["respawn_damage_state"] = i(s.respawn_damage_state);
    state["random_turn_state"] = i(s.random_turn_state);
    state["random_turn_timer"] = i(s.random_turn_timer);
    state["attention_persistence_counter"] = u(s.attention_persistence_counter);
    state["fairy_revive_grace_timer"] = u(s.fairy_revive_grace_timer);
    state["shape_yaw"] = i(s.shape_yaw);
    state["background_check_flags"] = u(s.background_check_flags);
    state["action_function"] = s.action_function;
    state["state_flags_1"] = s.state_flags_1;
    state["state_flags_2"] = s.state_flags_2;
    state["animation_resource"] = s.animation_resource;
    state["animation_frame"] = f(s.animation_frame);
    state["animation_play_speed"] = f(s.animation_play_speed);
    state["animation_start_frame"] = f(s.animation_start_frame);
    state["animation_end_frame"] = f(s.animation_end_frame);
    state["animation_mode"] = u(s.animation_mode);
    state["time_state_update_rate"] = i(s.time_state_update_rate);
    return state;
}

}  // namespace

Json BuildPlayerTimingSection(const WexorNativeGame::NativeA32PlayerTimingProbe& probe,
                              const std::optional<WexorNativeGame::NativeA32PlayerTimingSnapshot>& state,
                              NativeWidescreenProjectionState& projection) {
    const WexorNativeGame::NativeA32PlayerTimingProbe& stats = probe.Stats();
    Json section = Json::object();
    section["source"] = "code_bin_player_update_layout";
    section["update_entries_observed"] = stats.update_entries_observed;
    section["snapshots_captured"] = stats.snapshots_captured;
    section["read_failures"] = stats.read_failures;
    // The probe's messages are its own fixed texts.
    section["last_error"] = probe.LastError();
    // Null means that no snapshot was passed, which a state full of zeros could not show.
    section["state"] = state.has_value() ? State(*state) : Json(nullptr);
    // Only copied, not cleared, so a later document still reports the truncation although its
    // events are null.
    section["events_truncated"] = projection.playerTimingTruncated;
    // A list already moved by an earlier document stays the null it left.
    section["events"] = TakeNativeA32WindowSummaryList(*projection.playerTimingTrace);
    return section;
}

}  // namespace WexorA32Window
