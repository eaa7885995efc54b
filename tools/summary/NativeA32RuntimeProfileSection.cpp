/*
 * Gathers a session's runtime counters and renders them as one ordered JSON object.
 * ReadA32RuntimeProfileSources collects them from whichever parts of the session exist, and
 * BuildA32RuntimeProfileMembers turns the collected record into keys;
 * BuildA32RuntimeProfileSection chains the two. Rendering is driven by constant tables that pair a
 * key with a reader function for one record type, and the order in which the builder puts those
 * tables is the order of the keys in the document. A missing part keeps its keys and shows empty
 * values. The collected record partly points into the live session, so it has to be rendered while
 * that session still exists.
 */
#include "tools/summary/NativeA32RuntimeProfileSection.h"

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/launch/WexorNativeGameLaunch.h"
#include "frelk/interfaces/GfxRenderingAPI.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/timing/NativeWidescreenProjectionState.h"
#include "game/topscreen/gameplay/TopScreenGameplayRuntime.h"
#include "game/topscreen/items/TopScreenWideItemsRuntime.h"
#include "game/topscreen/pause/TopScreenItemDescriptionRuntime.h"
#include "game/topscreen/pause/TopScreenPauseTransactionRuntime.h"
#include "game/topscreen/rain/TopScreenRainAdapter.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "tools/summary/NativeA32WindowRuntimeSummary.h"

namespace WexorA32Window {

namespace {

using Json = nlohmann::ordered_json;
using HostProfile = WexorNativeGame::NativeA32DmrHostServices::RuntimeProfileCounters;
using ProcessTiming = WexorNativeGame::NativeA32ProcessTimingStats;
using QueueProfile = WexorNativeGame::WexorPicaSubmissionRuntimeProfile;
using BackendStats = Frelk::NativePicaBackendStats;
using DispatchState = NativeCandidateDispatchState;
using ProjectionState = NativeWidescreenProjectionState;

// Steady-clock nanoseconds as seconds: a multiplication by the double nearest 1e-9, as every other
// nanosecond total of the document.
double Seconds(std::uint64_t nanoseconds) {
    // A double holds integers exactly up to 2^53, so totals up to about 104 days of nanoseconds
    // convert without loss before the multiplication; 2,500,000 comes out as about 0.0025.
    return static_cast<double>(nanoseconds) * 1e-9;
}

// A sampled time stands for 64 times as many calls; the product wraps like the counters do.
double EstimatedSeconds(std::uint64_t sampledNanoseconds) {
    // The scaling is done on the integer, before the conversion to double, so the wrap happens at
    // 2^64 nanoseconds after scaling. A sampled total of 1,000,000 ns becomes 64,000,000 ns,
    // reported as about 0.064 seconds.
    return Seconds(sampledNanoseconds * kNativeA32RuntimeProfileSampleRate);
}

// One member of a record: its key and how its value is read. Each record below has exactly one table, so
// a key is bound to one field in one place.
template <typename Record>
struct Member {
    // Held as a bare pointer, so it has to outlive the table; the tables here use string literals,
    // which live for the whole program.
    const char* key;
    // A plain function pointer, which keeps the tables constexpr. A lambda converts to it only
    // when it captures nothing, so a reader can work from its record argument alone.
    Json (*value)(const Record&);
};

// Record is deduced from the table and from the argument alike, so pairing a table with the wrong
// record does not compile. The table sizes are written by hand: a row too many fails to compile,
// but a size raised without adding a row leaves a member with a null key and a null reader, which
// this loop would then use.
template <typename Record, std::size_t N>
void Put(Json& section, const std::array<Member<Record>, N>& table, const Record& record) {
    for (const Member<Record>& member : table) {
        // In an ordered_json a new key is appended at the end, while an existing key is
        // overwritten where it stands. A key that appears in two tables would therefore keep its
        // first position and its last value, without any error.
        section[member.key] = member.value(record);
    }
}

// Renders a record as a nested object of its own, where Put adds to an object that already has
// members.
template <typename Record, std::size_t N>
Json Object(const std::array<Member<Record>, N>& table, const Record& record) {
    // Started as an explicit object because a default-constructed Json is null; an empty table
    // then still yields {}.
    Json object = Json::object();
    Put(object, table, record);
    return object;
}

// These helper macros are redefined for each record type, because the lambda parameter must name
// the type exactly. Each group is undefined after its tables: redefining a macro with a different
// body is an error, and a leftover one would bind keys to the wrong record.
#define WEXOR_U64(key, field)                                     \
    Member<ProcessTiming> {                                       \
        key, [](const ProcessTiming& r) { return Json(r.field); } \
    }
// For nanosecond fields only; a count passed through it would be shrunk by a factor of 1e9 with
// nothing to show for it.
#define WEXOR_SEC(key, field)                                              \
    Member<ProcessTiming> {                                                \
        key, [](const ProcessTiming& r) { return Json(Seconds(r.field)); } \
    }
// The process record, in two runs around the tables of the host services.
constexpr std::array<Member<ProcessTiming>, 5> kProcessMembers = {{
    WEXOR_U64("process_run_calls", runs),
    WEXOR_U64("dispatch_calls", dispatches),
    WEXOR_SEC("dispatch_seconds", dispatch_nanoseconds),
    WEXOR_U64("svc_calls", svc_calls),
    WEXOR_SEC("svc_seconds", svc_nanoseconds),
}};
// Kept apart from the other process members because the file system table of the host services is
// put between them; merging the two would move these keys in the document.
constexpr std::array<Member<ProcessTiming>, 2> kFallbackMembers = {{
    WEXOR_U64("fallback_calls", fallbacks),
    WEXOR_SEC("fallback_seconds", fallback_nanoseconds),
}};
#undef WEXOR_U64
#undef WEXOR_SEC

// Json takes its type from the C++ type of the field: a bool field prints true or false, an
// integer field prints a number. Changing a field's type can thus change the document without any
// edit here.
#define WEXOR_U64(key, field)                                   \
    Member<HostProfile> {                                       \
        key, [](const HostProfile& r) { return Json(r.field); } \
    }
#define WEXOR_SEC(key, field)                                            \
    Member<HostProfile> {                                                \
        key, [](const HostProfile& r) { return Json(Seconds(r.field)); } \
    }
// Put between the two process tables, although its values come from the host services and stay at
// their defaults when the session has none.
constexpr std::array<Member<HostProfile>, 5> kFileSystemMembers = {{
    WEXOR_U64("romfs_stream_open_calls", romfs_stream_open_calls),
    WEXOR_U64("romfs_read_calls", romfs_read_calls),
    WEXOR_U64("fs_unserved_requests", fs_unserved_requests),
    WEXOR_U64("romfs_read_bytes", romfs_read_bytes),
    WEXOR_SEC("romfs_read_seconds", romfs_read_nanoseconds),
}};
// The trigger time is the whole, and the command list read time and front end submit time are
// taken as parts of it; the last member derives the rest from these three, so a change to what one
// of them covers shifts that rest too.
constexpr std::array<Member<HostProfile>, 7> kGspMembers = {{
    WEXOR_U64("gsp_trigger_command_queue_calls", gsp_trigger_command_queue_calls),
    WEXOR_SEC("gsp_trigger_command_queue_seconds", gsp_trigger_command_queue_nanoseconds),
    WEXOR_U64("gsp_command_packets", gsp_command_packets),
    WEXOR_U64("gsp_command_list_bytes", gsp_command_list_bytes),
    WEXOR_SEC("gsp_command_list_read_seconds", gsp_command_list_read_nanoseconds),
    WEXOR_SEC("gsp_pica_frontend_submit_seconds", gsp_pica_frontend_submit_nanoseconds),
    // What the trigger spent neither reading command lists nor in the front end; never negative.
    Member<HostProfile>{"gsp_trigger_post_seconds",
                        [](const HostProfile& r) {
                            const std::uint64_t parts =
                                r.gsp_command_list_read_nanoseconds + r.gsp_pica_frontend_submit_nanoseconds;
                            const std::uint64_t total = r.gsp_trigger_command_queue_nanoseconds;
                            // The comparison comes first because the subtraction is unsigned. With
                            // a total of 1000 and parts of 300 and 500 the rest is 200 ns; with a
                            // total of 700 and parts of 800 it reports 0.0, where a plain
                            // subtraction would wrap to about 1.8e10 seconds.
                            return Json(total < parts ? 0.0 : Seconds(total - parts));
                        }},
}};
#undef WEXOR_U64
#undef WEXOR_SEC

// The same two helpers once more, bound to the submission queue's profile, whose time fields end
// in _ns and whose keys end in _seconds.
#define WEXOR_U64(key, field)                                    \
    Member<QueueProfile> {                                       \
        key, [](const QueueProfile& r) { return Json(r.field); } \
    }
#define WEXOR_SEC(key, field)                                             \
    Member<QueueProfile> {                                                \
        key, [](const QueueProfile& r) { return Json(Seconds(r.field)); } \
    }
// The last two counters of the profile (the texture copy references) are not reported.
constexpr std::array<Member<QueueProfile>, 20> kSubmissionMembers = {{
    WEXOR_U64("pica_submission_draw_calls", draw_calls),
    WEXOR_SEC("pica_submission_total_seconds", total_ns),
    WEXOR_SEC("pica_submission_packet_copy_seconds", packet_copy_ns),
    WEXOR_SEC("pica_submission_decode_seconds", decode_ns),
    WEXOR_SEC("pica_submission_vertex_capture_seconds", vertex_capture_ns),
    WEXOR_SEC("pica_submission_texture_capture_seconds", texture_capture_ns),
    WEXOR_SEC("pica_submission_enqueue_seconds", enqueue_ns),
    WEXOR_U64("pica_submission_index_bytes", index_bytes),
    WEXOR_U64("pica_submission_vertex_bytes", vertex_bytes),
    WEXOR_U64("pica_submission_texture_bytes", texture_bytes),
    WEXOR_U64("pica_submission_texture_snapshot_cache_hits", texture_snapshot_cache_hits),
    WEXOR_U64("pica_submission_texture_snapshot_cache_misses", texture_snapshot_cache_misses),
    WEXOR_U64("pica_submission_texture_snapshot_compared_bytes", texture_snapshot_compared_bytes),
    WEXOR_U64("pica_submission_texture_snapshot_copied_bytes", texture_snapshot_copied_bytes),
    WEXOR_U64("pica_submission_geometry_snapshot_cache_hits", geometry_snapshot_cache_hits),
    WEXOR_U64("pica_submission_geometry_snapshot_cache_misses", geometry_snapshot_cache_misses),
    WEXOR_U64("pica_submission_geometry_snapshot_version_hits", geometry_snapshot_version_hits),
    WEXOR_U64("pica_submission_geometry_snapshot_version_misses", geometry_snapshot_version_misses),
    WEXOR_U64("pica_submission_geometry_snapshot_compared_bytes", geometry_snapshot_compared_bytes),
    WEXOR_U64("pica_submission_geometry_snapshot_copied_bytes", geometry_snapshot_copied_bytes),
}};
#undef WEXOR_U64
#undef WEXOR_SEC

// The backend's fields under their own names; the registry hits lead, as the section always listed them.
#define WEXOR_FIELD(field)                                          \
    Member<BackendStats> {                                          \
#field, [](const BackendStats& r) { return Json(r.field); } \
    }
// The key is the field name itself, made by the # operator, so renaming a backend field also
// renames its key in the document. Json(r.field) keeps the type, so a bool among these fields
// prints as true or false.
constexpr std::array<Member<BackendStats>, 15> kBackendMembers = {{
    WEXOR_FIELD(pica_backend_geometry_registry_hits),
    WEXOR_FIELD(pica_backend_stats_available),
    WEXOR_FIELD(pica_backend_geometry_cache_enabled),
    WEXOR_FIELD(pica_backend_geometry_registry_misses),
    WEXOR_FIELD(pica_backend_geometry_registry_updates),
    WEXOR_FIELD(pica_backend_geometry_registry_evictions),
    WEXOR_FIELD(pica_backend_geometry_registry_entries),
    WEXOR_FIELD(pica_backend_geometry_persistent_draws),
    WEXOR_FIELD(pica_backend_geometry_streaming_draws),
    WEXOR_FIELD(pica_backend_geometry_persistent_uploads),
    WEXOR_FIELD(pica_backend_geometry_persistent_upload_bytes),
    WEXOR_FIELD(pica_backend_geometry_streaming_uploads),
    WEXOR_FIELD(pica_backend_geometry_streaming_upload_bytes),
    WEXOR_FIELD(pica_backend_uniform_uploads),
    WEXOR_FIELD(pica_backend_uniform_upload_bytes),
}};
#undef WEXOR_FIELD

// Copies the field as it stands. For the sampled tiers this means that the _samples keys hold raw
// sample counts, not estimates of the number of calls.
#define WEXOR_FIELD(key, field)                                   \
    Member<DispatchState> {                                       \
        key, [](const DispatchState& r) { return Json(r.field); } \
    }
// For sampled nanosecond fields only: the reader applies the sample rate, so a time that was
// measured on every call would come out 64 times too large.
#define WEXOR_EST(key, field)                                                       \
    Member<DispatchState> {                                                         \
        key, [](const DispatchState& r) { return Json(EstimatedSeconds(r.field)); } \
    }
// The sampled tiers; "candidate_estimated_seconds" comes from the sum taken in the snapshot, between the
// two counts and the buckets.
constexpr std::array<Member<DispatchState>, 2> kCandidateMembers = {{
    WEXOR_FIELD("candidate_calls", candidateCalls),
    WEXOR_FIELD("candidate_samples", candidateSamples),
}};
// Each tier pairs its raw sample count with a scaled time. The four times are the same fields that
// the builder sums for candidate_estimated_seconds, so a new tier has to be added in both places
// for the sum to match its buckets.
constexpr std::array<Member<DispatchState>, 8> kBucketMembers = {{
    WEXOR_FIELD("typed_gameplay_samples", typedGameplaySamples),
    WEXOR_EST("typed_gameplay_estimated_seconds", typedGameplayNanoseconds),
    WEXOR_FIELD("compiled_samples", compiledSamples),
    WEXOR_EST("compiled_estimated_seconds", compiledNanoseconds),
    WEXOR_FIELD("true_aot_samples", trueAotSamples),
    WEXOR_EST("true_aot_estimated_seconds", trueAotNanoseconds),
    WEXOR_FIELD("unhandled_samples", unhandledSamples),
    WEXOR_EST("unhandled_estimated_seconds", unhandledNanoseconds),
}};
// Put right after the backend's members, far from the other dispatcher tables; the dispatcher's
// fields are split over several tables because their keys do not stand together in the section.
constexpr std::array<Member<DispatchState>, 3> kSourcePortMembers = {{
    WEXOR_FIELD("topscreen_source_port_calls", sourcePortCalls),
    WEXOR_FIELD("topscreen_title_logo_fade_hold_calls", titleLogoFadeHoldCalls),
    WEXOR_FIELD("topscreen_lower_composition_skips", lowerCompositionSkips),
}};
// Attempts and updates or activations are separate counters, written as the dispatcher left them;
// nothing here checks one against the other.
constexpr std::array<Member<DispatchState>, 7> kControlActionMembers = {{
    WEXOR_FIELD("topscreen_aim_projectile_cycle_attempts", aimProjectileCycleAttempts),
    WEXOR_FIELD("topscreen_aim_projectile_cycle_updates", aimProjectileCycleUpdates),
    WEXOR_FIELD("topscreen_aim_projectile_cycle_sound_calls", aimProjectileCycleSoundCalls),
    WEXOR_FIELD("topscreen_gameplay_dpad_attempts", gameplayDpadAttempts),
    WEXOR_FIELD("topscreen_lumo_view_activations", lumoViewActivations),
    WEXOR_FIELD("topscreen_velloru_queries", velloruQueries),
    WEXOR_FIELD("topscreen_velloru_activations", velloruActivations),
}};
// Counts of camera calls, put directly before the free camera's own state, so the camera keys
// stand together near the end of the section.
constexpr std::array<Member<DispatchState>, 3> kCameraCallMembers = {{
    WEXOR_FIELD("topscreen_camera_normal1_calls", cameraNormal1Calls),
    WEXOR_FIELD("topscreen_camera_update_calls", cameraUpdateCalls),
    WEXOR_FIELD("topscreen_camera_active_calls", cameraActiveCalls),
}};
// The free camera's record (the dispatcher's TopScreenFreeCameraGuestRuntime).
constexpr std::array<Member<DispatchState>, 3> kCameraMembers = {{
    Member<DispatchState>{"topscreen_camera_enabled",
                          [](const DispatchState& r) { return Json(r.freeCameraState.enabled != 0); }},
    Member<DispatchState>{"topscreen_camera_orbin_style_zoom",
                          [](const DispatchState& r) { return Json(r.freeCameraState.zoomActive != 0); }},
    Member<DispatchState>{"topscreen_camera_last_blockers",
                          [](const DispatchState& r) { return Json(r.freeCameraState.lastBlockers); }},
}};
#undef WEXOR_FIELD
#undef WEXOR_EST

// The item dispatch's counters, in the order of the section, around the two arrays and the trace.
using ItemDispatch = WexorNativeGame::TopScreenItemDispatchRuntime;
// Reads from the item dispatch record nested in the dispatch state, so the tables below are put
// with that inner record and not with the dispatcher.
#define WEXOR_FIELD(key, field)                                  \
    Member<ItemDispatch> {                                       \
        key, [](const ItemDispatch& r) { return Json(r.field); } \
    }
// A table with a single row, because its key stands alone between the extended input counters and
// the array of true results.
constexpr std::array<Member<ItemDispatch>, 1> kItemSelectionUpdateMembers = {{
    WEXOR_FIELD("topscreen_items_selection_updates", selectionUpdates),
}};
// The last key says native_fallbacks while its field is slotItemFallbacks; keys and fields differ
// in several tables, so search for both when following a value from the document back to the code.
constexpr std::array<Member<ItemDispatch>, 3> kSlotItemMembers = {{
    WEXOR_FIELD("topscreen_slot_item_attempts", slotItemAttempts),
    WEXOR_FIELD("topscreen_slot_item_overrides", slotItemOverrides),
    WEXOR_FIELD("topscreen_slot_item_native_fallbacks", slotItemFallbacks),
}};
constexpr std::array<Member<ItemDispatch>, 4> kItemEntryMembers = {{
    WEXOR_FIELD("topscreen_item_query_entries", queryEntries),
    WEXOR_FIELD("topscreen_slot_item_entries", slotItemEntries),
    WEXOR_FIELD("topscreen_items_selection_begins", selectionBegins),
    WEXOR_FIELD("topscreen_items_selection_completions", selectionCompletions),
}};
#undef WEXOR_FIELD
// These rows are written out in full because the dispatcher's helper macros are already undefined
// at this point.
constexpr std::array<Member<DispatchState>, 3> kExtendedInputMembers = {{
    Member<DispatchState>{"topscreen_input_native_updates",
                          [](const DispatchState& r) { return Json(r.inputNativeUpdates); }},
    Member<DispatchState>{"topscreen_input_zr_press_updates",
                          [](const DispatchState& r) { return Json(r.inputZrPressUpdates); }},
    Member<DispatchState>{"topscreen_input_zl_press_updates",
                          [](const DispatchState& r) { return Json(r.inputZlPressUpdates); }},
}};

// An item query as the dispatch traced it: the query PC, its caller, the game's button word, the game's
// own answer and the one given, and the four extended item inputs of that frame.
using ItemTrace = WexorNativeGame::TopScreenItemDispatchTraceRecord;
// Two things here are called flags: the key "flags" is the button word, while the four booleans
// come from input.flags by position, 0 for ZR pressed, 1 for ZL pressed, 2 for ZR held and 3 for
// ZL held. Reordering that array would swap these keys without a compile error. Both answers are
// reduced to true or false, so a nonzero answer other than 1 cannot be told from 1.
constexpr std::array<Member<ItemTrace>, 9> kItemTraceMembers = {{
    Member<ItemTrace>{"entry", [](const ItemTrace& r) { return Json(r.pc); }},
    Member<ItemTrace>{"return_pc", [](const ItemTrace& r) { return Json(r.returnAddress); }},
    Member<ItemTrace>{"flags", [](const ItemTrace& r) { return Json(r.buttons); }},
    Member<ItemTrace>{"native", [](const ItemTrace& r) { return Json(r.guestAnswer != 0); }},
    Member<ItemTrace>{"result", [](const ItemTrace& r) { return Json(r.resolvedAnswer != 0); }},
    Member<ItemTrace>{"zr_pressed", [](const ItemTrace& r) { return Json(r.input.flags[0] != 0); }},
    Member<ItemTrace>{"zl_pressed", [](const ItemTrace& r) { return Json(r.input.flags[1] != 0); }},
    Member<ItemTrace>{"zr_held", [](const ItemTrace& r) { return Json(r.input.flags[2] != 0); }},
    Member<ItemTrace>{"zl_held", [](const ItemTrace& r) { return Json(r.input.flags[3] != 0); }},
}};

using PauseTransaction = WexorNativeGame::TopScreenPauseTransactionStats;
// Two adjacent literals are joined by the compiler, so last_page_opens gets the key
// topscreen_pause_last_page_opens. As with the backend table, renaming a field renames its key.
#define WEXOR_FIELD(field)                                                                 \
    Member<PauseTransaction> {                                                             \
        "topscreen_pause_" #field, [](const PauseTransaction& r) { return Json(r.field); } \
    }
constexpr std::array<Member<PauseTransaction>, 5> kPauseTransactionMembers = {{
    WEXOR_FIELD(last_page_opens),
    WEXOR_FIELD(start_close_calls),
    WEXOR_FIELD(system_open_calls),
    WEXOR_FIELD(select_save_calls),
    WEXOR_FIELD(retired_transactions),
}};
// From the same record as the table above but put later, after the control action counters; these
// two are page values, not counts.
constexpr std::array<Member<PauseTransaction>, 2> kPausePageMembers = {{
    WEXOR_FIELD(last_closed_page),
    WEXOR_FIELD(system_source_page),
}};
#undef WEXOR_FIELD

using ItemDescription = WexorNativeGame::TopScreenItemDescriptionRuntime;
// The builder also walks this table for its keys alone when there is no description runtime, so a
// row added here gets its zero in that case without further work.
constexpr std::array<Member<ItemDescription>, 2> kItemDescriptionMembers = {{
    Member<ItemDescription>{"topscreen_item_description_toggles",
                            [](const ItemDescription& r) { return Json(r.toggles); }},
    Member<ItemDescription>{"topscreen_item_description_redraws",
                            [](const ItemDescription& r) { return Json(r.redraws); }},
}};

using WideItems = WexorNativeGame::TopScreenWideItemsRuntime::Statistics;
#define WEXOR_FIELD(key, field)                               \
    Member<WideItems> {                                       \
        key, [](const WideItems& r) { return Json(r.field); } \
    }
// Read from the statistics member of the wide items runtime; without that runtime the builder
// passes an empty record, so the keys stay in the document.
constexpr std::array<Member<WideItems>, 5> kWideItemsMembers = {{
    WEXOR_FIELD("topscreen_wide_pages", pageProjections),
    WEXOR_FIELD("topscreen_wide_items_draws", itemPageDraws),
    WEXOR_FIELD("topscreen_wide_items_cursor_draws", cursorProjections),
    WEXOR_FIELD("topscreen_items_inset_updates", insetUpdates),
    WEXOR_FIELD("topscreen_gear_model_draws", gearModelDraws),
}};
#undef WEXOR_FIELD

// The gameplay runtime hands its counters out under their keys; a key it does not name counts 0.
constexpr std::array<const char*, 13> kGameplayKeys = {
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
};

#define WEXOR_FIELD(key, field)                                     \
    Member<ProjectionState> {                                       \
        key, [](const ProjectionState& r) { return Json(r.field); } \
    }
// Reduces a stored number to true or false: 0 gives false, and 1 and 2 both give true. The plain
// variant above would print the number itself, which changes the JSON type a reader gets.
#define WEXOR_FLAG(key, field)                                           \
    Member<ProjectionState> {                                            \
        key, [](const ProjectionState& r) { return Json(r.field != 0); } \
    }
// Put early in the section, next to the pause transaction counters, while the other pause counters
// of the projection state follow much later.
constexpr std::array<Member<ProjectionState>, 3> kPauseTargetMembers = {{
    WEXOR_FIELD("topscreen_pause_target_observations", pauseRouteResolutions),
    WEXOR_FIELD("topscreen_pause_target_commands", pauseTargetsStored),
    WEXOR_FIELD("topscreen_pause_target_rewrites", pauseTargetsApplied),
}};
// Five counters and then two flags that describe the last state seen, so the last two do not add
// up over time as the others do.
constexpr std::array<Member<ProjectionState>, 7> kPauseChildMembers = {{
    WEXOR_FIELD("topscreen_pause_child_suppressions", pauseChildSuppressions),
    WEXOR_FIELD("topscreen_pause_child_native_draws", pauseDrawPassThroughs),
    WEXOR_FIELD("topscreen_pause_page_composition_calls", pauseDrawRedraws),
    WEXOR_FIELD("topscreen_pause_page_redraws", pauseSuppressionsRedrawn),
    WEXOR_FIELD("topscreen_pause_page_redraw_skips", pauseSuppressionsOther),
    WEXOR_FLAG("topscreen_pause_last_route_active", pauseRouteActive),
    WEXOR_FLAG("topscreen_pause_last_children_suppressed", pauseLastChildrenSuppressed),
}};
// The policy's half of the temporal state.
constexpr std::array<Member<ProjectionState>, 8> kPolicyTemporalMembers = {{
    WEXOR_FLAG("pending_target", pauseTargetPending),
    WEXOR_FIELD("pending_target_renderer", pauseTargetOwner),
    WEXOR_FLAG("draw_native_transition_latched", pauseRouting.child_latch),
    WEXOR_FLAG("draw_suppression_delay_armed", pauseRouting.page_seen),
    WEXOR_FIELD("draw_suppression_delay_commands", pauseRouting.target_hold),
    Member<ProjectionState>{
        "page_redraw_delay_calls",
        [](const ProjectionState& r) { return Json(static_cast<std::uint16_t>(r.pausePageRedraw.redraw_hold)); }},
    WEXOR_FLAG("page_redraw_active", pausePageRedrawActive),
    WEXOR_FLAG("pending_child_restore", pauseChildActive),
}};
#undef WEXOR_FIELD
#undef WEXOR_FLAG

#define WEXOR_FIELD(key, field)                                   \
    Member<DispatchState> {                                       \
        key, [](const DispatchState& r) { return Json(r.field); } \
    }
// The same reduction to true or false for the dispatcher's record. The field argument is pasted as
// text, so a nested path such as rendererVisibilityRoute.owner_conflict works like a plain member.
#define WEXOR_FLAG(key, field)                                         \
    Member<DispatchState> {                                            \
        key, [](const DispatchState& r) { return Json(r.field != 0); } \
    }
// The dispatcher's half of the temporal state.
constexpr std::array<Member<DispatchState>, 14> kDispatchTemporalMembers = {{
    WEXOR_FIELD("viewport_draw_phase", viewportDrawPhase),
    WEXOR_FIELD("overlay_viewport_draw_phase", overlayViewportDrawPhase),
    WEXOR_FIELD("touch_coordinate_update_phase", touchCoordinateUpdatePhase),
    WEXOR_FLAG("alternate_renderer_restore", alternateRendererRestore),
    WEXOR_FIELD("aot_route_previous_runtime_mode", aotRouteState.previous_pause_state),
    WEXOR_FIELD("aot_route_transition_phase", aotRouteState.release_latch),
    WEXOR_FIELD("aot_route_remaining_calls", aotRouteState.release_hold),
    WEXOR_FLAG("touch_runtime_scene_latch", touchRuntimeSceneLatch),
    WEXOR_FIELD("renderer_visibility_fade_step", rendererVisibilityRoute.fade_step),
    WEXOR_FIELD("renderer_visibility_delay_calls", rendererVisibilityRoute.hold_updates),
    WEXOR_FLAG("renderer_visibility_conflict", rendererVisibilityRoute.owner_conflict),
    WEXOR_FLAG("pause_controller_routed_latch", pauseControllerRoutedLatch),
    WEXOR_FIELD("pause_controller_draw_phase", pauseControllerDrawPhase),
    WEXOR_FIELD("pending_items_selection", itemDispatchRuntime.pendingSelection),
}};
#undef WEXOR_FIELD
#undef WEXOR_FLAG

using RouteState = WexorNativeGame::TopScreenPauseRouteState;
// Uses the same three fields as the aot_route keys of the temporal state, but is given
// pauseRouteState, where those read aotRouteState. The two sets may differ, and both are in the
// document.
constexpr std::array<Member<RouteState>, 3> kRouteStateMembers = {{
    Member<RouteState>{"previous_runtime_mode", [](const RouteState& r) { return Json(r.previous_pause_state); }},
    Member<RouteState>{"transition_phase", [](const RouteState& r) { return Json(r.release_latch); }},
    Member<RouteState>{"remaining_calls", [](const RouteState& r) { return Json(r.release_hold); }},
}};

// The pause draw inputs in their record order; the pause marker after the runtime mode is not reported.
using PauseInputs = WexorNativeGame::TopScreenPauseDrawInputs;
#define WEXOR_FIELD(key, field)                                 \
    Member<PauseInputs> {                                       \
        key, [](const PauseInputs& r) { return Json(r.field); } \
    }
// Written without reduction to true or false, so has_scene and the other yes-or-no keys print in
// the stored field's own type, unlike the flags of the temporal state.
constexpr std::array<Member<PauseInputs>, 16> kPauseInputMembers = {{
    WEXOR_FIELD("has_scene", scene_present),
    WEXOR_FIELD("scene_mode", scene_state),
    WEXOR_FIELD("scene_variant", scene_substate),
    WEXOR_FIELD("scene_sequence", scene_phase),
    WEXOR_FIELD("runtime_mode", pause_state),
    WEXOR_FIELD("native_transition_active", child_screen_active),
    WEXOR_FIELD("alternate_path_ready", alternate_gate),
    WEXOR_FIELD("alternate_path_visible", alternate_open),
    WEXOR_FIELD("suppression_override", page_redraw_marker),
    WEXOR_FIELD("any_page_gate_active", any_page_open),
    WEXOR_FIELD("gear_state", pause_owner_a),
    WEXOR_FIELD("items_state", pause_owner_b),
    WEXOR_FIELD("dungeon_map_state", pause_owner_c),
    WEXOR_FIELD("system_state", pause_owner_d),
    WEXOR_FIELD("selector_state", pause_child_mode),
    WEXOR_FIELD("touch_button_state", touch_button_state),
}};
#undef WEXOR_FIELD

// The free camera's last ownership decision as read from the guest; the signed fields stay signed.
using Ownership = WexorNativeGame::TopScreenFreeCameraOwnershipInput;
// The casts decide how the bits are read: a wordA of 0xFFFFFFFF prints as -1 and not as
// 4294967295, and a cameraSetting of 0xFFFF prints as -1 through the 16-bit cast. Members without
// a cast print in their own type.
constexpr std::array<Member<Ownership>, 12> kOwnershipMembers = {{
    Member<Ownership>{"game_mode", [](const Ownership& r) { return Json(static_cast<std::int32_t>(r.wordA)); }},
    Member<Ownership>{"entrance_index", [](const Ownership& r) { return Json(static_cast<std::int32_t>(r.wordB)); }},
    Member<Ownership>{"cutscene_index", [](const Ownership& r) { return Json(r.wordC); }},
    Member<Ownership>{"scene", [](const Ownership& r) { return Json(r.contextValue); }},
    Member<Ownership>{"is_main_camera", [](const Ownership& r) { return Json(r.mainCamera != 0); }},
    Member<Ownership>{"has_player", [](const Ownership& r) { return Json(r.heroPresent != 0); }},
    Member<Ownership>{"player_state_flags_1", [](const Ownership& r) { return Json(r.heroState); }},
    Member<Ownership>{"player_state_flags_2", [](const Ownership& r) { return Json(r.heroState2); }},
    Member<Ownership>{"status", [](const Ownership& r) { return Json(r.cameraValue); }},
    Member<Ownership>{"setting", [](const Ownership& r) { return Json(static_cast<std::int16_t>(r.cameraSetting)); }},
    Member<Ownership>{"right_stick_x", [](const Ownership& r) { return Json(r.stickX); }},
    Member<Ownership>{"right_stick_y", [](const Ownership& r) { return Json(r.stickY); }},
}};

// Each counter keeps its position, zeros included, so an index in the JSON array is the index in
// the C++ array. Starting from an explicit array makes an empty one print as [] and not as null.
template <std::size_t N>
Json Counters(const std::array<std::uint64_t, N>& counters) {
    Json array = Json::array();
    for (const std::uint64_t value : counters) {
        array.push_back(value);
    }
    return array;
}

// Stands in for a missing record, so the tables can be applied without a null check at each field.
// Callers that pass a literal nullptr must name the type, since it cannot be deduced from it.
template <typename Record>
const Record& OrEmpty(const Record* record) {
    // One value-initialized instance per record type, kept for the whole program, so the returned
    // reference stays valid. Given a real record, the reference is only good for as long as the
    // caller's record is.
    static const Record kEmpty{};
    return record != nullptr ? *record : kEmpty;
}

// A session without the extension reports a fresh one: every counter 0, nothing pending.
const WexorNativeGame::ObjectBankExtension& EmptyObjectBank() {
    // Declared before the extension that is built on it: statics are destroyed in reverse order of
    // construction, so the memory is still there when the extension goes away. Both are built on
    // the first call and then shared.
    static WexorNativeGame::NativeA32Memory memory;
    static const WexorNativeGame::ObjectBankExtension kEmpty(memory);
    return kEmpty;
}

}  // namespace

// Each part is read only when its pointer is set; otherwise its fields stay as the record was
// constructed. Counters are copied where they are small records, but the IPC map, the dispatch and
// projection states and the error text are kept as pointers, so the result must not outlive the
// session.
NativeA32RuntimeProfileSources ReadA32RuntimeProfileSources(const NativeA32WindowSummaryInputs& inputs) {
    NativeA32RuntimeProfileSources sources;
    // Only reported, not used as a switch: the counters below are read and written whether
    // profiling was asked for or not.
    sources.enabled = inputs.launch != nullptr && inputs.launch->profileA32Runtime;
    if (inputs.process != nullptr) {
        sources.timing = inputs.process->TimingStats();
    }
    if (inputs.host_services != nullptr) {
        sources.host = inputs.host_services->RuntimeProfile();
        // Points at the host services' own map and does not copy it, so calls counted before the
        // section is built still show up in it.
        sources.ipcNameCounts = &inputs.host_services->IpcNameCounts();
        sources.svcEventCount = inputs.host_services->SvcEventCount();
    }
    if (inputs.submission_queue != nullptr) {
        sources.queue = inputs.submission_queue->RuntimeProfile();
    }
    // A headless run has no backend: the all-zero record every backend answers.
    if (inputs.render_backend != nullptr) {
        sources.backend = inputs.render_backend->GetNativePicaBackendStats();
    }
    // Both pointers are passed on even when null; the builder replaces a missing state with an
    // empty record.
    sources.dispatch = inputs.input_state;
    sources.projection = inputs.projection_state;
    // The gameplay runtime hangs off the dispatch state, so both pointers are checked, the outer
    // one first.
    if (inputs.input_state != nullptr && inputs.input_state->gameplay != nullptr) {
        const WexorNativeGame::TopScreenGameplayRuntime& gameplay = *inputs.input_state->gameplay;
        const auto counters = gameplay.SummaryCounters();
        // The list of pairs is copied, while the error text on the next line is only pointed at.
        sources.gameplayCounters.assign(counters.begin(), counters.end());
        sources.tavikExtError = &gameplay.LastError();
    }
    return sources;
}

// The temporary record lives until the whole return expression is done, so its pointers are used
// only while the inputs are there. A caller that already holds a record can go straight to
// BuildA32RuntimeProfileMembers.
Json BuildA32RuntimeProfileSection(const NativeA32WindowSummaryInputs& inputs) {
    return BuildA32RuntimeProfileMembers(ReadA32RuntimeProfileSources(inputs));
}

// The statements below define the document's layout: each adds its keys at the end, so moving one
// moves its keys. The records are only read, never changed.
Json BuildA32RuntimeProfileMembers(const NativeA32RuntimeProfileSources& sources) {
    const ProcessTiming& timing = sources.timing;
    const HostProfile& host = sources.host;
    const QueueProfile& queue = sources.queue;
    const BackendStats& backend = sources.backend;
    // An empty dispatch state still has pointer members of its own, so each one used below is
    // checked separately before it is followed.
    const DispatchState& dispatch = OrEmpty(sources.dispatch);
    const ProjectionState& projection = OrEmpty(sources.projection);
    // The four sampled times, summed with wrap-around like the counters.
    const std::uint64_t sampledNanoseconds = dispatch.typedGameplayNanoseconds + dispatch.compiledNanoseconds +
                                             dispatch.trueAotNanoseconds + dispatch.unhandledNanoseconds;

    Json section = Json::object();
    section["enabled"] = sources.enabled;
    section["sample_rate_denominator"] = kNativeA32RuntimeProfileSampleRate;
    Put(section, kProcessMembers, timing);
    // Comes from the host services and not from the process timing, so it need not agree with
    // svc_calls just above it.
    section["svc_event_count"] = sources.svcEventCount;
    // Immediates past 255 count in the totals only.
    Json svcs = Json::array();
    // The index is the SVC immediate, and the call and time arrays are read at the same position.
    // With 3 calls and 2000 ns at index 50, the entry has immediate 50, calls 3 and seconds of
    // about 0.000002.
    for (std::size_t immediate = 0; immediate < timing.svc_calls_by_number.size(); ++immediate) {
        // Immediates that were never called are left out, so readers must look at the immediate
        // value and not at the position in the list.
        if (timing.svc_calls_by_number[immediate] != 0) {
            Json entry = Json::object();
            entry["immediate"] = immediate;
            entry["calls"] = timing.svc_calls_by_number[immediate];
            entry["seconds"] = Seconds(timing.svc_nanoseconds_by_number[immediate]);
            svcs.push_back(std::move(entry));
        }
    }
    section["svc_by_immediate"] = std::move(svcs);
    Json ipc = Json::array();
    // Without host services the list is empty, but its key is still written.
    if (sources.ipcNameCounts != nullptr) {
        for (const auto& [name, calls] : *sources.ipcNameCounts) {
            Json entry = Json::object();
            // Passed through the text helper because nlohmann's dump throws by default on a string
            // that is not valid UTF-8, and one bad name would then cost the whole document.
            entry["name"] = NativeA32WindowSummaryText(name);
            entry["calls"] = calls;
            ipc.push_back(std::move(entry));
        }
    }
    section["ipc_by_name"] = std::move(ipc);
    Put(section, kFileSystemMembers, host);
    Put(section, kFallbackMembers, timing);
    Put(section, kCandidateMembers, dispatch);
    // Scaled once from the integer sum, so it can differ in the last digits from the sum of the
    // four estimates that follow.
    section["candidate_estimated_seconds"] = EstimatedSeconds(sampledNanoseconds);
    Put(section, kBucketMembers, dispatch);

    Put(section, kGspMembers, host);
    Put(section, kSubmissionMembers, queue);
    Put(section, kBackendMembers, backend);

    Put(section, kSourcePortMembers, dispatch);
    Put(section, kPauseTargetMembers, projection);
    // Held in a variable because it is used twice, here and for the page members further down, and
    // both tables should show the same record.
    const PauseTransaction& pause =
        dispatch.pauseTransaction != nullptr ? dispatch.pauseTransaction->Stats() : OrEmpty<PauseTransaction>(nullptr);
    Put(section, kPauseTransactionMembers, pause);
    if (dispatch.itemDescription != nullptr) {
        Put(section, kItemDescriptionMembers, *dispatch.itemDescription);
    } else {
        // Only the keys are used here; the readers are not called, since there is no record to
        // hand them.
        for (const Member<ItemDescription>& member : kItemDescriptionMembers) {
            section[member.key] = 0u;
        }
    }
    Put(section, kWideItemsMembers,
        dispatch.wideItems != nullptr ? dispatch.wideItems->statistics : OrEmpty<WideItems>(nullptr));
    // The table and not the runtime decides which keys appear and in what order; a counter whose
    // name is missing from the table is dropped. If the runtime names only topscreen_dash_frames
    // with 12, that key gets 12 and the others 0.
    for (const char* key : kGameplayKeys) {
        std::uint64_t value = 0;
        for (const auto& [name, count] : sources.gameplayCounters) {
            // Compares the characters, since equal names from different places need not share an
            // address. The search runs on after a match, so for a repeated name the last count
            // wins.
            if (std::strcmp(name, key) == 0) {
                value = count;
            }
        }
        section[key] = value;
    }
    // The error may name a file whose path is not UTF-8.
    section["topscreen_tavik_ext_error"] =
        sources.tavikExtError != nullptr ? NativeA32WindowSummaryText(*sources.tavikExtError) : "";
    // The extension's list ends with its pending flag, which is a flag here.
    const WexorNativeGame::ObjectBankExtension& objectBank =
        dispatch.objectBank != nullptr ? *dispatch.objectBank : EmptyObjectBank();
    const auto objectBankCounters = objectBank.SummaryCounters();
    // Stops one short of the end to leave out the pending entry. Writing the test as i + 1 < size
    // also handles an empty list, where size - 1 would wrap to a huge number. With 5 entries,
    // indexes 0 to 3 are written.
    for (std::size_t i = 0; i + 1 < objectBankCounters.size(); ++i) {
        section[objectBankCounters[i].first] = objectBankCounters[i].second;
    }
    // Asked from the extension directly, so it is written under its own key and not under the name
    // the list gives it.
    section["object_bank_pending"] = objectBank.Pending();
    const WexorNativeGame::TopScreenRainStatistics rain = dispatch.rainAdapter != nullptr
                                                              ? dispatch.rainAdapter->Statistics()
                                                              : WexorNativeGame::TopScreenRainStatistics{};
    // The keys come from the rain record itself, so a default record goes through the same call,
    // and a new entry there shows up in the document without any change here.
    for (const auto& [key, value] : rain.SummaryEntries()) {
        section[key] = value;
    }
    Put(section, kControlActionMembers, dispatch);
    Put(section, kPausePageMembers, pause);
    Put(section, kPauseChildMembers, projection);

    // Writes null when no inputs were recorded, so a reader can tell that apart from recorded
    // inputs that happen to be zero.
    section["topscreen_pause_last_inputs"] =
        projection.pauseDrawInputsValid != 0 ? Object(kPauseInputMembers, projection.pauseDrawInputs) : Json(nullptr);
    section["topscreen_pause_route_state"] = Object(kRouteStateMembers, dispatch.pauseRouteState);
    Json temporal = Object(kDispatchTemporalMembers, dispatch);
    // Adds the policy's keys after the dispatcher's in the same object. The two tables share no
    // key at present; a shared one would have the dispatcher's value replaced here.
    Put(temporal, kPolicyTemporalMembers, projection);
    section["topscreen_temporal_state"] = std::move(temporal);
    Put(section, kCameraCallMembers, dispatch);
    Put(section, kCameraMembers, dispatch);
    // Has no validity flag like the pause inputs, so a session in which no decision was made shows
    // the record's initial values as an ordinary object.
    section["topscreen_camera_last_ownership"] = Object(kOwnershipMembers, dispatch.freeCameraState.lastOwnershipInput);
    const ItemDispatch& items = dispatch.itemDispatchRuntime;
    section["topscreen_item_query_calls"] = Counters(items.queryOverrideCalls);
    Json trace = Json::array();
    // The records are written in the order the container stores them, with no sorting and no
    // filter.
    for (const ItemTrace& record : items.trace) {
        trace.push_back(Object(kItemTraceMembers, record));
    }
    section["topscreen_item_query_trace"] = std::move(trace);
    Put(section, kExtendedInputMembers, dispatch);
    Put(section, kItemSelectionUpdateMembers, items);
    // Built like topscreen_item_query_calls above, from its own array; the two stand apart because
    // the trace, the input counters and the selection updates come between them.
    section["topscreen_item_query_true_results"] = Counters(items.queryTrueAnswers);
    Put(section, kSlotItemMembers, items);
    Put(section, kItemEntryMembers, items);
    return section;
}

}  // namespace WexorA32Window
