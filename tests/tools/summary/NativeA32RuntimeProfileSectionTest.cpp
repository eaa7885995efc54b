// The runtime profile section: its 163 members in the order the sources are read, at rest without
// profiling, each member read from its own field (distinct values, so a key bound to a neighbour's field
// shows), the SVC and IPC tables, the sampled estimates and the GSP remainder at their edges, the
// single-screen state with its signed values and the item-query trace, and the process and submission
// queue after a savestate load.

#include "tools/summary/NativeA32RuntimeProfileSection.h"

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/timing/NativeWidescreenProjectionState.h"
#include "tests/guest/process/support/ProcessFixture.h"
#include "tests/pica/submission/support/SubmissionDraws.h"
#include "tools/summary/NativeA32WindowRuntimeSummary.h"

namespace {

using WexorA32Window::BuildA32RuntimeProfileMembers;
using WexorA32Window::NativeA32RuntimeProfileSources;
using Json = nlohmann::ordered_json;

// The section's members in the order its sources are read.
const std::vector<std::string> kKeys = {"enabled",
                                        "sample_rate_denominator",
                                        "process_run_calls",
                                        "dispatch_calls",
                                        "dispatch_seconds",
                                        "svc_calls",
                                        "svc_seconds",
                                        "svc_event_count",
                                        "svc_by_immediate",
                                        "ipc_by_name",
                                        "romfs_stream_open_calls",
                                        "romfs_read_calls",
                                        "fs_unserved_requests",
                                        "romfs_read_bytes",
                                        "romfs_read_seconds",
                                        "fallback_calls",
                                        "fallback_seconds",
                                        "candidate_calls",
                                        "candidate_samples",
                                        "candidate_estimated_seconds",
                                        "typed_gameplay_samples",
                                        "typed_gameplay_estimated_seconds",
                                        "compiled_samples",
                                        "compiled_estimated_seconds",
                                        "true_aot_samples",
                                        "true_aot_estimated_seconds",
                                        "unhandled_samples",
                                        "unhandled_estimated_seconds",
                                        "gsp_trigger_command_queue_calls",
                                        "gsp_trigger_command_queue_seconds",
                                        "gsp_command_packets",
                                        "gsp_command_list_bytes",
                                        "gsp_command_list_read_seconds",
                                        "gsp_pica_frontend_submit_seconds",
                                        "gsp_trigger_post_seconds",
                                        "pica_submission_draw_calls",
                                        "pica_submission_total_seconds",
                                        "pica_submission_packet_copy_seconds",
                                        "pica_submission_decode_seconds",
                                        "pica_submission_vertex_capture_seconds",
                                        "pica_submission_texture_capture_seconds",
                                        "pica_submission_enqueue_seconds",
                                        "pica_submission_index_bytes",
                                        "pica_submission_vertex_bytes",
                                        "pica_submission_texture_bytes",
                                        "pica_submission_texture_snapshot_cache_hits",
                                        "pica_submission_texture_snapshot_cache_misses",
                                        "pica_submission_texture_snapshot_compared_bytes",
                                        "pica_submission_texture_snapshot_copied_bytes",
                                        "pica_submission_geometry_snapshot_cache_hits",
                                        "pica_submission_geometry_snapshot_cache_misses",
                                        "pica_submission_geometry_snapshot_version_hits",
                                        "pica_submission_geometry_snapshot_version_misses",
                                        "pica_submission_geometry_snapshot_compared_bytes",
                                        "pica_submission_geometry_snapshot_copied_bytes",
                                        "pica_backend_geometry_registry_hits",
                                        "pica_backend_stats_available",
                                        "pica_backend_geometry_cache_enabled",
                                        "pica_backend_geometry_registry_misses",
                                        "pica_backend_geometry_registry_updates",
                                        "pica_backend_geometry_registry_evictions",
                                        "pica_backend_geometry_registry_entries",
                                        "pica_backend_geometry_persistent_draws",
                                        "pica_backend_geometry_streaming_draws",
                                        "pica_backend_geometry_persistent_uploads",
                                        "pica_backend_geometry_persistent_upload_bytes",
                                        "pica_backend_geometry_streaming_uploads",
                                        "pica_backend_geometry_streaming_upload_bytes",
                                        "pica_backend_uniform_uploads",
                                        "pica_backend_uniform_upload_bytes",
                                        "topscreen_source_port_calls",
                                        "topscreen_title_logo_fade_hold_calls",
                                        "topscreen_lower_composition_skips",
                                        "topscreen_pause_target_observations",
                                        "topscreen_pause_target_commands",
                                        "topscreen_pause_target_rewrites",
                                        "topscreen_pause_last_page_opens",
                                        "topscreen_pause_start_close_calls",
                                        "topscreen_pause_system_open_calls",
                                        "topscreen_pause_select_save_calls",
                                        "topscreen_pause_retired_transactions",
                                        "topscreen_item_description_toggles",
                                        "topscreen_item_description_redraws",
                                        "topscreen_wide_pages",
                                        "topscreen_wide_items_draws",
                                        "topscreen_wide_items_cursor_draws",
                                        "topscreen_items_inset_updates",
                                        "topscreen_gear_model_draws",
                                        "topscreen_quick_put_aways",
                                        "topscreen_landing_rolls",
                                        "topscreen_landing_roll_returns",
                                        "topscreen_landing_roll_web_breaks",
                                        "topscreen_dash_queries",
                                        "topscreen_dash_frames",
                                        "topscreen_dash_speed_applications",
                                        "topscreen_dash_blends",
                                        "topscreen_dash_blend_poses",
                                        "topscreen_tavik_ext_answers",
                                        "topscreen_tavik_ext_entry_restores",
                                        "topscreen_reticle_casts",
                                        "topscreen_reticle_hits",
                                        "topscreen_tavik_ext_error",
                                        "object_bank_lookups",
                                        "object_bank_extra_hits",
                                        "object_bank_loads",
                                        "object_bank_load_failures",
                                        "object_bank_frees",
                                        "object_bank_room_marks",
                                        "object_bank_sweeps",
                                        "object_bank_native_calls",
                                        "object_bank_loading_cancels",
                                        "object_bank_deferred_queued",
                                        "object_bank_deferred_releases",
                                        "object_bank_pending",
                                        "rain_draws",
                                        "rain_surface_draws",
                                        "rain_queries",
                                        "rain_streaks_kept",
                                        "rain_streaks_dropped",
                                        "rain_splashes_kept",
                                        "rain_splashes_dropped",
                                        "rain_last_native_count",
                                        "rain_last_count",
                                        "topscreen_aim_projectile_cycle_attempts",
                                        "topscreen_aim_projectile_cycle_updates",
                                        "topscreen_aim_projectile_cycle_sound_calls",
                                        "topscreen_gameplay_dpad_attempts",
                                        "topscreen_lumo_view_activations",
                                        "topscreen_velloru_queries",
                                        "topscreen_velloru_activations",
                                        "topscreen_pause_last_closed_page",
                                        "topscreen_pause_system_source_page",
                                        "topscreen_pause_child_suppressions",
                                        "topscreen_pause_child_native_draws",
                                        "topscreen_pause_page_composition_calls",
                                        "topscreen_pause_page_redraws",
                                        "topscreen_pause_page_redraw_skips",
                                        "topscreen_pause_last_route_active",
                                        "topscreen_pause_last_children_suppressed",
                                        "topscreen_pause_last_inputs",
                                        "topscreen_pause_route_state",
                                        "topscreen_temporal_state",
                                        "topscreen_camera_normal1_calls",
                                        "topscreen_camera_update_calls",
                                        "topscreen_camera_active_calls",
                                        "topscreen_camera_enabled",
                                        "topscreen_camera_orbin_style_zoom",
                                        "topscreen_camera_last_blockers",
                                        "topscreen_camera_last_ownership",
                                        "topscreen_item_query_calls",
                                        "topscreen_item_query_trace",
                                        "topscreen_input_native_updates",
                                        "topscreen_input_zr_press_updates",
                                        "topscreen_input_zl_press_updates",
                                        "topscreen_items_selection_updates",
                                        "topscreen_item_query_true_results",
                                        "topscreen_slot_item_attempts",
                                        "topscreen_slot_item_overrides",
                                        "topscreen_slot_item_native_fallbacks",
                                        "topscreen_item_query_entries",
                                        "topscreen_slot_item_entries",
                                        "topscreen_items_selection_begins",
                                        "topscreen_items_selection_completions"};

// An ordered_json object iterates in the order its members were added, so this list shows the
// order in which the section was built. The plain json type would sort the keys and hide it.
std::vector<std::string> Keys(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// The size test has to come first: with a text shorter than the tail the subtraction would wrap,
// and compare would throw for a start beyond the end. A text equal to the tail counts as a match.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Builds the section twice, first with null dispatch and projection pointers, then with freshly
// made records, and holds both to the same checks. Null sources must therefore give resting values
// and may not drop members.
TEST(A32RuntimeProfileSectionTest, WithoutProfilingEveryMemberIsThereAtRest) {
    NativeA32RuntimeProfileSources sources;
    // The file system's unserved requests count whether or not the run profiles.
    sources.host.fs_unserved_requests = 3;
    // An empty map, so the name table must come out as an empty array. The sources keep only a
    // pointer to it, so it has to live until the section is built.
    const std::map<std::string, std::uint64_t> noNames;
    sources.ipcNameCounts = &noNames;
    // Without any source and over fresh records the section is the same.
    const WexorA32Window::NativeCandidateDispatchState dispatch;
    const WexorA32Window::NativeWidescreenProjectionState projection;
    for (const bool fresh : {false, true}) {
        sources.dispatch = fresh ? &dispatch : nullptr;
        sources.projection = fresh ? &projection : nullptr;
        const Json section = BuildA32RuntimeProfileMembers(sources);
        // The member count is kept in a constant beside the key list of this test. A new member
        // needs both changed, and its key has to go at the place where the builder adds it.
        ASSERT_EQ(section.size(), WexorA32Window::kNativeA32RuntimeProfileMembers);
        EXPECT_EQ(Keys(section), kKeys);
        EXPECT_EQ(section.at("enabled"), false);
        // The rate is reported with profiling off too; it is the factor by which the sampled times
        // are multiplied in the estimates.
        EXPECT_EQ(section.at("sample_rate_denominator"), 64u);
        EXPECT_EQ(section.at("fs_unserved_requests"), 3u);
        EXPECT_EQ(section.at("svc_by_immediate"), Json::array());
        EXPECT_EQ(section.at("ipc_by_name"), Json::array());
        EXPECT_EQ(section.at("topscreen_tavik_ext_error"), "");
        EXPECT_EQ(section.at("object_bank_pending"), false);
        EXPECT_EQ(section.at("pica_backend_stats_available"), false);
        // Null, not an object full of zeros, says that no draw inputs were recorded. The
        // single-screen test sets pauseDrawInputsValid and gets an object here.
        EXPECT_TRUE(section.at("topscreen_pause_last_inputs").is_null());
        // The nested objects are complete even at rest. Their sizes, 3, 22 and 12, are the numbers
        // of members that the single-screen test spells out in full.
        EXPECT_EQ(section.at("topscreen_pause_route_state").size(), 3u);
        EXPECT_EQ(section.at("topscreen_temporal_state").size(), 22u);
        EXPECT_EQ(section.at("topscreen_camera_last_ownership").size(), 12u);
        EXPECT_EQ(section.at("topscreen_item_query_calls"), Json::array({0, 0, 0, 0}));
        EXPECT_EQ(section.at("topscreen_item_query_true_results"), Json::array({0, 0, 0, 0}));
        EXPECT_EQ(section.at("topscreen_item_query_trace"), Json::array());
        // Sweeps the whole section, so a new member is covered without a line of its own. Every
        // time must be a floating-point 0.0, not an integer 0, so that a reader meets one type;
        // the other numbers must be zero, apart from the two checked above.
        for (const auto& [key, value] : section.items()) {
            if (EndsWith(key, "_seconds")) {
                EXPECT_TRUE(value.is_number_float() && value.get<double>() == 0.0) << key;
            } else if (value.is_number() && key != "sample_rate_denominator" && key != "fs_unserved_requests") {
                EXPECT_EQ(value, 0u) << key;
            }
        }
    }
}

// Every field of every source gets its own value; each key must show its own field's.
TEST(A32RuntimeProfileSectionTest, EveryMemberReadsItsOwnField) {
    NativeA32RuntimeProfileSources sources;
    sources.enabled = true;
    sources.timing.runs = 101;
    sources.timing.dispatches = 102;
    // Times are set to whole seconds in nanoseconds, so 103'000'000'000 must read as 103.0. A
    // wrong scale shows as clearly as a wrong field.
    sources.timing.dispatch_nanoseconds = 103'000'000'000;
    sources.timing.svc_calls = 104;
    sources.timing.svc_nanoseconds = 105'000'000'000;
    sources.timing.fallbacks = 106;
    sources.timing.fallback_nanoseconds = 107'000'000'000;
    sources.svcEventCount = 108;
    // The fields listed below get 201 to 211 in turn, each times one billion. The same value then
    // serves counters and times: a counter shows it whole, as 203'000'000'000, and a time shows it
    // in seconds, as 205.0. Reordering the list shifts the expected numbers.
    std::uint64_t next = 201;
    for (std::uint64_t* field :
         {&sources.host.gsp_trigger_command_queue_calls, &sources.host.gsp_trigger_command_queue_nanoseconds,
          &sources.host.gsp_command_packets, &sources.host.gsp_command_list_bytes,
          &sources.host.gsp_command_list_read_nanoseconds, &sources.host.gsp_pica_frontend_submit_nanoseconds,
          &sources.host.fs_unserved_requests, &sources.host.romfs_stream_open_calls, &sources.host.romfs_read_calls,
          &sources.host.romfs_read_bytes, &sources.host.romfs_read_nanoseconds}) {
        *field = next++ * 1'000'000'000;
    }
    // The trigger time covers its two parts: 202 − 205 − 206 would be negative, so it is 1000 s here.
    sources.host.gsp_trigger_command_queue_nanoseconds = 1'411'000'000'000;
    // Fills the queue's profile as a plain array, which needs a structure of nothing but 64-bit
    // counters. The first field gets 301, the second 302 and so on, times one billion. The
    // expected values therefore follow the declaration order, and a field inserted in the middle
    // moves all numbers after it.
    auto* queueFields = reinterpret_cast<std::uint64_t*>(&sources.queue);
    for (std::size_t i = 0; i < sizeof(sources.queue) / sizeof(std::uint64_t); ++i) {
        queueFields[i] = (301 + i) * 1'000'000'000;
    }
    // This flag is set and pica_backend_geometry_cache_enabled is left off, so two booleans that
    // cannot carry distinct numbers still show when they are swapped.
    sources.backend.pica_backend_stats_available = true;
    sources.backend.pica_backend_geometry_registry_hits = 401;
    sources.backend.pica_backend_geometry_registry_misses = 402;
    sources.backend.pica_backend_uniform_upload_bytes = 413;
    WexorA32Window::NativeCandidateDispatchState dispatch;
    dispatch.candidateCalls = 501;
    dispatch.candidateSamples = 502;
    dispatch.typedGameplaySamples = 503;
    // The sampled times are in milliseconds here, not whole seconds: 504'000'000 ns is 0.504 s,
    // and the estimate is 64 times that, 32.256 s. The sample counts beside them have their own
    // values and must not enter the estimate.
    dispatch.typedGameplayNanoseconds = 504'000'000;
    dispatch.compiledSamples = 505;
    dispatch.compiledNanoseconds = 506'000'000;
    dispatch.trueAotSamples = 507;
    dispatch.trueAotNanoseconds = 508'000'000;
    dispatch.unhandledSamples = 509;
    dispatch.unhandledNanoseconds = 510'000'000;
    dispatch.sourcePortCalls = 511;
    dispatch.titleLogoFadeHoldCalls = 512;
    dispatch.lowerCompositionSkips = 513;
    dispatch.cameraNormal1Calls = 514;
    dispatch.cameraUpdateCalls = 515;
    dispatch.cameraActiveCalls = 516;
    dispatch.aimProjectileCycleAttempts = 517;
    dispatch.aimProjectileCycleUpdates = 518;
    dispatch.aimProjectileCycleSoundCalls = 519;
    dispatch.gameplayDpadAttempts = 520;
    dispatch.lumoViewActivations = 521;
    dispatch.velloruQueries = 522;
    dispatch.velloruActivations = 523;
    dispatch.inputNativeUpdates = 524;
    dispatch.inputZrPressUpdates = 525;
    dispatch.inputZlPressUpdates = 526;
    WexorNativeGame::TopScreenItemDispatchRuntime& items = dispatch.itemDispatchRuntime;
    items.queryEntries = 601;
    // Each of the four places has its own value, so a swap inside the array shows as well as a
    // swap between the two arrays. They are reported as topscreen_item_query_calls and
    // topscreen_item_query_true_results.
    items.queryOverrideCalls = {602, 603, 604, 605};
    items.queryTrueAnswers = {606, 607, 608, 609};
    items.slotItemEntries = 610;
    items.slotItemAttempts = 611;
    items.slotItemOverrides = 612;
    items.slotItemFallbacks = 613;
    items.selectionBegins = 614;
    items.selectionCompletions = 615;
    items.selectionUpdates = 616;
    WexorA32Window::NativeWidescreenProjectionState projection;
    // Several keys are worded differently from the fields they report. This one appears as
    // topscreen_pause_target_observations, pauseTargetsStored as topscreen_pause_target_commands,
    // and pauseTargetsApplied as topscreen_pause_target_rewrites. Go by the numbers when matching
    // the two sides.
    projection.pauseRouteResolutions = 701;
    projection.pauseTargetsStored = 702;
    projection.pauseTargetsApplied = 703;
    projection.pauseChildSuppressions = 704;
    projection.pauseDrawPassThroughs = 705;
    // Also reported under other words: pauseDrawRedraws is topscreen_pause_page_composition_calls,
    // while pauseSuppressionsRedrawn is topscreen_pause_page_redraws and pauseSuppressionsOther is
    // topscreen_pause_page_redraw_skips.
    projection.pauseDrawRedraws = 706;
    projection.pauseSuppressionsRedrawn = 707;
    projection.pauseSuppressionsOther = 708;
    // Stored as a number but reported as a JSON boolean, so the expected value is true and not 1.
    // The neighbouring topscreen_pause_last_children_suppressed stays false.
    projection.pauseRouteActive = 1;
    sources.dispatch = &dispatch;
    sources.projection = &projection;
    // These counters are found by name. The two stand here in the opposite order to the section's,
    // and a key that is not supplied, such as topscreen_dash_frames, must read zero.
    const std::array<std::pair<const char*, std::uint64_t>, 2> gameplay = {
        {{"topscreen_reticle_hits", 801}, {"topscreen_quick_put_aways", 802}}};
    sources.gameplayCounters.assign(gameplay.begin(), gameplay.end());
    // The error may name a file whose path is not UTF-8: it still gives a readable document.
    const std::string tavikError = "cannot read /data/\xFFtavik.qar";
    // The byte 0xFF must come out as four plain characters, a backslash and xFF. With its default
    // settings nlohmann's dump throws on a string that is not valid UTF-8, so one such path would
    // otherwise cost the whole document.
    sources.tavikExtError = &tavikError;

    const Json section = BuildA32RuntimeProfileMembers(sources);
    // The section is looked up by key, so the order of this table is free; the member order is
    // checked by the test at rest. The estimates are left out here and checked after the loop.
    const std::vector<std::pair<std::string, Json>> expected = {
        {"enabled", true},
        {"process_run_calls", 101u},
        {"dispatch_calls", 102u},
        {"dispatch_seconds", 103.0},
        {"svc_calls", 104u},
        {"svc_seconds", 105.0},
        {"fallback_calls", 106u},
        {"fallback_seconds", 107.0},
        {"svc_event_count", 108u},
        {"gsp_trigger_command_queue_calls", 201'000'000'000u},
        {"gsp_trigger_command_queue_seconds", 1411.0},
        {"gsp_command_packets", 203'000'000'000u},
        {"gsp_command_list_bytes", 204'000'000'000u},
        {"gsp_command_list_read_seconds", 205.0},
        {"gsp_pica_frontend_submit_seconds", 206.0},
        {"gsp_trigger_post_seconds", 1000.0},
        {"fs_unserved_requests", 207'000'000'000u},
        {"romfs_stream_open_calls", 208'000'000'000u},
        {"romfs_read_calls", 209'000'000'000u},
        {"romfs_read_bytes", 210'000'000'000u},
        {"romfs_read_seconds", 211.0},
        {"pica_submission_draw_calls", 301'000'000'000u},
        {"pica_submission_total_seconds", 302.0},
        {"pica_submission_packet_copy_seconds", 303.0},
        {"pica_submission_decode_seconds", 304.0},
        {"pica_submission_vertex_capture_seconds", 305.0},
        {"pica_submission_texture_capture_seconds", 306.0},
        {"pica_submission_enqueue_seconds", 307.0},
        {"pica_submission_index_bytes", 308'000'000'000u},
        {"pica_submission_vertex_bytes", 309'000'000'000u},
        {"pica_submission_texture_bytes", 310'000'000'000u},
        {"pica_submission_texture_snapshot_cache_hits", 311'000'000'000u},
        {"pica_submission_texture_snapshot_cache_misses", 312'000'000'000u},
        {"pica_submission_texture_snapshot_compared_bytes", 313'000'000'000u},
        {"pica_submission_texture_snapshot_copied_bytes", 314'000'000'000u},
        {"pica_submission_geometry_snapshot_cache_hits", 315'000'000'000u},
        {"pica_submission_geometry_snapshot_cache_misses", 316'000'000'000u},
        {"pica_submission_geometry_snapshot_version_hits", 317'000'000'000u},
        {"pica_submission_geometry_snapshot_version_misses", 318'000'000'000u},
        {"pica_submission_geometry_snapshot_compared_bytes", 319'000'000'000u},
        {"pica_submission_geometry_snapshot_copied_bytes", 320'000'000'000u},
        {"pica_backend_stats_available", true},
        {"pica_backend_geometry_cache_enabled", false},
        {"pica_backend_geometry_registry_hits", 401u},
        {"pica_backend_geometry_registry_misses", 402u},
        {"pica_backend_uniform_upload_bytes", 413u},
        {"candidate_calls", 501u},
        {"candidate_samples", 502u},
        {"typed_gameplay_samples", 503u},
        {"compiled_samples", 505u},
        {"true_aot_samples", 507u},
        {"unhandled_samples", 509u},
        {"topscreen_source_port_calls", 511u},
        {"topscreen_title_logo_fade_hold_calls", 512u},
        {"topscreen_lower_composition_skips", 513u},
        {"topscreen_camera_normal1_calls", 514u},
        {"topscreen_camera_update_calls", 515u},
        {"topscreen_camera_active_calls", 516u},
        {"topscreen_aim_projectile_cycle_attempts", 517u},
        {"topscreen_aim_projectile_cycle_updates", 518u},
        {"topscreen_aim_projectile_cycle_sound_calls", 519u},
        {"topscreen_gameplay_dpad_attempts", 520u},
        {"topscreen_lumo_view_activations", 521u},
        {"topscreen_velloru_queries", 522u},
        {"topscreen_velloru_activations", 523u},
        {"topscreen_input_native_updates", 524u},
        {"topscreen_input_zr_press_updates", 525u},
        {"topscreen_input_zl_press_updates", 526u},
        {"topscreen_item_query_entries", 601u},
        {"topscreen_item_query_calls", Json::array({602, 603, 604, 605})},
        {"topscreen_item_query_true_results", Json::array({606, 607, 608, 609})},
        {"topscreen_slot_item_entries", 610u},
        {"topscreen_slot_item_attempts", 611u},
        {"topscreen_slot_item_overrides", 612u},
        {"topscreen_slot_item_native_fallbacks", 613u},
        {"topscreen_items_selection_begins", 614u},
        {"topscreen_items_selection_completions", 615u},
        {"topscreen_items_selection_updates", 616u},
        {"topscreen_pause_target_observations", 701u},
        {"topscreen_pause_target_commands", 702u},
        {"topscreen_pause_target_rewrites", 703u},
        {"topscreen_pause_child_suppressions", 704u},
        {"topscreen_pause_child_native_draws", 705u},
        {"topscreen_pause_page_composition_calls", 706u},
        {"topscreen_pause_page_redraws", 707u},
        {"topscreen_pause_page_redraw_skips", 708u},
        {"topscreen_pause_last_route_active", true},
        {"topscreen_pause_last_children_suppressed", false},
        {"topscreen_reticle_hits", 801u},
        {"topscreen_quick_put_aways", 802u},
        {"topscreen_dash_frames", 0u},
        {"topscreen_tavik_ext_error", "cannot read /data/\\xFFtavik.qar"},
    };
    // Times went through a division and get a tolerance; counters, booleans, arrays and strings
    // must match exactly. Signed and unsigned integers compare by value in nlohmann's type, so the
    // plain int 602 in an expected array matches an unsigned counter.
    for (const auto& [key, value] : expected) {
        if (value.is_number_float()) {
            EXPECT_NEAR(section.at(key).get<double>(), value.get<double>(), 1e-9) << key;
        } else {
            EXPECT_EQ(section.at(key), value) << key;
        }
    }
    // The sampled estimates are 64 times the sampled time.
    EXPECT_NEAR(section.at("typed_gameplay_estimated_seconds").get<double>(), 504e-3 * 64, 1e-9);
    // 506 ms of sampled time give 0.506 × 64 = 32.384 s.
    EXPECT_NEAR(section.at("compiled_estimated_seconds").get<double>(), 506e-3 * 64, 1e-9);
    EXPECT_NEAR(section.at("true_aot_estimated_seconds").get<double>(), 508e-3 * 64, 1e-9);
    EXPECT_NEAR(section.at("unhandled_estimated_seconds").get<double>(), 510e-3 * 64, 1e-9);
    // The candidate estimate covers all four buckets: 504 + 506 + 508 + 510 = 2028 ms, times 64 is
    // 129.792 s. The value 502 in candidateSamples has no part in it.
    EXPECT_NEAR(section.at("candidate_estimated_seconds").get<double>(), (504 + 506 + 508 + 510) * 64e-3, 1e-9);
}

// Both tables come out as arrays of rows with a fixed order: the supervisor calls ascending by
// immediate and the service names sorted.
TEST(A32RuntimeProfileSectionTest, SupervisorCallsByImmediateAndIpcByNameInTheirOrder) {
    NativeA32RuntimeProfileSources sources;
    // Filled out of order, while the rows must come out as 0, 50, 255. Adding one gives immediate
    // 0 a call of its own, since a row needs a call count above zero, and two seconds per call
    // make the times 2, 102 and 512.
    for (const std::size_t immediate : {255u, 0u, 50u}) {
        sources.timing.svc_calls_by_number[immediate] = immediate + 1;
        sources.timing.svc_nanoseconds_by_number[immediate] = (immediate + 1) * 2'000'000'000;
    }
    // Time without a call at 7 is no entry; an immediate of 300 counts only in the totals.
    sources.timing.svc_nanoseconds_by_number[7] = 5;
    // The rows add up to 1 + 51 + 256 = 308 calls, and the remaining 4 stand for calls without a
    // row. The reported total must be 312, which shows that it is read from its own field and not
    // summed from the table.
    sources.timing.svc_calls = 1 + 51 + 256 + 4;
    // A std::map iterates by key, so the rows appear as apt:U, fs:USER, gsp::Gpu whatever order
    // they are written in here. The counts 2, 7, 9 happen to rise the same way; the order comes
    // from the names.
    const std::map<std::string, std::uint64_t> names = {{"gsp::Gpu", 9}, {"fs:USER", 7}, {"apt:U", 2}};
    sources.ipcNameCounts = &names;
    const Json section = BuildA32RuntimeProfileMembers(sources);
    EXPECT_EQ(section.at("svc_calls"), 312u);
    const Json expectedSvcs = Json::parse(R"([{"immediate": 0, "calls": 1, "seconds": 2.0},
        {"immediate": 50, "calls": 51, "seconds": 102.0}, {"immediate": 255, "calls": 256, "seconds": 512.0}])");
    // Comparing the printed text also fixes the member order in each row and the number type: 2
    // and 2.0 are equal as Json values but print differently.
    EXPECT_EQ(section.at("svc_by_immediate").dump(), expectedSvcs.dump());
    const Json expectedNames = Json::parse(
        R"([{"name": "apt:U", "calls": 2}, {"name": "fs:USER", "calls": 7}, {"name": "gsp::Gpu", "calls": 9}])");
    EXPECT_EQ(section.at("ipc_by_name").dump(), expectedNames.dump());
}

// Each case sets the four sampled buckets and the three trigger times, then checks the summed
// estimate and the time left after the trigger's two parts. That remainder stops at zero when the
// parts reach or exceed the total.
TEST(A32RuntimeProfileSectionTest, EstimatesAndTheTriggerRemainderAtTheirEdges) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* name;
        std::array<std::uint64_t, 4> buckets;  // typed, compiled, true AOT, unhandled
        std::array<std::uint64_t, 3> trigger;  // total, list read, front end
        double candidateSeconds;
        double postSeconds;
    };
    // In the first row the buckets add up to 14344 ns, times 64 is 918016 ns, and the trigger
    // leaves 10 − 3 − 4 = 3 ns. In the second the parts make 7 against a total of 6: the answer is
    // 0.0, not the huge number an unsigned subtraction would give. In the wrapping sum, 2^63 +
    // 2^63 becomes 0, and the largest value plus 2 becomes 1, which leaves 5 − 1 = 4 ns. In the
    // wrapping product, 2^58 × 64 is 2^64, which becomes 0.
    const Case cases[] = {
        {"a bucket without samples", {1000, 0, 12345, 999}, {10, 3, 4}, 14344 * 64e-9, 3e-9},
        {"parts beyond the total", {0, 0, 0, 0}, {6, 3, 4}, 0.0, 0.0},
        {"parts equal to the total", {0, 0, 0, 0}, {7, 3, 4}, 0.0, 0.0},
        // The sums and products are unsigned 64-bit ones: they wrap.
        {"a wrapping sum", {1ull << 63, 0, 0, 1ull << 63}, {5, kMax, 2}, 0.0, 4e-9},
        {"a wrapping product", {1ull << 58, 0, 0, 0}, {0, 0, 0}, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        WexorA32Window::NativeCandidateDispatchState dispatch;
        dispatch.typedGameplayNanoseconds = c.buckets[0];
        dispatch.compiledNanoseconds = c.buckets[1];
        dispatch.trueAotNanoseconds = c.buckets[2];
        dispatch.unhandledNanoseconds = c.buckets[3];
        NativeA32RuntimeProfileSources sources;
        sources.dispatch = &dispatch;
        sources.host.gsp_trigger_command_queue_nanoseconds = c.trigger[0];
        sources.host.gsp_command_list_read_nanoseconds = c.trigger[1];
        sources.host.gsp_pica_frontend_submit_nanoseconds = c.trigger[2];
        const Json section = BuildA32RuntimeProfileMembers(sources);
        // The expected values are a few nanoseconds, so the 1e-9 tolerance used in the field test
        // would be nearly as large as the values themselves. This comparison allows only rounding
        // in the last places.
        EXPECT_DOUBLE_EQ(section.at("candidate_estimated_seconds").get<double>(), c.candidateSeconds) << c.name;
        EXPECT_DOUBLE_EQ(section.at("gsp_trigger_post_seconds").get<double>(), c.postSeconds) << c.name;
        // Reading the value as a double would also accept an integer 0, so the type is checked
        // separately. It matters in the rows where the remainder is zero.
        EXPECT_TRUE(section.at("gsp_trigger_post_seconds").is_number_float()) << c.name;
        double buckets = 0.0;
        for (const char* key : {"typed_gameplay_estimated_seconds", "compiled_estimated_seconds",
                                "true_aot_estimated_seconds", "unhandled_estimated_seconds"}) {
            buckets += section.at(key).get<double>();
        }
        // The four bucket estimates are compared with the combined one only where nothing wraps:
        // below 2^57 the product with 64 stays under 2^63. The rows with 2^63 and 2^58 in the
        // first bucket skip this check.
        if (c.buckets[0] < (1ull << 57)) {
            EXPECT_NEAR(section.at("candidate_estimated_seconds").get<double>(), buckets, 1e-12) << c.name;
        }
        // The compiled bucket is zero in each row, so its estimate must stay at 0.0 even when its
        // neighbours hold time.
        EXPECT_EQ(section.at("compiled_estimated_seconds"), 0.0) << c.name;
    }
}

// Sets fields to the ends of their ranges and compares the nested objects as printed text. A lost
// sign, a cut width, a boolean printed as a number or a changed member order each alter that text.
TEST(A32RuntimeProfileSectionTest, SingleScreenStateKeepsSignsWidthsAndTheWholeTrace) {
    WexorA32Window::NativeCandidateDispatchState dispatch;
    // Negative values have to survive as signed numbers: read as an unsigned 32-bit value, −3
    // would print as 4294967293. hold_updates is reported as renderer_visibility_delay_calls.
    dispatch.rendererVisibilityRoute.fade_step = -3;
    dispatch.rendererVisibilityRoute.hold_updates = -7;
    dispatch.rendererVisibilityRoute.owner_conflict = true;
    // Must print as the number 255; passing through a signed byte would turn it into −1.
    dispatch.viewportDrawPhase = 255;
    dispatch.pauseControllerDrawPhase = 2;
    dispatch.touchRuntimeSceneLatch = 1;
    // All bits set stay unsigned here and print as 4294967295. The same bits in the ownership
    // input's wordA print as −1, so the two must not share one conversion.
    dispatch.itemDispatchRuntime.pendingSelection = 0xFFFFFFFF;
    // The three values are the previous mode, the phase and the remaining calls, in that order.
    // 0x12345678 prints as 305419896, which shows all four bytes, and 65535 fills sixteen bits.
    dispatch.pauseRouteState = {0x12345678, 2, 65535};
    // The same three parts for the other route, reported inside topscreen_temporal_state under
    // keys that start with aot_route. Its values differ from the pause route's, so a mix-up shows,
    // and 300 does not fit a byte.
    dispatch.aotRouteState = {9, 1, 300};
    dispatch.freeCameraState.enabled = 1;
    // The top bit is set, so a signed reading would make this mask negative.
    dispatch.freeCameraState.lastBlockers = 0x80000001;
    WexorNativeGame::TopScreenFreeCameraOwnershipInput& owner = dispatch.freeCameraState.lastOwnershipInput;
    owner.wordA = 0xFFFFFFFF;  // −1: no game mode
    // The largest positive signed 32-bit value. It must stay 2147483647 as entrance_index, while
    // the all-ones word above becomes −1; only a set top bit changes the sign.
    owner.wordB = 0x7FFFFFFF;
    owner.wordC = -2;
    owner.contextValue = -1;
    owner.mainCamera = 1;
    // Reported as player_state_flags_1 and kept unsigned at 4294967295, unlike the signed words
    // above. The second flags member is left alone and must stay 0.
    owner.heroState = 0xFFFFFFFF;
    owner.cameraValue = -32768;
    // Read as a signed 16-bit number, so 0xFFFF is reported as −1. The value before it, −32768, is
    // the lowest that width can hold.
    owner.cameraSetting = 0xFFFF;
    // The two sticks take the lowest and the highest value of a signed byte.
    owner.stickX = -128;
    owner.stickY = 127;
    // Each record gets its own address, return address and button word, so a lost, repeated or
    // reordered record can be told from its neighbours.
    for (std::uint32_t i = 0; i < 128; ++i) {
        WexorNativeGame::TopScreenItemDispatchTraceRecord record;
        record.pc = 0x1000 + i;
        record.returnAddress = 0x2000 + i;
        record.buttons = i;
        // The guest's answer alternates while the resolved one stays 1. Even records thus have
        // different answers, which shows a mix-up of the two members native and result.
        record.guestAnswer = i % 2;
        record.resolvedAnswer = 1;
        // Sets one of the four input flags in turn. Their order is zr_pressed, zl_pressed,
        // zr_held, zl_held, so record 0 sets the first and record 127, with 127 % 4 = 3, the last.
        record.input.flags[i % 4] = 1;
        dispatch.itemDispatchRuntime.trace.push_back(record);
    }
    WexorA32Window::NativeWidescreenProjectionState projection;
    // Without this the inputs would be reported as null, whatever the fields below hold.
    projection.pauseDrawInputsValid = 1;
    projection.pauseDrawInputs.scene_present = true;
    // Here too the words differ: scene_state is reported as scene_mode and scene_phase as
    // scene_sequence. scene_variant lies between them in the output and stays 0, so a shift by one
    // member shows.
    projection.pauseDrawInputs.scene_state = 255;
    projection.pauseDrawInputs.scene_phase = 65535;
    projection.pauseDrawInputs.pause_state = 4;
    projection.pauseDrawInputs.pause_marker = 0xDEAD;  // not reported
    // Reported as dungeon_map_state, where it must stay the unsigned 4294967295.
    projection.pauseDrawInputs.pause_owner_c = 0xFFFFFFFF;
    projection.pauseDrawInputs.touch_button_state = 6;
    projection.pauseTargetPending = 1;
    // Shows up as pending_target_renderer in decimal: 0x00500000 is 5242880.
    projection.pauseTargetOwner = 0x00500000;
    // The hold counts come out as delays: this one as draw_suppression_delay_commands, and
    // redraw_hold below as page_redraw_delay_calls. Each is a number apart from its own flag,
    // which stays false here.
    projection.pauseRouting.target_hold = 65535;
    projection.pausePageRedraw.redraw_hold = 12;
    projection.pauseChildActive = 1;
    NativeA32RuntimeProfileSources sources;
    sources.dispatch = &dispatch;
    sources.projection = &projection;
    const Json section = BuildA32RuntimeProfileMembers(sources);

    // The full text is compared, so a member added for pause_marker would show at once as 57005,
    // and flags such as has_scene have to print as true, not 1.
    EXPECT_EQ(section.at("topscreen_pause_last_inputs").dump(),
              R"({"has_scene":true,"scene_mode":255,"scene_variant":0,"scene_sequence":65535,"runtime_mode":4,)"
              R"("native_transition_active":false,"alternate_path_ready":false,"alternate_path_visible":false,)"
              R"("suppression_override":false,"any_page_gate_active":false,"gear_state":0,"items_state":0,)"
              R"("dungeon_map_state":4294967295,"system_state":0,"selector_state":0,"touch_button_state":6})");
    EXPECT_EQ(section.at("topscreen_pause_route_state").dump(),
              R"({"previous_runtime_mode":305419896,"transition_phase":2,"remaining_calls":65535})");
    EXPECT_EQ(section.at("topscreen_temporal_state").dump(),
              R"({"viewport_draw_phase":255,"overlay_viewport_draw_phase":0,"touch_coordinate_update_phase":0,)"
              R"("alternate_renderer_restore":false,"aot_route_previous_runtime_mode":9,)"
              R"("aot_route_transition_phase":1,"aot_route_remaining_calls":300,"touch_runtime_scene_latch":true,)"
              R"("renderer_visibility_fade_step":-3,"renderer_visibility_delay_calls":-7,)"
              R"("renderer_visibility_conflict":true,"pause_controller_routed_latch":false,)"
              R"("pause_controller_draw_phase":2,"pending_items_selection":4294967295,"pending_target":true,)"
              R"("pending_target_renderer":5242880,"draw_native_transition_latched":false,)"
              R"("draw_suppression_delay_armed":false,"draw_suppression_delay_commands":65535,)"
              R"("page_redraw_delay_calls":12,"page_redraw_active":false,"pending_child_restore":true})");
    EXPECT_EQ(section.at("topscreen_camera_last_ownership").dump(),
              R"({"game_mode":-1,"entrance_index":2147483647,"cutscene_index":-2,"scene":-1,)"
              R"("is_main_camera":true,"has_player":false,"player_state_flags_1":4294967295,)"
              R"("player_state_flags_2":0,"status":-32768,"setting":-1,"right_stick_x":-128,"right_stick_y":127})");
    // Another number that is reported as a boolean.
    EXPECT_EQ(section.at("topscreen_camera_enabled"), true);
    EXPECT_EQ(section.at("topscreen_camera_last_blockers"), 0x80000001u);
    const Json& trace = section.at("topscreen_item_query_trace");
    // The whole trace must be there, with no shorter excerpt. The size is asserted first because
    // the last record is indexed below.
    ASSERT_EQ(trace.size(), 128u);
    // Record 0 has address 0x1000 = 4096 and return address 0x2000 = 8192. Its guest answer is 0
    // and its resolved answer 1.
    EXPECT_EQ(trace[0].dump(), R"({"entry":4096,"return_pc":8192,"flags":0,"native":false,"result":true,)"
                               R"("zr_pressed":true,"zl_pressed":false,"zr_held":false,"zl_held":false})");
    // Record 127 has 0x1000 + 127 = 4223 and 0x2000 + 127 = 8319. 127 is odd, so the guest's
    // answer is true as well.
    EXPECT_EQ(trace[127].dump(), R"({"entry":4223,"return_pc":8319,"flags":127,"native":true,"result":true,)"
                                 R"("zr_pressed":false,"zl_pressed":false,"zr_held":false,"zl_held":true})");
}

// A savestate load restarts the process timing and the queue's profile: the section covers what came after.
TEST(A32RuntimeProfileSectionTest, AfterALoadTheProcessAndQueueCountOnlySinceTheLoad) {
    // Unlike the tests above, this one uses a real process and a real queue. Both count some work,
    // go back to a state captured earlier and then count one more run and one more draw.
    auto process = process_fixture::MakeProcess();
    ASSERT_TRUE(process->CreatePrimaryThread(process_fixture::PrimaryConfig()));
    // Captured before timing is switched on and before the first run, so the state holds nothing
    // of the two runs below.
    const nlohmann::json processState = process->CaptureState();
    process->SetTimingEnabled(true);
    // Limits of zero end the run at once, before any guest code: the run is still counted.
    process->Run(0, 1);
    process->Run(0, 1);
    // Proves that there is something to forget: if the load kept these two runs, the section would
    // show 3 instead of 1.
    ASSERT_EQ(process->TimingStats().runs, 2u);

    wexor::test::PicaCaptureMemoryFixture fixture;
    WexorNativeGame::WexorNativePicaSubmissionQueue queue(fixture.View(), false);
    // Switched on once and not again after the load, just like the process timing. The count of 1
    // at the end therefore also shows that a load resets the counters but leaves counting on.
    queue.SetRuntimeProfilingEnabled(true);
    const auto draw = wexor::test::LoaderDraw(wexor::test::PicaCaptureMemoryFixture::kHeapPhysical + 0x1000, 8, 0, 4);
    ASSERT_TRUE(queue.SubmitDrawPacket(draw.Packet(), nullptr));
    ASSERT_TRUE(queue.SubmitDrawPacket(draw.Packet(), nullptr));
    // Takes the two submitted draws out of the queue before its state is captured. The profile is
    // not touched by this: it still counts 2 below.
    queue.TakePendingBatch();
    const nlohmann::json queueState = queue.CaptureState();
    ASSERT_EQ(queue.RuntimeProfile().draw_calls, 2u);

    std::string error;
    // Both loads must succeed before anything is counted, otherwise the checks below would
    // describe the old counters.
    ASSERT_TRUE(process->RestoreState(processState, &error)) << error;
    ASSERT_TRUE(queue.RestoreState(queueState, &error)) << error;
    process->Run(0, 1);
    ASSERT_TRUE(queue.SubmitDrawPacket(draw.Packet(), nullptr));

    // Goes through the outer builder, which collects its sources from the process and the queue
    // itself. The other tests fill the sources by hand and so do not cover that step.
    WexorA32Window::NativeA32WindowSummaryInputs inputs;
    inputs.process = process.get();
    inputs.submission_queue = &queue;
    const Json section = WexorA32Window::BuildA32RuntimeProfileSection(inputs);
    EXPECT_EQ(section.at("process_run_calls"), 1u);
    // The run ended on its limits before any guest code, so it counts as a run but not as a
    // dispatch.
    EXPECT_EQ(section.at("dispatch_calls"), 0u);
    EXPECT_EQ(section.at("pica_submission_draw_calls"), 1u);
    // The bytes of one draw. The two draws made before the load would have brought the sum to 96.
    EXPECT_EQ(section.at("pica_submission_vertex_bytes"), 32u);
    // Only a process and a queue are supplied, and the section still has its full set of members.
    EXPECT_EQ(section.size(), WexorA32Window::kNativeA32RuntimeProfileMembers);
}

}  // namespace
