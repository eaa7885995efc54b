// The typed gameplay dispatcher: the context gate, the PC tables, the mapping of the grouped replacements'
// codes to counters, the counter names and the transient-state reset.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/TypedGameplayPcs.h"
#include "game/hooks/typed/TypedGameplayDispatch.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"
#include "game/hooks/typed/WexorTypedGameplayTransientState.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using namespace WexorNativeGame;
using WexorTestSupport::GuestImageBuilder;

// The counters in their documented order, copied from the game's documentation of the run summary.
const std::vector<std::string_view> kDocumentedNames = {
    "calls",
    "angle_calls",
    "actor_calls",
    "enqo_blink_block_calls",
    "enqo_blink_logical_advances",
    "enqo_blink_intermediate_holds",
    "enqo_blink_timer_advances",
    "enqo_blink_sequence_advances",
    "enqo_blink_rng_dispatches",
    "enqo_blink_rng_returns",
    "enkanban_phase_block_calls",
    "enkanban_phase_logical_advances",
    "enkanban_phase_intermediate_holds",
    "enkanban_state0_countdown_block_calls",
    "enkanban_state0_countdown_logical_advances",
    "enkanban_state0_countdown_intermediate_holds",
    "enkanban_actor_flag_countdown_block_calls",
    "enkanban_actor_flag_countdown_logical_advances",
    "enkanban_actor_flag_countdown_intermediate_holds",
    "enkanban_actor_flag_clears",
    "enkanban_interaction_cooldown_block_calls",
    "enkanban_interaction_cooldown_logical_advances",
    "enkanban_interaction_cooldown_intermediate_holds",
    "enkanban_interaction_cooldown_ready_passes",
    "enkanban_interaction_cooldown_blocked_passes",
    "enkanban_draw_gate_ramp_block_calls",
    "enkanban_draw_gate_ramp_logical_advances",
    "enkanban_draw_gate_ramp_intermediate_holds",
    "enkanban_draw_gate_ramp_inactive_passes",
    "enkanban_draw_gate_ramp_increase_steps",
    "enkanban_draw_gate_ramp_decrease_steps",
    "enkanban_draw_gate_ramp_clamps",
    "enkanban_oscillator_axis_block_calls",
    "enkanban_oscillator_x_block_calls",
    "enkanban_oscillator_y_block_calls",
    "enkanban_oscillator_rate_adjusted_steps",
    "enkanban_oscillator_ground_resets",
    "enkanban_oscillator_velocity_clamps",
    "enkanban_piece_lifetime_block_calls",
    "enkanban_piece_lifetime_logical_decrements",
    "enkanban_piece_lifetime_intermediate_holds",
    "enkanban_piece_lifetime_state_transitions",
    "enkanban_piece_lifetime_zero_crossing_transitions",
    "enkanban_piece_lifetime_existing_zero_transitions",
    "enkanban_ripple_gate_calls",
    "enkanban_ripple_dispatches",
    "enkanban_ripple_intermediate_suppressions",
    "actor_update_all_context_freeze_block_calls",
    "actor_update_all_context_freeze_logical_advances",
    "actor_update_all_context_freeze_intermediate_holds",
    "actor_update_all_instance_freeze_block_calls",
    "actor_update_all_instance_freeze_logical_advances",
    "actor_update_all_instance_freeze_intermediate_holds",
    "actor_update_all_instance_freeze_gate_passes",
    "actor_update_all_instance_freeze_gate_skips",
    "actor_update_all_effect_timer_block_calls",
    "actor_update_all_effect_timer_logical_field_advances",
    "actor_update_all_effect_timer_intermediate_field_holds",
    "actor_init_callback_dispatches",
    "actor_init_callback_returns",
    "actor_update_callback_dispatches",
    "actor_destroy_callback_dispatches",
    "actor_resource_cleanup_dispatches",
    "actor_destroy_returns",
    "audio_request_reference_acquire_dispatches",
    "audio_request_status_query_dispatches",
    "audio_request_reference_cleanup_dispatches",
    "audio_request_callback_returns",
    "pause_ui_alpha_pause_state_dispatches",
    "pause_ui_alpha_first_step_dispatches",
    "pause_ui_alpha_tail_step_dispatches",
    "pause_ui_alpha_returns",
    "dyna_interaction_reset_matches",
    "dyna_interaction_reset_misses",
    "player_release_lock_on_calls",
    "actor_update_record_initialize_calls",
    "actor_update_record_clear_calls",
    "record_initializer_memzero_dispatches",
    "record_initializer_returns",
    "player_calls",
    "math_calls",
    "animation_calls",
    "renderer_calls",
    "cutscene_calls",
    "camera_calls",
    "camera_mode_frame_countdown_block_calls",
    "camera_mode_frame_countdown_logical_advances",
    "camera_mode_frame_countdown_intermediate_holds",
    "camera_special5_timer_block_calls",
    "camera_special5_timer_logical_decrements",
    "camera_special5_timer_intermediate_holds",
    "camera_special5_timer_zero_transitions",
    "camera_special5_timer_terminal_continues",
    "camera_floor_miss_counter_block_calls",
    "camera_floor_miss_counter_logical_advances",
    "camera_floor_miss_counter_intermediate_holds",
    "camera_interface_delay_block_calls",
    "camera_interface_delay_logical_advances",
    "camera_interface_delay_intermediate_holds",
    "camera_water_distortion_timer_block_calls",
    "camera_water_distortion_timer_logical_advances",
    "camera_water_distortion_timer_intermediate_holds",
    "camera_water_distortion_fractional_samples",
    "camera_water_distortion_flag4_samples",
    "camera_water_distortion_flag8_samples",
    "camera_water_distortion_custom_samples",
    "camera_water_distortion_sample_failures",
    "camera_quake_callback_calls",
    "camera_quake_logical_advances",
    "camera_quake_intermediate_holds",
    "camera_quake_random_samples",
    "camera_quake_signal_reuses",
    "camera_quake_signal_cache_misses",
    "camera_quake_helper_dispatches",
    "camera_quake_return_dispatches",
    "camera_quake_failures",
    "cutscene_normal_frame_block_calls",
    "cutscene_logical_frame_advances",
    "cutscene_intermediate_holds",
    "cutscene_command_dispatches",
    "cutscene_actor_cue_interpolation_calls",
    "cutscene_actor_cue_fractional_samples",
    "cutscene_camera_binding_observations",
    "cutscene_camera_rejected_observations",
    "cutscene_camera_fractional_samples",
    "cutscene_camera_curve_samples",
    "cutscene_camera_sample_failures",
    "actor_cutscene_camera_binding_observations",
    "actor_cutscene_camera_priming_observations",
    "actor_cutscene_camera_rejected_observations",
    "actor_cutscene_camera_intermediate_holds",
    "actor_cutscene_camera_fractional_samples",
    "actor_cutscene_camera_curve_samples",
    "actor_cutscene_camera_sample_failures",
    "damage_run_timer_block_calls",
    "damage_run_timer_logical_advances",
    "damage_run_timer_intermediate_holds",
    "invincibility_timer_block_calls",
    "invincibility_timer_logical_advances",
    "invincibility_timer_intermediate_holds",
    "invincibility_timer_positive_action_holds",
    "damage_flicker_counter_block_calls",
    "damage_flicker_counter_logical_advances",
    "damage_flicker_counter_intermediate_holds",
    "respawn_damage_block_calls",
    "respawn_damage_logical_advances",
    "respawn_damage_intermediate_holds",
    "respawn_damage_audio_dispatches",
    "random_turn_timer_decrement_block_calls",
    "random_turn_timer_refresh_block_calls",
    "random_turn_timer_logical_advances",
    "random_turn_timer_intermediate_holds",
    "random_turn_timer_rng_dispatches",
    "random_turn_timer_rng_intermediate_suppressions",
    "attention_persistence_block_calls",
    "attention_persistence_logical_advances",
    "attention_persistence_intermediate_holds",
    "attention_persistence_saturation_holds",
    "common_countdown_block_calls",
    "common_countdown_logical_field_advances",
    "common_countdown_logical_field_intermediate_holds",
    "fairy_revive_grace_timer_advances",
    "fishing_state_block_calls",
    "fishing_state_logical_advances",
    "fishing_state_intermediate_holds",
    "underwater_timer_reset_block_calls",
    "underwater_timer_increment_block_calls",
    "underwater_timer_logical_advances",
    "underwater_timer_intermediate_holds",
    "melee_action_timer_block_calls",
    "melee_action_timer_logical_advances",
    "melee_action_timer_intermediate_holds",
    "melee_action_combo_clears",
    "melee_weapon_tip_combo_block_calls",
    "melee_weapon_tip_combo_logical_advances",
    "melee_weapon_tip_combo_intermediate_holds",
    "game_state_update_dispatches",
    "game_state_main_dispatches",
    "game_state_update_returns",
    "retained_aot_fallbacks",
    "read_failures",
    "write_failures",
};

// Flattens a stats record by following the member pointers of the counter table, so the values
// come out in table order and two records can be compared with one ==. The tests below compare
// against a default-built record to ask whether a call counted something at all. Only fields
// listed in the table are seen.
std::vector<std::uint64_t> Values(const WexorTypedGameplayStats& stats) {
    std::vector<std::uint64_t> values;
    for (const WexorTypedGameplayCounter& counter : WexorTypedGameplayCounters()) {
        values.push_back(stats.*counter.field);
    }
    return values;
}

// Holds one guest image, one register set and one context per test. The counters live outside the
// fixture, behind the Reset and Get functions, so the constructor has to clear them or a test
// would start with what the one before it counted.
class TypedGameplayDispatch : public ::testing::Test {
protected:
    TypedGameplayDispatch() {
        ResetWexorTypedGameplayStats();
        // The dispatcher runs nothing unless the rate is positive and finite, so a usable rate has
        // to be in place before a test calls it. The rate test overwrites this value.
        context.update_rate = 2.0f;
        // Entries may use the guest stack, so r13 points into it, with 0x100 bytes left between
        // the pointer and kStackTop.
        guest.r[13] = GuestImageBuilder::kStackTop - 0x100;
        guest.r[14] = 0x00123456;
        guest.r[0] = GuestImageBuilder::kHeapBase + 0x100;  // a record the initializer may fill
    }

    // Clears the result and the block count first, so that what they hold afterwards comes from
    // this call alone. The guest registers and the image are not reset: whatever a handled call
    // changes there is still in place for the next one, and a test that loops over entries has to
    // allow for it.
    bool Call(std::uint32_t pc) {
        result = ExecutionResult{};
        blocks = 0;
        return ExecuteWexorTypedGameplay(pc, guest, image.Memory(), &result, context, &blocks);
    }

    GuestImageBuilder image;
    WexorTypedGameplayContext context;
    GuestState guest{};
    ExecutionResult result;
    std::uint32_t blocks = 0;
};

// Pins the size and shape of the two PC tables. An entry added or removed on purpose needs the
// counts here changed with it.
TEST_F(TypedGameplayDispatch, TheTablesHoldTheDocumentedEntriesAndExits) {
    const auto entries = WexorTypedGameplayEntryPoints();
    ASSERT_EQ(entries.size(), 131u);
    for (std::size_t i = 1; i < entries.size(); ++i) {
        // Strictly less, so the check covers both ascending order and the absence of duplicates: a
        // PC listed twice would compare equal to its neighbour and fail.
        EXPECT_LT(entries[i - 1], entries[i]) << i;
    }
    const auto exits = WexorTypedGameplayObservableExitPoints();
    ASSERT_EQ(exits.size(), 76u);
    // Observable exits have to be a subset of the entries. The set serves the membership lookups;
    // the order of the exits themselves is not checked.
    const std::set<std::uint32_t> entrySet(entries.begin(), entries.end());
    for (std::uint32_t pc : exits) {
        EXPECT_TRUE(entrySet.contains(pc)) << std::hex << pc;
    }
}

// Crosses each bad rate with each entry point, since the gate has to come before the work of
// whichever replacement the PC selects. A replacement reached ahead of the gate would show up as a
// handled call, a changed counter or a changed register.
TEST_F(TypedGameplayDispatch, ARateThatIsNotPositiveAndFiniteRunsNothingAnywhere) {
    const GuestState before = guest;
    // The values cover different ways for a check to go wrong. Negative zero compares equal to
    // zero, infinity passes a plain greater-than-zero test, and NaN makes each ordered comparison
    // false, so a test written as rate <= 0 would let it through.
    for (float rate : {0.0f, -0.0f, -1.0f, std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        context.update_rate = rate;
        for (std::uint32_t pc : WexorTypedGameplayEntryPoints()) {
            EXPECT_FALSE(Call(pc)) << rate << " " << std::hex << pc;
        }
    }
    // Even the fallback and failure counters have to stay at zero: a call stopped by the rate is
    // not recorded as a declined replacement.
    EXPECT_EQ(Values(GetWexorTypedGameplayStats()), Values(WexorTypedGameplayStats{}));
    // Compares the registers byte for byte with the copy taken before the loop, so a change of
    // bits is caught even where floating-point comparison would call the two values equal.
    EXPECT_EQ(std::memcmp(&before, &guest, sizeof(GuestState)), 0);

    // A positive subnormal rate is a rate: the record initializer runs.
    context.update_rate = std::numeric_limits<float>::denorm_min();
    // denorm_min is above zero and finite but not a normal number, so a gate built on
    // std::isnormal would wrongly stop here. The initializer gets its record address from r0,
    // which the constructor pointed into the heap.
    EXPECT_TRUE(Call(0x2FFA20));
    EXPECT_EQ(GetWexorTypedGameplayStats().record_initializer_memzero_dispatches, 1u);
}

// Covers the two refusals that come before a replacement is chosen. Neither leaves a fallback
// count, which separates them from a replacement that was reached and then declined.
TEST_F(TypedGameplayDispatch, APcOutsideTheTableOrANullResultCountsNothing) {
    // 0x2FFA24 lies one instruction word past 0x2FFA20, an entry the previous test runs
    // successfully. Refusing it shows that a PC has to match a row exactly and that an address
    // inside a replaced function is not enough.
    for (std::uint32_t pc : {0x0u, 0x2FFA24u, 0x2D6450u, 0x47AF20u, 0xFFFFFFFCu}) {
        EXPECT_FALSE(Call(pc)) << std::hex << pc;
    }
    // The PC, registers and context are ones that run when a result is supplied, so the null
    // result is the sole reason for the refusal.
    EXPECT_FALSE(ExecuteWexorTypedGameplay(0x2FFA20, guest, image.Memory(), nullptr, context, &blocks));
    EXPECT_EQ(Values(GetWexorTypedGameplayStats()), Values(WexorTypedGameplayStats{}));
}

// Runs the whole table against a mostly empty image. Many replacements cannot finish there, so the
// test does not ask for success, just for evidence that the router passed the PC on to something.
TEST_F(TypedGameplayDispatch, EveryEntryRowReachesAReplacement) {
    // Every row now has its replacement: each entry either runs or leaves a count of why it declined, so
    // a row the router forgets shows up as a silent decline. Three entries act only on state an earlier
    // entry set, and with none they decline silently by design: the actor camera's advance block and the
    // cutscene camera observer with no binding, and the quake return with no pending request.
    const std::set<std::uint32_t> quietWithoutState = {0x1E0474u, 0x200118u, 0x4788DCu};
    for (std::uint32_t pc : WexorNativeGame::kTypedGameplayEntryPoints) {
        // Clearing inside the loop ties the counts to one PC. Without it, the first entry that
        // counted would make the later ones look counted too.
        ResetWexorTypedGameplayStats();
        // A handled entry may move r15 or overwrite argument registers, so the registers are saved
        // here and put back at the end of the pass. Writes made to the image are not undone.
        const GuestState before = guest;
        const bool handled = Call(pc);
        // True for a success count and for a fallback count alike, because the comparison takes in
        // the whole record. A row missing from the router gives handled false and counted false,
        // which fails below.
        const bool counted = Values(GetWexorTypedGameplayStats()) != Values(WexorTypedGameplayStats{});
        if (quietWithoutState.contains(pc)) {
            // The quiet entries have to do neither. If one starts to count its refusal, it no
            // longer belongs in the set above.
            EXPECT_FALSE(handled || counted) << std::hex << pc;
        } else {
            EXPECT_TRUE(handled || counted) << std::hex << pc;
        }
        guest = before;
    }
}

// Checks the step that turns the integer code of a grouped replacement into counters, without
// running guest code. The same number can mean different things in different groups: 8 is a read
// failure for ActorLifecycle and is unknown to AudioRequestCallback.
TEST_F(TypedGameplayDispatch, GroupedCodesMapToTheirCountersAndOthersCountNothing) {
    using R = WexorTypedGroupedReplacement;
    // One code and its full effect. The ok field is the expected return value, and counted names
    // the counters that must reach 1; a counter left out of the list must stay at 0, so an empty
    // list means the code changes nothing.
    struct Case {
        R replacement;
        int code;
        bool ok;
        std::vector<std::string_view> counted;
    };
    // Successes raise calls, often a group counter such as actor_calls, and the counters for the
    // event itself; GameState code 1 raises two event counters at once. Failure codes raise
    // retained_aot_fallbacks, with read_failures or write_failures where that was the cause, and
    // leave calls alone. Zero, negative and past-the-end codes return false and count nothing.
    const std::vector<Case> cases = {
        {R::ActorLifecycle, 4, true, {"calls", "actor_calls", "actor_destroy_callback_dispatches"}},
        {R::ActorLifecycle, 7, false, {"retained_aot_fallbacks"}},
        {R::ActorLifecycle, 8, false, {"retained_aot_fallbacks", "read_failures"}},
        {R::ActorLifecycle, 9, false, {"retained_aot_fallbacks", "write_failures"}},
        {R::ActorLifecycle, 10, false, {}},
        {R::ActorLifecycle, 0, false, {}},
        {R::AudioRequestCallback, 2, true, {"calls", "audio_request_status_query_dispatches"}},
        {R::AudioRequestCallback, 8, false, {}},
        {R::PauseUiAlpha, 3, true, {"calls", "actor_calls", "pause_ui_alpha_tail_step_dispatches"}},
        {R::DynaInteractionReset, 2, true, {"calls", "actor_calls", "dyna_interaction_reset_misses"}},
        {R::DynaInteractionReset, 4, false, {"retained_aot_fallbacks", "write_failures"}},
        {R::DynaInteractionReset, 5, false, {}},
        {R::GameState, 1, true, {"calls", "game_state_update_dispatches", "game_state_main_dispatches"}},
        {R::GameState, 2, true, {"calls", "game_state_update_returns"}},
        {R::GameState, 5, false, {}},
        {R::RecordInitializer, 3, false, {"retained_aot_fallbacks"}},
        {R::RecordInitializer, 6, false, {}},
        {R::ActorUpdateRecord, 1, true, {"calls", "actor_calls", "actor_update_record_initialize_calls"}},
        {R::PlayerLockOn, 1, true, {"calls", "player_calls", "player_release_lock_on_calls"}},
        {R::PlayerLockOn, 3, false, {"retained_aot_fallbacks", "write_failures"}},
        {R::PlayerLockOn, 4, false, {}},
        {R::PlayerLockOn, -1, false, {}},
    };
    for (const Case& c : cases) {
        // The expected values below are exactly 1 or 0, so counts from the previous case have to
        // be cleared first.
        ResetWexorTypedGameplayStats();
        EXPECT_EQ(CountWexorTypedGameplayCode(c.replacement, c.code), c.ok)
            << static_cast<int>(c.replacement) << " " << c.code;
        const WexorTypedGameplayStats stats = GetWexorTypedGameplayStats();
        // Walks the whole table instead of the expected names alone, so a code that also raises an
        // unrelated counter fails, with the name of that counter in the message.
        for (const WexorTypedGameplayCounter& counter : WexorTypedGameplayCounters()) {
            const bool expected = std::find(c.counted.begin(), c.counted.end(), counter.name) != c.counted.end();
            EXPECT_EQ(stats.*counter.field, expected ? 1u : 0u)
                << static_cast<int>(c.replacement) << " " << c.code << " " << counter.name;
        }
    }
}

// Holds the table to the documented list by name, position and field. A new counter therefore
// needs the same place in the stats record, in the counter table and in the list at the top.
TEST_F(TypedGameplayDispatch, TheNameTableIsTheDocumentedOrderWithTheSummarysExceptions) {
    const auto counters = WexorTypedGameplayCounters();
    // Stops the test on a mismatch, because the loop indexes both lists with the same i and would
    // read past the end of the shorter documented list.
    ASSERT_EQ(counters.size(), kDocumentedNames.size());
    std::set<std::string_view> unique;
    WexorTypedGameplayStats stats;
    for (std::size_t i = 0; i < counters.size(); ++i) {
        EXPECT_EQ(counters[i].name, kDocumentedNames[i]) << i;
        unique.insert(counters[i].name);
        // Each name points at its own field, in the record's order.
        stats.*counters[i].field = i + 1;
        // Views the record as a plain array of 64-bit counters, which requires its fields to sit
        // back to back from the first byte. Slot i is read right after i + 1 is written through
        // the table: calls at index 0 must put 1 in slot 0, and a name bound to another field
        // leaves its own slot without the expected number.
        EXPECT_EQ(reinterpret_cast<const std::uint64_t*>(&stats)[i], i + 1) << counters[i].name;
    }
    // A set keeps one copy of each name, so a name used twice would bring the size below 182.
    EXPECT_EQ(unique.size(), 182u);
    std::vector<std::string_view> notInSummary;
    for (const WexorTypedGameplayCounter& counter : counters) {
        if (!WexorTypedGameplayCounterInRunSummary(counter.name)) {
            notInSummary.push_back(counter.name);
        }
    }
    // Names are gathered in table order and compared as a vector, so the order matters as well as
    // the membership. The other 179 counters must be reported as part of the summary.
    EXPECT_EQ(notInSummary, (std::vector<std::string_view>{"game_state_update_dispatches", "game_state_main_dispatches",
                                                           "game_state_update_returns"}));
    EXPECT_EQ(kWexorTypedGameplayEntryPointsKey, "typed_gameplay_entry_points");
}

// Fills each kind of state that is carried between calls, resets it, and reads it back. State that
// survived a reset could make the entries that depend on an earlier binding or request act on
// something that is gone.
TEST_F(TypedGameplayDispatch, TheTransientResetUnbindsTheActorCameraAndEmptiesTheQuakeCache) {
    WexorTypedGameplayTransientState& transient = MutableWexorTypedGameplayTransientState();
    transient.actor_cutscene_camera = {true, 7, 0x08001000};
    transient.main_cutscene_camera = {true, 0x08002000};
    // Dirties a slot other than the first, so a reset that clears just the head of the cache is
    // caught by the loop below.
    transient.camera_quake_cache[2] = {true, 1, 8, 5};
    transient.pending_camera_quake_return = {true, 0x5A543C, 3};
    ResetWexorTypedGameplayTransientState();
    // Reads back through the const accessor while the writes went through the mutable one, so the
    // test also needs both to refer to the same state.
    const WexorTypedGameplayTransientState& cleared = WexorTypedGameplayTransient();
    // The unbound id is -1, not 0, so filling the state with zero bytes would not pass as a reset.
    EXPECT_EQ(cleared.actor_cutscene_camera.actor_binding_id, -1);
    EXPECT_FALSE(cleared.actor_cutscene_camera.bound);
    EXPECT_FALSE(cleared.main_cutscene_camera.bound);
    for (const auto& entry : cleared.camera_quake_cache) {
        EXPECT_FALSE(entry.valid);
    }
    EXPECT_FALSE(cleared.pending_camera_quake_return.pending);
}

}  // namespace
