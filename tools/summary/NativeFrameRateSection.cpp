/*
 * Builds the frame-rate part of a run summary as an ordered JSON object with two nested objects in
 * it. The builder first takes a local copy of each statistics block it needs, using a default
 * value where the input pointer is null, and then writes the members from those copies. Rates and
 * permissions come from the policy's contract, positions from the gameplay clock, and counters
 * from the policy, scheduler, cadence and bridge statistics. Members appear in the order they are
 * assigned, so moving a line moves its key in the document.
 */
#include "tools/summary/NativeFrameRateSection.h"

#include <cstdint>

#include "app/timing/NativeVisualSampleCadence.h"
#include "frelk/interfaces/PicaRenderTypes.h"
#include "game/timing/NativeA32PlayerTemporalBridge.h"
#include "game/timing/NativeFrameRateContract.h"
#include "game/timing/NativeFrameRatePolicy.h"
#include "game/timing/NativePresentationScheduler.h"
#include "game/timing/NativeWidescreenProjectionState.h"
#include "tools/summary/NativeA32WindowRuntimeSummary.h"

namespace WexorA32Window {

namespace {

using Json = nlohmann::ordered_json;
using WexorNativeGame::GameplayTimingMode;

// What the game was written for; the scheduler's refresh limits as the document reports them.
constexpr unsigned kOriginalSimulationHz = 30;
// Both limits are literals here and are not read from the scheduler, so a change to its limits
// must be repeated here or the document will report the old ones.
constexpr unsigned kGuestRefreshBatchLimit = 2;
constexpr unsigned kDeferredGuestRefreshLimit = 8;

// Pairs a JSON key with a pointer to the counter it reports. The member type accepts only
// std::uint64_t fields, so a counter of another width fails to compile instead of being converted.
struct BridgeCounter {
    const char* key;
    std::uint64_t WexorNativeGame::NativeA32PlayerTemporalBridgeStats::*member;
};

using Bridge = WexorNativeGame::NativeA32PlayerTemporalBridgeStats;
// Row order is output order. A counter added to the statistics struct stays out of the document
// until it gets a row here, and two rows with the same key would leave only the later value.
constexpr BridgeCounter kBridgeCounters[] = {
    {"collision_entries", &Bridge::collision_entries},
    {"collision_returns", &Bridge::collision_returns},
    {"logical_frame_returns", &Bridge::logical_frame_returns},
    {"intermediate_returns", &Bridge::intermediate_returns},
    {"reconciliations", &Bridge::reconciliations},
    {"immediate_floor_type_changes", &Bridge::immediate_floor_type_changes},
    {"native_mutation_mismatches", &Bridge::native_mutation_mismatches},
    {"ledge_increment_paths", &Bridge::ledge_increment_paths},
    {"ledge_wire_overflow_reconciliations", &Bridge::ledge_wire_overflow_reconciliations},
    {"immediate_ledge_type_changes", &Bridge::immediate_ledge_type_changes},
    {"ledge_timer_resets", &Bridge::ledge_timer_resets},
    {"ledge_mutation_mismatches", &Bridge::ledge_mutation_mismatches},
    {"dynamic_wall_gate_evaluations", &Bridge::dynamic_wall_gate_evaluations},
    {"high_ledge_gate_evaluations", &Bridge::high_ledge_gate_evaluations},
    {"low_ledge_gate_evaluations", &Bridge::low_ledge_gate_evaluations},
    {"ledge_gates_reached", &Bridge::ledge_gates_reached},
    {"unmatched_returns", &Bridge::unmatched_returns},
    {"unmatched_ledge_increment_paths", &Bridge::unmatched_ledge_increment_paths},
    {"read_failures", &Bridge::read_failures},
    {"write_failures", &Bridge::write_failures},
};

}  // namespace

// Returns string literals, so the pointer is never null and needs no freeing. The texts go into
// the document as they stand, which makes them part of its format.
const char* VisualInterpolationModeName(unsigned mode) {
    switch (mode) {
        case 0:
            return "disabled";
        case 1:
            return "fixed_2x";
        case 2:
            return "fixed_3x";
        case 3:
            return "adaptive";
        default:
            return "unknown";
    }
}

// Needs no input to be present: a null pointer changes values, not the set of keys, so readers of
// the document can rely on a fixed layout.
nlohmann::ordered_json BuildFrameRateSection(const NativeA32WindowSummaryInputs& inputs) {
    // The contract, statistics and clock context all hang on the same policy pointer, so they are
    // either all real or all defaults.
    const WexorNativeGame::NativeFrameRateContract contract = inputs.frame_rate_policy != nullptr
                                                                  ? inputs.frame_rate_policy->Contract()
                                                                  : WexorNativeGame::NativeFrameRateContract{};
    const WexorNativeGame::NativeFrameRatePolicyStats p = inputs.frame_rate_policy != nullptr
                                                              ? inputs.frame_rate_policy->Stats()
                                                              : WexorNativeGame::NativeFrameRatePolicyStats{};
    const wexor::gameplay::TimeContext t = inputs.frame_rate_policy != nullptr
                                               ? inputs.frame_rate_policy->GameplayClock().Context()
                                               : wexor::gameplay::TimeContext{};
    const WexorNativeGame::NativePresentationSchedulerStats s =
        inputs.presentation_scheduler != nullptr ? inputs.presentation_scheduler->Stats()
                                                 : WexorNativeGame::NativePresentationSchedulerStats{};
    const WexorNativeGame::NativeVisualSampleCadenceStats k = inputs.visual_sample_cadence != nullptr
                                                                  ? inputs.visual_sample_cadence->Stats()
                                                                  : WexorNativeGame::NativeVisualSampleCadenceStats{};
    const Bridge b = inputs.player_temporal_bridge != nullptr ? inputs.player_temporal_bridge->Stats() : Bridge{};
    // The composition policy is copied from the input directly instead of through a statistics
    // call. In the fallback, mode 0 is what makes the name below come out as "disabled".
    const Frelk::RendererDuomar::PicaFrameCompositionPolicy v =
        inputs.frame_composition_policy != nullptr ? *inputs.frame_composition_policy
                                                   : Frelk::RendererDuomar::PicaFrameCompositionPolicy{0, 0, 0, 0};
    // Sole switch for "implementation_status" and "compatibility_island": any mode other than
    // Enhanced60 gives "baseline" and null.
    const bool enhanced = contract.mode == GameplayTimingMode::Enhanced60;

    Json section = Json::object();
    section["mode"] = WexorNativeGame::GameplayTimingModeName(contract.mode);
    section["implementation_status"] = enhanced ? "experimental_a32_compatibility" : "baseline";
    section["original_simulation_hz"] = kOriginalSimulationHz;
    section["simulation_hz"] = contract.simulation_hz;
    // An unlimited rate has no number to report, so null is written: a limit of 60 gives 60, while
    // unlimited gives null whatever presentation_hz holds. Both arms are wrapped in Json because
    // the conditional needs one common type.
    section["presentation_hz"] = contract.presentation_unlimited ? Json(nullptr) : Json(contract.presentation_hz);
    section["presentation_unlimited"] = contract.presentation_unlimited;
    section["presentation_frames"] = s.presentation_frames;
    section["guest_refreshes_scheduled"] = s.guest_refreshes_scheduled;
    section["deferred_guest_refresh_observations"] = s.deferred_guest_refresh_observations;
    section["guest_refreshes_dropped"] = s.guest_refreshes_dropped;
    section["batched_presentation_frames"] = s.batched_presentation_frames;
    // The largest batch seen is followed by its limit, and the deferred maximum below is paired
    // the same way, so the two can be compared within the document.
    section["maximum_guest_refresh_batch"] = s.maximum_guest_refresh_batch;
    section["guest_refresh_batch_limit"] = kGuestRefreshBatchLimit;
    section["maximum_deferred_guest_refreshes"] = s.maximum_deferred_guest_refreshes;
    section["deferred_guest_refresh_limit"] = kDeferredGuestRefreshLimit;
    section["step_seconds"] = contract.step_seconds;
    section["native_update_rate"] = contract.native_update_rate;
    section["native_step_scale"] = contract.native_step_scale;
    section["logical_frame_delta"] = contract.logical_frame_delta;
    // The five members from here on are the clock's position when the summary is built, unlike the
    // contract's fixed settings around them.
    section["simulation_tick"] = t.simulation_tick;
    section["previous_logical_frame"] = t.previous_logical_frame;
    section["current_logical_frame"] = t.current_logical_frame;
    section["logical_frame_index"] = t.logical_frame_index;
    section["crossed_logical_frame"] = t.crossed_logical_frame;
    section["a32_update_rate"] = contract.a32_update_rate;
    section["a32_update_rate_exact"] = contract.a32_update_rate_exact;
    section["visual_interpolation_allowed"] = contract.visual_interpolation_allowed;
    // The null test must come first, as it guards the dereference. False therefore means either
    // that interpolation was off or that no flag was supplied.
    section["visual_interpolation_active"] =
        inputs.visual_interpolation_active != nullptr && *inputs.visual_interpolation_active;
    // Permission comes from the contract, activity from a separate flag and the mode from the
    // composition policy. Nothing here reconciles them, so "fixed_2x" next to an inactive flag is
    // a possible result.
    section["visual_interpolation_mode"] = VisualInterpolationModeName(v.policyMode);
    section["visual_sample_multiplier"] = v.multiplier;
    // The reference points into the section's own storage. An ordered_json object keeps its
    // members in a vector, so inserting another key into the section may move them; finish filling
    // the cadence object before adding the next section member.
    Json& cadence = section["visual_sample_cadence"] = Json::object();
    // Asked of the cadence object itself because it is not part of the copied statistics, hence
    // its own null check.
    cadence["fixed_multiplier"] =
        inputs.visual_sample_cadence != nullptr ? inputs.visual_sample_cadence->FixedSampleMultiplier() : 0u;
    cadence["new_source_frames"] = k.new_source_frames;
    cadence["repeated_samples"] = k.repeated_samples;
    cadence["clamped_repeated_samples"] = k.clamped_repeated_samples;
    cadence["last_sample_ordinal"] = k.last_sample_ordinal;
    // Rate 0 means there is no rate to report and becomes null; 120 would be written as 120.
    section["visual_presentation_rate_hz"] = v.presentationRate != 0 ? Json(v.presentationRate) : Json(nullptr);
    // A missing epoch reads as 1, not 0, unlike the counters around it.
    section["visual_continuity_epoch"] =
        inputs.visual_continuity_epoch != nullptr ? *inputs.visual_continuity_epoch : std::uint64_t{1};
    section["compatibility_island"] = enhanced ? Json("a32_gameplay_owner_graph") : Json(nullptr);
    // The same lifetime rule holds here: the reference must not be used once a further key is
    // added to the section.
    Json& bridge = section["player_temporal_bridge"] = Json::object();
    // Tests the bridge attached to the projection state, while the counters come from the
    // separately supplied bridge pointer. The flag can thus be false while counters are nonzero.
    bridge["enabled"] = inputs.projection_state != nullptr && inputs.projection_state->temporalBridge != nullptr;
    // Member access binds tighter than the pointer-to-member operator, so the first row reads as
    // b.collision_entries stored under "collision_entries".
    for (const BridgeCounter& counter : kBridgeCounters) {
        bridge[counter.key] = b.*counter.member;
    }
    section["game_state_updates_observed"] = p.game_state_updates_observed;
    section["update_rate_writes"] = p.update_rate_writes;
    section["frame_pacing_commits_observed"] = p.frame_pacing_commits_observed;
    section["frame_pacing_frames_observed"] = p.frame_pacing_frames_observed;
    section["frame_pacing_writes"] = p.frame_pacing_writes;
    section["frame_pacing_decisions_observed"] = p.frame_pacing_decisions_observed;
    section["frame_pacing_deadline_writes"] = p.frame_pacing_deadline_writes;
    // These two count the policy's own failures. The bridge has counters with the same names, kept
    // apart by being inside the nested object.
    section["read_failures"] = p.read_failures;
    section["write_failures"] = p.write_failures;
    section["last_game_state_address"] = p.last_game_state_address;
    section["last_time_state_address"] = p.last_time_state_address;
    // Null says that no rate was ever observed, which keeps that case distinct from an observed
    // rate of 0.
    section["last_observed_update_rate"] =
        p.last_observed_update_rate ? Json(*p.last_observed_update_rate) : Json(nullptr);
    section["last_frame_pacing_state_address"] = p.last_frame_pacing_state_address;
    // One flag governs the four values below, so they are all numbers or all null. With the flag
    // set, a value of 0 is written as 0.
    const auto observed = [&](std::uint32_t value) { return p.frame_pacing_observed ? Json(value) : Json(nullptr); };
    section["last_observed_maximum_interval"] = observed(p.last_observed_maximum_interval);
    section["last_observed_interval"] = observed(p.last_observed_interval);
    section["last_observed_deadline"] = observed(p.last_observed_deadline);
    section["last_observed_vsync_counter"] = observed(p.last_observed_vsync_counter);
    return section;
}

}  // namespace WexorA32Window
