/*
 * Builds one flat JSON object from three kinds of source: the launch options, the frames at which
 * the automated save really ran, and the savestate counters. Paths and frames are written by hand
 * through two small helpers that absorb null pointers, and the counters follow from three tables
 * of key and member pointer. Everything is read only, so building the section twice gives the same
 * result. The order of the statements and of the table entries is the order of the members in the
 * document.
 */
#include "tools/summary/NativeSavestatesSection.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/window/SessionStats.h"
#include "tools/summary/NativeA32WindowRuntimeSummary.h"

namespace WexorA32Window {

namespace {

using Json = nlohmann::ordered_json;

// Takes a pointer so that a caller without a source can pass null. A null pointer and an empty
// path give the same "", so a reader cannot tell them apart. The text goes through the summary's
// helper because nlohmann's dump() throws by default on strings that are not UTF-8.
Json PathText(const std::filesystem::path* path) {
    return path != nullptr ? NativeA32WindowSummaryText(path->string()) : std::string();
}

// There are two ways to have no frame, a null pointer or an empty optional, and both become null.
// Frame 0 is a real value and is written as 0. The first star reaches the optional, the second its
// number.
Json Frame(const std::optional<std::uint32_t>* frame) {
    return frame != nullptr && frame->has_value() ? Json(**frame) : Json(nullptr);
}

// The key is independent of the field's name: "legacy_gameplay_clock_restores" reads
// missing_gameplay_clocks. To add a counter, add one table entry; the loops in
// BuildSavestatesSection need no change.
struct CounterKey {
    const char* key;
    std::uint64_t NativeSavestateStats::*member;
};

// A separate type because a pointer to a double member cannot be stored as a pointer to a
// std::uint64_t member, so counts and times cannot share one table.
struct SecondsKey {
    const char* key;
    double NativeSavestateStats::*member;
};

// The array takes its size from its entries, so there is no count to keep in step when one is
// added or removed.
constexpr CounterKey kCounts[] = {
    {"save_count", &NativeSavestateStats::saves},
    {"save_failure_count", &NativeSavestateStats::failed_saves},
    {"save_deferral_count", &NativeSavestateStats::deferred_saves},
    {"load_count", &NativeSavestateStats::loads},
    {"save_bytes", &NativeSavestateStats::saved_bytes},
    {"load_bytes", &NativeSavestateStats::loaded_bytes},
};

constexpr SecondsKey kSeconds[] = {
    {"save_seconds", &NativeSavestateStats::save_seconds},
    {"load_seconds", &NativeSavestateStats::load_seconds},
    {"capture_seconds", &NativeSavestateStats::capture_seconds},
    {"encode_seconds", &NativeSavestateStats::encode_seconds},
    {"write_seconds", &NativeSavestateStats::write_seconds},
    {"read_seconds", &NativeSavestateStats::read_seconds},
    {"decode_seconds", &NativeSavestateStats::decode_seconds},
    {"restore_seconds", &NativeSavestateStats::restore_seconds},
};

// After the fingerprint.
constexpr CounterKey kRendererCounts[] = {
    {"legacy_gameplay_clock_restores", &NativeSavestateStats::missing_gameplay_clocks},
    {"legacy_presentation_scheduler_restores", &NativeSavestateStats::missing_presentation_schedulers},
    {"legacy_frame_rate_policy_restores", &NativeSavestateStats::missing_temporal_states},
    {"legacy_topscreen_temporal_restores", &NativeSavestateStats::missing_topscreen_sections},
    {"legacy_pica_visual_replay_restores", &NativeSavestateStats::missing_visual_replays},
    {"legacy_pica_texture_cache_restores", &NativeSavestateStats::missing_texture_caches},
    {"legacy_pica_color_target_restores", &NativeSavestateStats::missing_color_targets},
    {"legacy_pica_presentation_restores", &NativeSavestateStats::missing_presentation_states},
    {"pica_textures_captured", &NativeSavestateStats::captured_texture_entries},
    {"pica_texture_bytes_captured", &NativeSavestateStats::captured_texture_bytes},
    {"pica_textures_restored", &NativeSavestateStats::restored_texture_entries},
    {"pica_texture_bytes_restored", &NativeSavestateStats::restored_texture_bytes},
    {"pica_visual_replay_bytes_captured", &NativeSavestateStats::captured_visual_replay_bytes},
    {"pica_visual_replay_bytes_restored", &NativeSavestateStats::restored_visual_replay_bytes},
    {"pica_color_targets_captured", &NativeSavestateStats::saved_color_targets},
    {"pica_color_target_bytes_captured", &NativeSavestateStats::saved_color_bytes},
    {"pica_color_targets_restored", &NativeSavestateStats::restored_color_targets},
    {"pica_color_target_bytes_restored", &NativeSavestateStats::restored_color_bytes},
    {"pica_display_images_captured", &NativeSavestateStats::captured_display_images},
    {"pica_display_image_bytes_captured", &NativeSavestateStats::captured_display_image_bytes},
    {"pica_display_images_restored", &NativeSavestateStats::restored_display_images},
    {"pica_display_image_bytes_restored", &NativeSavestateStats::restored_display_image_bytes},
};

}  // namespace

// Null is accepted for the launch, the statistics and the path and frame pointers, each handled on
// its own, so one missing source does not blank the members of another.
nlohmann::ordered_json BuildSavestatesSection(const NativeA32WindowSummaryInputs& inputs) {
    const WexorNativeGameLaunch* launch = inputs.launch;
    // A session without savestate counts (a conversion run) saved and loaded nothing.
    const NativeSavestateStats stats =
        inputs.savestate_stats != nullptr ? *inputs.savestate_stats : NativeSavestateStats{};
    Json section = Json::object();
    section["quick_path"] = PathText(inputs.quick_state_path);
    // The address is formed only when there is a launch; PathText turns the null of the other
    // branch into "".
    section["initial_load_path"] = PathText(launch != nullptr ? &launch->loadStatePath : nullptr);
    section["automated_save_path"] = PathText(launch != nullptr ? &launch->saveStatePath : nullptr);
    // The flag decides, not the number: a save requested at frame 0 is written as 0, and null
    // means that none was requested. This is the requested frame; the next two members hold the
    // frames where it took place.
    section["automated_save_frame"] =
        launch != nullptr && launch->hasSaveStateFrame ? Json(launch->saveStateFrame) : Json(nullptr);
    section["automated_save_actual_run_frame"] = Frame(inputs.automated_save_actual_run_frame);
    section["automated_save_actual_guest_frame"] = Frame(inputs.automated_save_actual_guest_frame);
    // The statistics were copied before, so all three loops and the fingerprint read the same
    // values.
    for (const CounterKey& count : kCounts) {
        section[count.key] = stats.*count.member;
    }
    for (const SecondsKey& seconds : kSeconds) {
        section[seconds.key] = stats.*seconds.member;
    }
    // Text, so that a reader whose numbers are doubles keeps all 64 bits.
    section["last_semantic_fingerprint"] = std::to_string(stats.last_semantic_fingerprint);
    // A table apart from kCounts because the fingerprint stands between the two groups; merging
    // them would move members in the document.
    for (const CounterKey& count : kRendererCounts) {
        section[count.key] = stats.*count.member;
    }
    return section;
}

}  // namespace WexorA32Window
