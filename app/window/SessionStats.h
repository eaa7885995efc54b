#pragma once

// The counters of one window session that several of its components charge and the exit outputs report:
// the host frame statistics, the savestate counts and the visual presentation counts.

#include <cstdint>
#include <string>

#include "app/presentation/NativeVisualTransitionRecords.h"
#include "app/session/NativeHostFrameSeconds.h"

namespace WexorA32Window {

// What the savestates of a run count. The run summary reports each field under its own key, the
// first six and the sections a loaded state lacked under their older names.
struct NativeSavestateStats {
    std::uint64_t saves = 0;           // "save_count"
    std::uint64_t failed_saves = 0;    // "save_failure_count"
    std::uint64_t deferred_saves = 0;  // "save_deferral_count"
    std::uint64_t loads = 0;           // "load_count"
    // Sections a loaded state did not carry (the component was reset instead): "legacy_..._restores".
    std::uint64_t missing_gameplay_clocks = 0;          // gameplay_clock
    std::uint64_t missing_presentation_schedulers = 0;  // presentation_scheduler
    std::uint64_t missing_temporal_states = 0;          // frame_rate_policy
    std::uint64_t missing_topscreen_sections = 0;       // topscreen_temporal
    std::uint64_t missing_texture_caches = 0;           // pica_texture_cache
    std::uint64_t missing_color_targets = 0;            // pica_color_target
    std::uint64_t missing_presentation_states = 0;      // pica_presentation
    std::uint64_t missing_visual_replays = 0;           // pica_visual_replay
    // What saved states carried of the renderer and what loads gave back to it.
    std::uint64_t captured_texture_entries = 0;
    std::uint64_t captured_texture_bytes = 0;
    std::uint64_t saved_color_targets = 0;
    std::uint64_t saved_color_bytes = 0;
    std::uint64_t captured_display_images = 0;
    std::uint64_t captured_display_image_bytes = 0;
    std::uint64_t captured_visual_replay_bytes = 0;
    std::uint64_t restored_color_targets = 0;
    std::uint64_t restored_color_bytes = 0;
    std::uint64_t restored_texture_entries = 0;
    std::uint64_t restored_texture_bytes = 0;
    std::uint64_t restored_display_images = 0;
    std::uint64_t restored_display_image_bytes = 0;
    std::uint64_t restored_visual_replay_bytes = 0;
    std::uint64_t last_saved_file_bytes = 0;
    std::uint64_t saved_bytes = 0;   // "save_bytes"
    std::uint64_t loaded_bytes = 0;  // "load_bytes"
    double save_seconds = 0.0;
    double load_seconds = 0.0;
    // The phases of the saves (capture, encode, write) and of the loads (read, decode, restore).
    double capture_seconds = 0.0;
    double encode_seconds = 0.0;
    double write_seconds = 0.0;
    double read_seconds = 0.0;
    double decode_seconds = 0.0;
    double restore_seconds = 0.0;
    std::uint64_t last_semantic_fingerprint = 0;  // the state hash of the last state saved
};

// The run counters of the host frame statistics that the renderer callbacks and the exit outputs touch.
struct NativeHostFrameStats {
    NativeHostFrameSeconds seconds;
    std::uint64_t display_transfer_interrupts = 0;  // raised by the renderer
    std::uint64_t pica_interrupts = 0;              // raised in total
    bool raw_copy_host_access_used = false;
    std::uint32_t guest_refreshes_run = 0;  // over the whole run
    std::uint64_t host_frame_index = 0;     // the presentation frame number: "presentation_frames" in the summary
    std::uint32_t host_frames_completed = 0;
    std::string pending_screenshot_label;  // moved into the frame-end command each frame
};

// What the visual presentation counts, each reported by the run summary under its field name.
struct NativeVisualPresentationCounters {
    std::uint64_t new_top_transfers = 0;
    std::uint64_t complete_snapshots = 0;  // batches of visual frames finished
    std::uint64_t bottom_lookups = 0;
    std::uint64_t bottom_transfers_found = 0;
    std::uint64_t bottom_presentations = 0;
    std::uint64_t samples_presented = 0;
    std::uint64_t direct_current_frames_presented = 0;
    std::uint64_t reused_snapshot_presentations = 0;
    std::uint64_t discontinuities = 0;
    std::uint64_t namespace_resynchronizations = 0;
    std::uint64_t sample_draws = 0;
    std::uint64_t interpolated_draws = 0;
    std::uint64_t interpolated_per_instance_vertex_draws = 0;
    std::uint64_t interpolated_per_vertex_draws = 0;
    std::uint64_t published_scene_views = 0;
    WexorNativeGame::NativeVisualTransitionTotals transitions;
};

}  // namespace WexorA32Window
