/*
 * Moves a running guest to a recipe's entrance and scene, then counts frames there until the
 * capture is complete. Advance first reads the entrance, pending slot and scene from guest memory.
 * Before arrival it waits for a free slot and calls the guest's transition routines through
 * Request; on arrival it fixes the resolved entrance and ready frame that AdvanceAfterTarget
 * measures from. The steps share stats_, which holds both the state machine and the figures ToJson
 * reports. Complete and Failed are final, and Fail keeps its message so later calls can repeat it.
 */
#include "tools/automation/NativeScenarioBootstrap.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <utility>

#include "runtime/guest/process/NativeA32Process.h"

namespace WexorNativeGame {
namespace {

// Enough for the game's own routines; a routine that runs away ends the call instead of the run.
constexpr std::uint32_t kGuestCallBlockBudget = 1'000'000;
constexpr std::uint32_t kGuestCallHostTransitionLimit = 1024;

// The game marks a free transition slot with a negative pending entrance.
bool SlotIsFree(std::uint16_t pending) {
    // The field is read as unsigned, so the sign has to be restored before the test: 0xFFFF
    // becomes -1 and counts as free, while 0x0000 to 0x7FFF count as occupied.
    return static_cast<std::int16_t>(pending) < 0;
}

}  // namespace

// The returned pointers refer to string literals, so they need no freeing. ToJson writes these
// names into the status document, so changing one changes what its readers see.
const char* NativeScenarioBootstrapStatusName(NativeScenarioBootstrapStatus status) {
    switch (status) {
        case NativeScenarioBootstrapStatus::WaitingForPlayState:
            return "waiting_for_play_state";
        case NativeScenarioBootstrapStatus::WaitingForTransitionSlot:
            return "waiting_for_transition_slot";
        case NativeScenarioBootstrapStatus::Requested:
            return "requested";
        case NativeScenarioBootstrapStatus::Settling:
            return "settling";
        case NativeScenarioBootstrapStatus::Capturing:
            return "capturing";
        case NativeScenarioBootstrapStatus::Complete:
            return "complete";
        case NativeScenarioBootstrapStatus::Failed:
            return "failed";
    }
    return "unknown";
}

NativeScenarioBootstrap::NativeScenarioBootstrap(const NativeScenarioRuntimeContract& contract,
                                                 NativeScenarioRecipe recipe)
    : contract_(contract), recipe_(std::move(recipe)) {}

// Both end states count as finished, success and failure alike; Complete tells them apart. Advance
// tests this first, which is what makes the two states final.
bool NativeScenarioBootstrap::Finished() const {
    return stats_.status == NativeScenarioBootstrapStatus::Complete ||
           stats_.status == NativeScenarioBootstrapStatus::Failed;
}

// Stays true from arrival through settling, capturing and completion. A failure after arrival
// turns it false again even though entrance_reached remains set.
bool NativeScenarioBootstrap::Ready() const {
    return stats_.entrance_reached && stats_.status != NativeScenarioBootstrapStatus::Failed;
}

bool NativeScenarioBootstrap::Complete() const {
    return stats_.status == NativeScenarioBootstrapStatus::Complete;
}

// The result is false in every case, so a caller can record the failure and leave in one return
// statement. The other statistics are left as they were, which lets the status document show how
// far the scenario got.
bool NativeScenarioBootstrap::Fail(const std::string& message, std::string* error) {
    stats_.status = NativeScenarioBootstrapStatus::Failed;
    stats_.error = message;
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

// The current entrance sits at a fixed guest address, while the pending entrance and scene id are
// offsets from the PlayState passed in, so play_state must not be 0 here. The reads stop at the
// first failure and may leave some outputs written; Advance therefore reads into locals and copies
// them to stats_ only after success.
bool NativeScenarioBootstrap::ReadState(NativeA32Process& process, std::uint32_t play_state, std::uint32_t* entrance,
                                        std::uint16_t* pending, std::uint16_t* scene, std::string* error) {
    auto& memory = process.Memory();
    if (!memory.Read32(contract_.current_entrance_address, entrance) ||
        !memory.Read16(play_state + contract_.pending_entrance_offset, pending) ||
        !memory.Read16(play_state + contract_.play_scene_id_offset, scene)) {
        return Fail("cannot read the native scene-transition state", error);
    }
    return true;
}

bool NativeScenarioBootstrap::Advance(NativeA32Process& process, std::uint32_t play_state, std::uint64_t frame,
                                      std::string* error) {
    // A completed scenario keeps returning true and sets *error to the empty stored message; a
    // failed one keeps returning false with its first message. Neither path touches guest memory.
    if (Finished()) {
        if (error != nullptr) {
            *error = stats_.error;
        }
        return stats_.status != NativeScenarioBootstrapStatus::Failed;
    }
    // The first call fixes the origin of the ready timeout, so the budget runs from when the
    // bootstrap began watching, not from guest frame 0.
    if (!stats_.started) {
        stats_.started = true;
        stats_.first_observed_guest_frame = frame;
    }
    // This runs before the PlayState test so that frames spent without a PlayState also use up the
    // budget. The limit itself is still allowed: with a first frame of 100 and a timeout of 600,
    // frame 700 goes on and frame 701 fails. Once the entrance is reached the timeout no longer
    // applies.
    if (!stats_.entrance_reached && frame - stats_.first_observed_guest_frame > recipe_.ready_timeout_guest_frames) {
        return Fail("native scenario did not become ready within its frame budget", error);
    }
    // With no PlayState there is no base for the two offset reads, so the step ends before
    // ReadState and counts as a wait, not a failure.
    if (play_state == 0) {
        ++stats_.play_state_wait_frames;
        stats_.status = NativeScenarioBootstrapStatus::WaitingForPlayState;
        return true;
    }
    stats_.play_state_address = play_state;
    std::uint32_t entrance = 0;
    std::uint16_t pending = 0;
    std::uint16_t scene = 0;
    if (!ReadState(process, play_state, &entrance, &pending, &scene, error)) {
        return false;
    }
    stats_.current_entrance = entrance;
    stats_.pending_entrance = pending;
    stats_.observed_scene_id = scene;
    // An entry is added when one of the three values differs from the last entry, so a long
    // unchanged wait costs one entry. The empty test must come first because back() on an empty
    // vector is undefined.
    if (stats_.state_trace.empty() || stats_.state_trace.back().current_entrance != entrance ||
        stats_.state_trace.back().pending_entrance != pending || stats_.state_trace.back().scene_id != scene) {
        stats_.state_trace.push_back({frame, entrance, pending, scene});
    }

    // First half of the arrival evidence: the requested entrance must be seen once a request has
    // been accepted. The flag is never cleared, so it still holds if the game later replaces the
    // entrance with another value.
    if (!stats_.requested_entrance_observed_after_request && stats_.transition_request_accepted &&
        frame >= stats_.request_guest_frame && entrance == recipe_.entrance_index) {
        stats_.requested_entrance_observed_after_request = true;
        stats_.requested_entrance_first_observed_guest_frame = frame;
    }
    // Second half: the target scene counts only after the requested entrance was seen. Both flags
    // can be set in the same call, since this test follows the one above and accepts an equal
    // frame.
    if (stats_.requested_entrance_observed_after_request && !stats_.target_scene_observed_after_entrance &&
        frame >= stats_.requested_entrance_first_observed_guest_frame && scene == recipe_.scene_id) {
        stats_.target_scene_observed_after_entrance = true;
        stats_.target_scene_after_entrance_guest_frame = frame;
    }

    // After arrival the request logic below must not run again, or it could ask for a second
    // transition during the capture.
    if (stats_.entrance_reached) {
        return AdvanceAfterTarget(frame, entrance, pending, scene, error);
    }

    // Arrival is proved either by an exact match now or by the recorded sequence. Say the recipe
    // wants entrance 205 in scene 81: seeing 205 and then 206 with scene 81 gives exact false and
    // observed true, so the scenario still arrives, with 206 as the resolved entrance.
    const bool exact = entrance == recipe_.entrance_index && scene == recipe_.scene_id;
    const bool observed = stats_.transition_request_accepted && stats_.requested_entrance_observed_after_request &&
                          stats_.target_scene_observed_after_entrance && scene == recipe_.scene_id;
    // Matching values are not enough while a transition is still pending, because the game would
    // then be about to leave the state just matched.
    if ((exact || observed) && SlotIsFree(pending)) {
        // Request raises this counter before it calls the guest, so even a rejected call means the
        // scenario did not start at its target.
        stats_.already_at_target = stats_.transition_helper_calls == 0;
        stats_.resolved_entrance = entrance;
        stats_.target_identity_validated = true;
        stats_.entrance_normalized_by_native_loader = !exact;
        stats_.identity_validation =
            exact ? "exact_entrance_and_scene" : "requested_entrance_observed_before_target_scene";
        // This frame is the zero point for the settle and capture counts in AdvanceAfterTarget, so
        // it must be set together with entrance_reached.
        stats_.ready_guest_frame = frame;
        stats_.status = NativeScenarioBootstrapStatus::Settling;
        stats_.entrance_reached = true;
        std::fprintf(stdout,
                     "wexor_native_game: scenario %s reached native entrance %u as resolved entrance %" PRIu32
                     " at guest frame %" PRIu64 "\n",
                     recipe_.id.c_str(), static_cast<unsigned>(recipe_.entrance_index), entrance, frame);
        std::fflush(stdout);
        return true;
    }
    // While a request is outstanding, further steps just observe. Without this return, a free slot
    // seen before arrival would lead to another request.
    if (stats_.status == NativeScenarioBootstrapStatus::Requested) {
        return true;
    }
    // Calling the helper while another transition is pending would compete with the game's own
    // scene change, so the step waits and tries again on a later frame.
    if (!SlotIsFree(pending)) {
        ++stats_.transition_slot_wait_frames;
        stats_.status = NativeScenarioBootstrapStatus::WaitingForTransitionSlot;
        return true;
    }
    return Request(process, play_state, frame, error);
}

bool NativeScenarioBootstrap::Request(NativeA32Process& process, std::uint32_t play_state, std::uint64_t frame,
                                      std::string* error) {
    // Counted before the call, so the total includes rejected and failed calls.
    ++stats_.transition_helper_calls;
    // The guest routine takes its arguments as 32-bit words in this order; the 16-bit entrance and
    // 8-bit trigger are widened without sign extension.
    const std::array<std::uint32_t, 3> request_arguments{play_state, recipe_.entrance_index,
                                                         contract_.transition_trigger};
    std::uint32_t result = 0;
    std::string call_error;
    // Two outcomes are kept apart: a call that cannot be carried out fails the scenario, while a
    // call that runs and returns 0 is a refusal handled below.
    if (!process.InvokeFunctionWithResult(contract_.request_transition_function, request_arguments,
                                          contract_.direct_call_return_address, &result, &call_error,
                                          kGuestCallBlockBudget, kGuestCallHostTransitionLimit)) {
        return Fail("native transition helper failed: " + call_error, error);
    }
    // A refusal is not final. The status returns to waiting, so a later Advance can ask again as
    // long as the ready timeout has not passed.
    if (result == 0) {
        ++stats_.transition_helper_rejections;
        stats_.status = NativeScenarioBootstrapStatus::WaitingForTransitionSlot;
        return true;
    }
    // Set before the effect is prepared, so the status document still shows an accepted request if
    // the preparation then fails.
    stats_.transition_request_accepted = true;
    ++stats_.transition_effect_preparation_calls;
    const std::array<std::uint32_t, 1> prepare_arguments{play_state};
    if (!process.InvokeFunction(contract_.prepare_transition_effect_function, prepare_arguments,
                                contract_.direct_call_return_address, &call_error, kGuestCallBlockBudget,
                                kGuestCallHostTransitionLimit)) {
        return Fail("native transition-effect preparation failed: " + call_error, error);
    }
    // The effect is read after the preparation routine has run, as an earlier read could give a
    // stale value. Here it serves the log line and the status document and steers no decision.
    if (!process.Memory().Read8(play_state + contract_.transition_effect_offset, &stats_.transition_effect)) {
        return Fail("cannot read the prepared native transition effect", error);
    }
    stats_.request_guest_frame = frame;
    stats_.status = NativeScenarioBootstrapStatus::Requested;
    std::fprintf(stdout,
                 "wexor_native_game: scenario %s requested native entrance %u from PlayState 0x%" PRIx32 " effect %u\n",
                 recipe_.id.c_str(), static_cast<unsigned>(recipe_.entrance_index), play_state,
                 static_cast<unsigned>(stats_.transition_effect));
    std::fflush(stdout);
    return true;
}

// Handles each step after arrival. With arrival at frame 1000, settle 30 and capture 60, frame
// 1029 is still settling, frame 1030 starts capturing with 0 capture frames observed, and frame
// 1090 completes.
bool NativeScenarioBootstrap::AdvanceAfterTarget(std::uint64_t frame, std::uint32_t entrance, std::uint16_t pending,
                                                 std::uint16_t scene, std::string* error) {
    const std::uint64_t d = frame - stats_.ready_guest_frame;
    const std::uint64_t settle = recipe_.settle_frames;
    const std::uint64_t capture = recipe_.capture_frames;
    // The minimum is taken in 64 bits before narrowing. Since the recipe's budgets are 32-bit
    // values, the result fits however long the scenario has run.
    stats_.settle_frames_observed = static_cast<std::uint32_t>(std::min(d, settle));
    // The subtraction is unsigned, so the settling case needs its own branch: 10 - 30 would wrap
    // to a huge number and look like a finished capture.
    const std::uint64_t over = d < settle ? 0 : d - settle;
    stats_.capture_frames_observed = static_cast<std::uint32_t>(std::min(over, capture));
    // The comparison uses the resolved entrance, not the recipe's, because the loader may have
    // replaced the requested one. The frame counts above are already stored, so they survive this
    // failure.
    if (scene != recipe_.scene_id || entrance != stats_.resolved_entrance) {
        return Fail("native scenario changed while collecting coverage", error);
    }
    if (SlotIsFree(pending)) {
        if (d < settle) {
            stats_.status = NativeScenarioBootstrapStatus::Settling;
        } else if (over < capture) {
            stats_.status = NativeScenarioBootstrapStatus::Capturing;
        } else {
            stats_.complete_guest_frame = frame;
            stats_.completion_reason = "full_capture_budget";
            stats_.status = NativeScenarioBootstrapStatus::Complete;
            std::fprintf(stdout,
                         "wexor_native_game: scenario %s completed structural capture at guest frame %" PRIu64 "\n",
                         recipe_.id.c_str(), frame);
            std::fflush(stdout);
        }
        return true;
    }
    // The game itself is leaving the scene.
    if (d < settle) {
        // A scene left this early never became stable enough to count, so it is a failure whatever
        // entrance is pending.
        return Fail("native scenario departed before its settle budget", error);
    }
    // Leaving after the settle budget counts as success even with a short capture. In the example
    // above, a departure at frame 1045 completes with 15 of 60 capture frames observed and logs 45
    // target frames.
    stats_.native_departure_entrance = pending;
    stats_.complete_guest_frame = frame;
    stats_.completion_reason = "native_transition_after_settle";
    stats_.status = NativeScenarioBootstrapStatus::Complete;
    std::fprintf(stdout,
                 "wexor_native_game: scenario %s completed when native gameplay requested entrance %u after %" PRIu64
                 " target frames\n",
                 recipe_.id.c_str(), static_cast<unsigned>(pending), d);
    std::fflush(stdout);
    return true;
}

// Builds a snapshot from the recipe and statistics without changing either, so it can be called in
// any state, including before the first Advance.
nlohmann::json NativeScenarioBootstrap::ToJson() const {
    const NativeScenarioBootstrapStats& s = stats_;
    const NativeScenarioRecipe& r = recipe_;
    // Created explicitly as an array so that an empty trace is written as [] and not as null.
    nlohmann::json trace = nlohmann::json::array();
    for (const NativeScenarioStateObservation& entry : s.state_trace) {
        // Each inner pair starts with a string, which makes the JSON library build an object with
        // four members for each observation.
        trace.push_back({{"guest_frame", entry.guest_frame},
                         {"current_entrance", entry.current_entrance},
                         {"pending_entrance", entry.pending_entrance},
                         {"scene_id", entry.scene_id}});
    }
    return nlohmann::json{
        {"catalog_format", kNativeScenarioCatalogFormat},
        {"id", r.id},
        {"entrance_index", r.entrance_index},
        {"scene_id", r.scene_id},
        {"local_entrance_index", r.local_entrance_index},
        {"field", r.field},
        {"scene_path", r.scene_path},
        {"semantic_scene", r.semantic_scene},
        {"validation_status", r.validation_status},
        {"status", NativeScenarioBootstrapStatusName(s.status)},
        {"ready", Ready()},
        {"complete", Complete()},
        {"first_observed_guest_frame", s.first_observed_guest_frame},
        {"request_guest_frame", s.request_guest_frame},
        {"ready_guest_frame", s.ready_guest_frame},
        {"complete_guest_frame", s.complete_guest_frame},
        {"play_state_address", s.play_state_address},
        {"current_entrance", s.current_entrance},
        {"pending_entrance", s.pending_entrance},
        {"observed_scene_id", s.observed_scene_id},
        {"transition_effect", s.transition_effect},
        {"settle_frames_required", r.settle_frames},
        {"capture_frames_required", r.capture_frames},
        {"settle_frames_observed", s.settle_frames_observed},
        {"capture_frames_observed", s.capture_frames_observed},
        {"play_state_wait_frames", s.play_state_wait_frames},
        {"transition_slot_wait_frames", s.transition_slot_wait_frames},
        {"transition_helper_calls", s.transition_helper_calls},
        {"transition_effect_preparation_calls", s.transition_effect_preparation_calls},
        {"transition_helper_rejections", s.transition_helper_rejections},
        {"transition_request_accepted", s.transition_request_accepted},
        {"requested_entrance_observed_after_request", s.requested_entrance_observed_after_request},
        {"requested_entrance_first_observed_guest_frame", s.requested_entrance_first_observed_guest_frame},
        {"target_scene_observed_after_entrance", s.target_scene_observed_after_entrance},
        {"target_scene_after_entrance_guest_frame", s.target_scene_after_entrance_guest_frame},
        {"resolved_entrance", s.resolved_entrance},
        {"target_identity_validated", s.target_identity_validated},
        {"entrance_normalized_by_native_loader", s.entrance_normalized_by_native_loader},
        {"identity_validation", s.identity_validation},
        {"completion_reason", s.completion_reason},
        {"native_departure_entrance", s.native_departure_entrance},
        {"already_at_target", s.already_at_target},
        {"error", s.error},
        {"state_trace", std::move(trace)},
        {"coverage",
         {{"setups", r.setup_count},
          {"gameplay_setups", r.gameplay_setup_count},
          {"cutscene_setups", r.cutscene_setup_count},
          {"spawns", r.spawn_count},
          {"transition_actors", r.transition_actor_count},
          {"light_settings", r.light_setting_count},
          {"cutscene_references", r.cutscene_reference_count},
          {"actor_placements", r.actor_placement_count},
          {"decoded_light_records", r.decoded_light_record_count},
          {"cutscene_sources", r.cutscene_source_count},
          {"unresolved_commands", r.unresolved_command_count}}},
    };
}

}  // namespace WexorNativeGame
