/*
 * Turns the session's end-of-run state into JSON by copying counters out of the structures that
 * the inputs point to. Nearly every source pointer may be null, in which case a
 * default-constructed value or a literal stands in, so the keys of a section do not depend on what
 * the run had. Two constant tables pair document keys with counter fields, and ordered_json keeps
 * insertion order, so the order of the assignments is the order in the document. The inputs are
 * const, but what they point to is not: building the audio section empties the output's event
 * lists, while the other builders only read.
 */
#include "tools/summary/NativeRunStateSections.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/session/NativeAudioOutputDiagnostics.h"
#include "app/window/NativeGuestRefreshStats.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "game/timing/NativeA32SceneViewProbe.h"
#include "game/timing/NativeTemporalEventLedger.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "tools/diagnostics/NativeRefreshDiagnostics.h"
#include "tools/summary/NativeA32WindowRuntimeSummary.h"
#include "vuri/audio/AudioPlayer.h"

namespace WexorA32Window {

namespace {

using Json = nlohmann::ordered_json;

// The session keeps the DSP mix counters under its own names; the document's keys for them.
struct MixCounter {
    // Key and field often differ: "frames_suppressed" reads dsp_frames_mixed_output_disabled, and
    // "stereo_samples_mixed" reads stereo_frames. Renaming a field therefore leaves the document
    // unchanged.
    const char* key;
    std::uint64_t NativeGuestAudioStats::*member;
};

// The size has to match the number of entries. One entry too many does not compile, but one too
// few leaves a zeroed entry whose null key would reach std::string_view in MixCounterValue.
constexpr std::array<MixCounter, 5> kMixCounters = {{
    {"frames_mixed", &NativeGuestAudioStats::dsp_frames_mixed},
    {"frames_suppressed", &NativeGuestAudioStats::dsp_frames_mixed_output_disabled},
    {"stereo_samples_mixed", &NativeGuestAudioStats::stereo_frames},
    {"nonzero_channel_samples", &NativeGuestAudioStats::nonzero_samples},
    {"pcm_fnv1a64", &NativeGuestAudioStats::sample_hash},
}};

// Walks the table and compares text, so the key passed in must be spelled exactly as in
// kMixCounters; BuildDspAudioSection passes its keys as literals.
std::uint64_t MixCounterValue(const NativeGuestAudioStats& stats, const char* key) {
    for (const MixCounter& counter : kMixCounters) {
        if (std::string_view(counter.key) == key) {
            return stats.*counter.member;
        }
    }
    // An unknown key ends here as a plain 0, which a reader cannot tell from a counter that never
    // moved.
    return 0;
}

// The drain's counters under the document's PICA submission keys, in the document's order.
struct DrainCounter {
    const char* key;
    std::uint64_t NativePicaDrainStats::*member;
};

// PutPicaSubmissionMembers writes these in table order, so moving an entry moves its member in the
// document. As with the mix table, the size must equal the number of entries, or a trailing entry
// has a null key and a null member pointer.
constexpr std::array<DrainCounter, 8> kDrainCounters = {{
    {"draws_submitted", &NativePicaDrainStats::draws_drained},
    {"refreshes_with_native_draws", &NativePicaDrainStats::refreshes_with_draws},
    {"display_transfers_submitted", &NativePicaDrainStats::display_transfers_executed},
    {"pica_completions_recorded", &NativePicaDrainStats::completions_signalled},
    {"p3d_completions_delivered", &NativePicaDrainStats::command_list_completions},
    {"ppf_completions_delivered", &NativePicaDrainStats::display_transfer_completions},
    {"pica_drain_passes", &NativePicaDrainStats::passes_with_work},
    {"maximum_pica_drain_passes_per_refresh", &NativePicaDrainStats::largest_passes_per_refresh},
}};

// Takes any range of floats and keeps its order and length. Widening is exact, so a float such as
// 0.1f shows up as 0.10000000149011612 and not as 0.1.
Json Floats(const auto& values) {
    Json array = Json::array();
    for (const float value : values) {
        array.push_back(static_cast<double>(value));
    }
    return array;
}

}  // namespace

Json BuildTemporalEventLedgerSection(const NativeA32WindowSummaryInputs& inputs) {
    // Stats() is taken once into a local copy, so all the counters below come from the same
    // reading.
    const WexorNativeGame::NativeTemporalEventLedgerStats stats =
        inputs.temporal_event_ledger != nullptr ? inputs.temporal_event_ledger->Stats()
                                                : WexorNativeGame::NativeTemporalEventLedgerStats{};
    Json section = Json::object();
    // This reports the launch option, not whether a ledger exists: with extendedDiagnostics set
    // and no ledger it is true beside default counters, and without a launch it is false even if a
    // ledger holds events.
    section["enabled"] = inputs.launch != nullptr && inputs.launch->extendedDiagnostics;
    section["source"] = "a32_player_semantic_transition_probe";
    section["player_observations"] = stats.player_observations;
    section["player_identity_changes"] = stats.player_identity_changes;
    section["events_observed"] = stats.events_observed;
    section["events_recorded"] = stats.events_recorded;
    section["events_dropped"] = stats.events_dropped;
    section["baseline_fingerprint"] = stats.baseline_fingerprint;
    section["event_fingerprint"] = stats.event_fingerprint;
    // ordered_json stores an object's members in a vector, so adding another key to the section
    // could move them and leave this reference dangling. No key is added to the section while the
    // reference is in use.
    Json& events = section["events"] = Json::array();
    if (inputs.temporal_event_ledger != nullptr) {
        for (const WexorNativeGame::NativeTemporalEvent& event : inputs.temporal_event_ledger->Events()) {
            Json entry = Json::object();
            entry["sequence"] = event.sequence;
            entry["simulation_tick"] = event.simulation_tick;
            entry["logical_frame"] = event.logical_frame;
            entry["logical_frame_index"] = event.logical_frame_index;
            entry["kind"] = std::string(WexorNativeGame::NativeTemporalEventKindName(event.kind));
            entry["subject_address"] = event.subject_address;
            entry["previous_value"] = event.previous_value;
            entry["current_value"] = event.current_value;
            events.push_back(std::move(entry));
        }
    }
    return section;
}

Json BuildSceneViewSection(const NativeA32WindowSummaryInputs& inputs,
                           const std::optional<WexorNativeGame::NativeA32SceneViewSnapshot>& view) {
    const WexorNativeGame::NativeA32SceneViewProbe* probe = inputs.scene_view_probe;
    Json section = Json::object();
    section["source"] = "code_bin_mtx4x4_frustum_and_playstate_view";
    // Each probe member has its own null check, so a session without a probe still writes every
    // key, with zeros and an empty error text.
    section["perspective_observations"] = probe != nullptr ? probe->Stats().perspective_observations : 0;
    section["invalid_perspective_observations"] =
        probe != nullptr ? probe->Stats().invalid_perspective_observations : 0;
    section["snapshots_captured"] = probe != nullptr ? probe->Stats().snapshots_captured : 0;
    section["read_failures"] = probe != nullptr ? probe->Stats().read_failures : 0;
    // The count comes from the session and not from the probe, so it can differ from
    // snapshots_captured and can be non-zero without a probe.
    section["published"] = inputs.scene_views_published != nullptr ? *inputs.scene_views_published : 0;
    section["last_error"] = probe != nullptr ? NativeA32WindowSummaryText(probe->LastError()) : std::string();
    // The early return still sets "state", so a reader finds the key in both cases and tests it
    // for null.
    if (!view) {
        section["state"] = nullptr;
        return section;
    }
    Json state = Json::object();
    state["serial"] = view->serial;
    state["play_state_address"] = view->play_state_address;
    state["guest_function"] = view->guest_function;
    state["guest_return_address"] = view->guest_return_address;
    state["frustum"] = Floats(view->frustum);
    state["eye"] = Floats(view->eye);
    state["at"] = Floats(view->at);
    state["camera_available"] = view->camera_available;
    section["state"] = std::move(state);
    return section;
}

Json BuildDspAudioSection(const NativeA32WindowSummaryInputs& inputs) {
    // Without a launch audio counts as enabled, because only an explicit disableAudio turns it
    // off. The ledger section treats a missing launch the other way round.
    const bool enabled = inputs.launch == nullptr || !inputs.launch->disableAudio;
    const NativeGuestAudioStats mix = inputs.dsp_mix_stats != nullptr ? *inputs.dsp_mix_stats : NativeGuestAudioStats{};
    Vuri::AudioPlayer* player = inputs.audio_player;
    Json section = Json::object();
    section["enabled"] = enabled;
    section["host_output_enabled"] = enabled;
    // A constant that does not follow disableAudio: with audio disabled, the two members above are
    // false and this one stays true.
    section["guest_dsp_processing_enabled"] = true;
    section["frames_mixed"] = MixCounterValue(mix, "frames_mixed");
    // Deliberately the same counter as "frames_mixed", so the two members are always equal.
    section["frames_processed"] = MixCounterValue(mix, "frames_mixed");
    section["frames_suppressed"] = MixCounterValue(mix, "frames_suppressed");
    section["stereo_samples_mixed"] = MixCounterValue(mix, "stereo_samples_mixed");
    section["nonzero_channel_samples"] = MixCounterValue(mix, "nonzero_channel_samples");
    // The largest absolute 16-bit sample fits a signed 32-bit number, which is how it is written.
    section["peak_magnitude"] = static_cast<std::int32_t>(mix.peak_sample);
    section["pcm_fnv1a64"] = MixCounterValue(mix, "pcm_fnv1a64");
    // Without a recorder, a fresh diagnostics object supplies the member, so its shape is the same
    // as that of a run that had one.
    section["pcm_continuity"] = inputs.pcm_continuity != nullptr
                                    ? Json(inputs.pcm_continuity->ToJson())
                                    : Json(WexorNativeGame::NativePcmContinuityDiagnostics{}.ToJson());
    Json dump = Json::object();
    // An empty path means that no dump was asked for, and "enabled" is derived from just that.
    // "channel_samples" is independent of it: a buffer of 960 entries is reported as 960 even when
    // the path is empty.
    const std::filesystem::path dumpPath =
        inputs.launch != nullptr ? inputs.launch->audioPcmDumpPath : std::filesystem::path();
    dump["enabled"] = !dumpPath.empty();
    dump["path"] = NativeA32WindowSummaryText(dumpPath.string());
    dump["channel_samples"] = inputs.pcm_samples != nullptr ? inputs.pcm_samples->size() : 0;
    section["pcm_dump"] = std::move(dump);
    section["output_initialized"] = player != nullptr && player->IsInitialized();
    section["output_sample_rate"] = player != nullptr ? player->GetSampleRate() : 0;
    section["output_frame_samples"] = player != nullptr ? player->GetSampleLength() : 0;
    section["output_underruns"] = player != nullptr ? player->OutputUnderruns() : std::uint64_t{0};

    // The pointer is kept beside the reference q because the event lists are taken from the live
    // object, while the plain numbers can come from the local default. That default must outlive
    // q, so it is a named variable.
    NativeAudioOutputDiagnostics* queue = inputs.audio_stream_stats;
    NativeAudioOutputDiagnostics none;
    const NativeAudioOutputDiagnostics& q = queue != nullptr ? *queue : none;
    Json output = Json::object();
    output["observed"] = q.observed;
    output["primed"] = q.primed;
    output["submit_calls"] = q.submit_calls;
    output["requested_frames"] = q.requested_frames;
    output["maximum_submit_gap_seconds"] = q.maximum_submit_gap_seconds;
    // The list pointer is dereferenced without a check, so whoever supplies audio_stream_stats
    // must have set both submit_gap_events and starvation_events.
    output["submit_gap_events"] =
        queue != nullptr ? TakeNativeA32WindowSummaryList(*queue->submit_gap_events) : Json::array();
    output["short_growth_submissions"] = q.short_growth_submissions;
    output["estimated_shortfall_frames"] = q.estimated_shortfall_frames;
    output["starvation_observations"] = q.starvation_observations;
    output["starvation_events"] =
        queue != nullptr ? TakeNativeA32WindowSummaryList(*queue->starvation_events) : Json::array();
    output["minimum_buffered_before"] = q.minimum_buffered_before;
    output["maximum_buffered_before"] = q.maximum_buffered_before;
    output["minimum_buffered_after"] = q.minimum_buffered_after;
    output["maximum_buffered_after"] = q.maximum_buffered_after;
    // The one member of this object that comes from the player and not from the queue diagnostics,
    // so it can be non-zero while "observed" is false.
    output["desired_buffered"] = player != nullptr ? player->GetDesiredBuffered() : 0;
    section["output_queue"] = std::move(output);
    return section;
}

// Writes straight into the caller's object instead of returning one, since these members sit at
// the top level. A key that the root already has is overwritten in place and keeps its earlier
// position.
void PutPicaSubmissionMembers(Json& root, const NativeA32WindowSummaryInputs& inputs) {
    const NativePicaDrainStats drain =
        inputs.frame_composition_stats != nullptr ? *inputs.frame_composition_stats : NativePicaDrainStats{};
    // The first eight members come from the drain's counters; the other five follow, and their
    // order is fixed by the statements below.
    for (const DrainCounter& counter : kDrainCounters) {
        root[counter.key] = drain.*counter.member;
    }
    // Completions go to the guest as they are drained; none wait on the GPU.
    root["gpu_completions_queued"] = std::int64_t{0};
    root["pending_gpu_completions"] = std::int64_t{0};
    const WexorNativeGame::WexorNativePicaSubmissionQueue* queue = inputs.submission_queue;
    // These three are sizes at the moment of the call, not totals over the run: draws still in the
    // queue count here, while "draws_submitted" counts those that were drained.
    root["pending_draws"] = queue != nullptr ? queue->PendingDraws().size() : 0;
    root["pending_completion_markers"] = queue != nullptr ? queue->PendingCompletions().size() : 0;
    root["pending_display_transfers"] = queue != nullptr ? queue->PendingDisplayTransfers().size() : 0;
}

Json BuildGraphicsSettingsSection(const WexorNativeGameLaunch* launch, const Frelk::Wexor::GraphicsSettings& settings) {
    // One cast serves the enumerations and the radius alike. It goes to unsigned, so a negative
    // value would wrap: -1 would be written as 4294967295.
    const auto number = [](auto value) { return static_cast<unsigned>(value); };
    Json section = Json::object();
    section["configuration_path"] = launch != nullptr ? NativeA32WindowSummaryText(launch->configPath) : std::string();
    section["preset"] = number(settings.Preset);
    section["frame_rate_mode"] = number(settings.FrameRate.Mode);
    // Widened without rounding, unlike the HUD scale of the TopScreen section: 1.1f is written as
    // 1.100000023841858.
    section["fov_multiplier"] = static_cast<double>(settings.Camera.FovMultiplier);
    section["toon_mode"] = number(settings.Effects.Toon.Mode);
    const Frelk::Wexor::DirectionalShadowSettings& shadows = settings.Effects.DirectionalShadows;
    Json directional = Json::object();
    // Derived from the mode: true for VirtualShadowMaps alone. A mode added later reads as
    // disabled here until this comparison is extended, though "mode" would already show its
    // number.
    directional["enabled"] = shadows.Mode == Frelk::Wexor::DirectionalShadowMode::VirtualShadowMaps;
    directional["mode"] = number(shadows.Mode);
    directional["resolution"] = shadows.Resolution;
    directional["maximum_distance"] = static_cast<double>(shadows.MaximumDistance);
    directional["depth_bias_constant"] = static_cast<double>(shadows.DepthBiasConstant);
    directional["depth_bias_slope"] = static_cast<double>(shadows.DepthBiasSlope);
    directional["strength"] = static_cast<double>(shadows.Strength);
    directional["pcf_radius"] = number(shadows.PcfRadius);
    section["directional_shadows"] = std::move(directional);
    return section;
}

}  // namespace WexorA32Window
