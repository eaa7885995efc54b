/*
 * Gathers one run's counters, probe captures and event logs into a single ordered JSON document
 * and writes it to the launch's output path. The writer first takes the readings that should not
 * shift while the document is built, then sets each root key to null so that the order is fixed,
 * and finally lets the section builders overwrite those nulls. Small helpers here build the clock,
 * pacing, preparation and shader cache sections, turning a null source into null members. Two
 * further functions serve text and event lists: one keeps strings valid UTF-8, the other moves a
 * list out of its owner. Because lists and captures are consumed on the way, the order of the
 * steps in the writer matters.
 */
#include "tools/summary/NativeA32WindowRuntimeSummary.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/session/NativePreparationScreen.h"
#include "app/timing/NativeRealtimeRefreshPacer.h"
#include "runtime/pica/composition/WexorNativePicaCompositionTracker.h"
#include "runtime/pica/plan/WexorPicaVulkanShaderSourceCache.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrText.h"
#include "tools/automation/NativeScenarioBootstrap.h"
#include "tools/diagnostics/FramebufferScreenshot.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "tools/summary/NativeA32RuntimeProfileSection.h"
#include "tools/summary/NativeBenchmarkWindowSection.h"
#include "tools/summary/NativeCompiledFunctionsSection.h"
#include "tools/summary/NativeFrameRateSection.h"
#include "tools/summary/NativeIntegratedUiSection.h"
#include "tools/summary/NativePicaCompositionSection.h"
#include "tools/summary/NativeSavestatesSection.h"
#include "app/launch/WexorNativeGameLaunch.h"
#include "game/timing/NativeA32SceneViewProbe.h"
#include "game/topscreen/WexorUiProfile.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "tools/summary/NativeGuestProcessSections.h"
#include "tools/summary/NativeRunStateSections.h"
#include "tools/summary/NativeVisualInterpolationSection.h"
#include "game/gameplay/NativeA32PlayerTimingSnapshot.h"
#include "tools/summary/NativeBlockEntryTraceSections.h"
#include "tools/summary/NativeHidInputSection.h"
#include "tools/summary/NativePlayerTimingSection.h"
#include "tools/summary/NativeTopScreenSettingsSection.h"
#include "app/window/NativeSingleScreenRouting.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"

namespace WexorA32Window {

namespace {

// Every member is there; one whose source is missing is null.
nlohmann::ordered_json GuestClock(const NativeA32WindowSummaryInputs& inputs) {
    // Null stands for "no source" and 0 for "counted nothing", so a reader of the summary can tell
    // the two apart.
    const auto counter = [](const std::uint64_t* source) {
        return source != nullptr ? nlohmann::ordered_json(*source) : nlohmann::ordered_json(nullptr);
    };
    nlohmann::ordered_json clock = nlohmann::ordered_json::object();
    // Both branches are wrapped in the JSON type because the conditional operator needs one common
    // type for a number and a null.
    clock["system_ticks"] = inputs.host_services != nullptr
                                ? nlohmann::ordered_json(inputs.host_services->SystemTicks())
                                : nlohmann::ordered_json(nullptr);
    clock["next_vblank_tick"] = counter(inputs.next_vblank_tick);
    clock["late_vblank_deadlines"] = counter(inputs.late_vblank_deadlines);
    const std::uint64_t* overshoot = inputs.maximum_vblank_deadline_overshoot_ticks;
    clock["maximum_vblank_deadline_overshoot_ticks"] = counter(overshoot);
    // Ticks become seconds by dividing by the console clock rate: an overshoot of 134055928 ticks
    // is written as 0.5. The pointer is tested before it is read, so a missing source gives null
    // here as it does for the tick count.
    clock["maximum_vblank_deadline_overshoot_seconds"] =
        overshoot != nullptr ? nlohmann::ordered_json(static_cast<double>(*overshoot) / kNativeA32SystemTicksPerSecond)
                             : nlohmann::ordered_json(nullptr);
    return clock;
}

// The statistics are the record taken before the root is built; the elapsed time is read now.
nlohmann::ordered_json RealtimePacing(const WexorNativeGame::NativeRealtimeRefreshPacer* pacer,
                                      const std::optional<WexorNativeGame::NativeRealtimePacingStats>& stats) {
    using Json = nlohmann::ordered_json;
    // Takes a callable instead of a value, so the body runs only when the pacer exists. Passing
    // pacer->Enabled() directly would dereference a null pacer before the test could be made.
    const auto from = [&](const auto& read) { return pacer != nullptr ? Json(read()) : Json(nullptr); };
    // The default record merely keeps s usable when stats is empty. With a null pacer its zeros
    // are not written, since each read of s below goes through the pacer test.
    const WexorNativeGame::NativeRealtimePacingStats s = stats.value_or(WexorNativeGame::NativeRealtimePacingStats{});
    Json section = Json::object();
    section["enabled"] = from([&] { return pacer->Enabled(); });
    // This flag and the basis text are constants, written even when there is no pacer.
    section["multimedia_scheduling_active"] = false;
    section["high_resolution_wait_available"] = from([&] { return pacer->HighResolutionWaitAvailable(); });
    section["basis"] = "realtime_when_no_frame_limit";
    section["waits"] = from([&] { return s.waits; });
    section["deadline_misses"] = from([&] { return s.deadline_misses; });
    section["carried_deadline_debt"] = from([&] { return s.carried_deadline_debt; });
    section["deadline_resyncs"] = from([&] { return s.deadline_resyncs; });
    section["sleep_seconds"] = from([&] { return s.sleep_seconds; });
    section["spin_seconds"] = from([&] { return s.spin_seconds; });
    section["host_loop_seconds"] = from([&] { return pacer->ElapsedSeconds(); });
    section["presentation_intervals"] = from([&] { return s.presentation_intervals; });
    // The mean, like the RMS error below, is asked of the pacer at this point and not taken from
    // the copied record, so it must stay inside a callable.
    section["mean_interval_seconds"] = from([&] { return pacer->MeanIntervalSeconds(); });
    section["minimum_interval_seconds"] = from([&] { return s.minimum_interval_seconds; });
    section["maximum_interval_seconds"] = from([&] { return s.maximum_interval_seconds; });
    section["rms_interval_error_seconds"] = from([&] { return pacer->RmsIntervalErrorSeconds(); });
    section["maximum_interval_error_seconds"] = from([&] { return s.maximum_interval_error_seconds; });
    section["maximum_lateness_seconds"] = from([&] { return s.maximum_lateness_seconds; });
    // A target rate of 0 is written as null, the same as a missing pacer, so a number here is
    // never zero.
    section["target_refresh_hz"] =
        pacer != nullptr && pacer->TargetRateHz() != 0 ? Json(pacer->TargetRateHz()) : Json(nullptr);
    return section;
}

// With no screen the section keeps its shape: the six measured members become null and the note is
// still written.
nlohmann::ordered_json InitialPreparation(const WexorNativeGame::NativePreparationScreen* screen) {
    nlohmann::ordered_json section = nlohmann::ordered_json::object();
    // The reader receives the screen by reference after the null test, so the lambdas below need
    // no test of their own.
    const auto put = [&](const char* key, const auto& read) {
        section[key] = screen != nullptr ? nlohmann::ordered_json(read(*screen)) : nlohmann::ordered_json(nullptr);
    };
    using Screen = WexorNativeGame::NativePreparationScreen;
    put("parts", [](const Screen& s) { return s.TotalPrograms(); });
    put("startup_seconds", [](const Screen& s) { return s.StartupSeconds(); });
    put("wait_seconds", [](const Screen& s) { return s.WaitSeconds(); });
    put("first_frames", [](const Screen& s) { return s.FirstFramesObserved(); });
    put("first_frames_seconds", [](const Screen& s) { return s.FirstFramesSeconds(); });
    // True only in the finished phase; a run that ends in an earlier phase reports false, and a
    // missing screen reports null.
    put("completed", [](const Screen& s) { return s.CurrentPhase() == Screen::kFinished; });
    section["note"] = kNativeInitialPreparationNote;
    return section;
}

// Sizes are read from the cache's containers at the time of the call, while hits and misses are
// its running counters.
nlohmann::ordered_json ShaderSourceCache(const WexorNativeGame::WexorPicaVulkanShaderSourceCache* cache) {
    nlohmann::ordered_json section = nlohmann::ordered_json::object();
    // Unlike the helper in the preparation section, this one takes a finished value. The argument
    // is evaluated before the call, so each caller has to guard its own access to the cache.
    const auto put = [&](const char* key, auto value) {
        section[key] = cache != nullptr ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
    };
    // The 0 is a placeholder that avoids touching a null cache; the helper then discards it and
    // writes null.
    put("vertex_entries", cache != nullptr ? cache->vertexSources.size() : 0);
    put("vertex_structural_entries", cache != nullptr ? cache->vertexStructuralStates.size() : 0);
    put("vertex_hits", cache != nullptr ? cache->vertexHits : 0);
    put("vertex_misses", cache != nullptr ? cache->vertexMisses : 0);
    put("fragment_entries", cache != nullptr ? cache->fragmentSources.size() : 0);
    put("fragment_hits", cache != nullptr ? cache->fragmentHits : 0);
    put("fragment_misses", cache != nullptr ? cache->fragmentMisses : 0);
    return section;
}

}  // namespace

// This order becomes the order of the document. A key assigned in the writer but absent from this
// list would be appended after "authority", and a listed key that nobody fills stays null. The
// list and the member count in the header must change together: too many entries do not compile,
// too few leave empty names that would add a "" member.
const std::array<std::string_view, kNativeA32WindowSummaryRootMembers> kNativeA32WindowSummaryRootKeys = {
    "schema",
    "structural_scenario",
    "frames",
    "run_frames",
    "guest_refresh_frames",
    "presentation_frames",
    "pica_composition",
    "topscreen_gameplay_primitives",
    "topscreen_presentations",
    "vblanks",
    "savestates",
    "realtime_pacing",
    "guest_clock",
    "initial_preparation",
    "benchmark_window",
    "frame_rate",
    "temporal_event_ledger",
    "player_timing",
    "native_scene_view",
    "hid_input",
    "dsp_audio",
    "draws_submitted",
    "refreshes_with_native_draws",
    "display_transfers_submitted",
    "gpu_completions_queued",
    "pica_completions_recorded",
    "p3d_completions_delivered",
    "ppf_completions_delivered",
    "pending_gpu_completions",
    "pica_drain_passes",
    "maximum_pica_drain_passes_per_refresh",
    "pending_draws",
    "pending_completion_markers",
    "pending_display_transfers",
    "process_run_kind",
    "ui_profile",
    "graphics_settings",
    "topscreen_config",
    "topscreen_settings",
    "process_state_fingerprint",
    "memory_state_fingerprint",
    "memory_content_fingerprint",
    "system_ticks",
    "lcd_force_black",
    "top_framebuffer",
    "bottom_framebuffer",
    "display_transfer_events",
    "draw_events",
    "recent_svc_events",
    "filesystem_svc_events",
    "ipc_svc_events",
    "last_svc_by_thread",
    "threads",
    "screenshot_written",
    "visual_interpolation",
    "enmag_trace",
    "ui_lifecycle_trace",
    "game_state_trace",
    "orbin_integrated_ui",
    "renderer_queue_events",
    "renderer_queue_call_counts",
    "renderer_command_queue_state",
    "widescreen_projection",
    "a32_block_profile",
    "compiled_functions",
    "true_aot_blocks",
    "a32_runtime_profile",
    "phase_timing",
    "shader_source_cache",
    "authority",
};

// Judges one sequence at a time by its lead byte, its continuation bytes and the decoded code
// point. A failed sequence costs just its first byte, and scanning resumes at the next one, so
// good text after a bad byte survives. For the bytes C3 28, C3 asks for a second byte, 28 is not a
// continuation, so C3 is escaped and 28 is kept as "(".
std::string NativeA32WindowSummaryText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[at]);
        std::size_t length = 0;
        std::uint32_t lowest = 0;
        // The lead byte fixes the sequence length and the lowest code point that length may
        // encode. Bytes 80 to C1 and F5 to FF match no branch and leave the length at 0, which
        // marks them invalid.
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            lowest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            lowest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            lowest = 0x10000;
        }
        // The length test comes before any continuation byte is read, so a sequence cut off at the
        // end of the text is rejected without reading past it.
        bool valid = length != 0 && at + length <= text.size();
        // The mask strips the length marker from the lead byte: it is 1F for two bytes, 0F for
        // three and 07 for four. With length 0 the result is meaningless, but valid is already
        // false.
        std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        // Each continuation byte adds six bits. For E2 82 AC the code goes from 2 to 82 to 20AC
        // (hexadecimal), which is above the three-byte minimum of 800 and so passes the range test
        // below.
        for (std::size_t i = 1; valid && i < length; ++i) {
            const auto next = static_cast<std::uint8_t>(text[at + i]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8 either.
        valid = valid && code >= lowest && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (valid) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            // Escapes a single byte and steps by one, so the loop always advances, even on a byte
            // that starts nothing.
            out += WexorNativeGame::EscapeNativeA32GuestBytes(text.substr(at, 1));
            ++at;
        }
    }
    return out;
}

// The exchange moves the content out and assigns null in one step. The conversion is needed
// because the document uses the ordered JSON type; objects inside the list arrive with their keys
// sorted, since the plain JSON type stores them that way.
nlohmann::ordered_json TakeNativeA32WindowSummaryList(nlohmann::json& list) {
    return nlohmann::ordered_json(std::exchange(list, nlohmann::json()));
}

// Works in three stages: readings and captures, a skeleton of null members, then the sections. The
// first stage comes before the skeleton so that the values passed to several builders are taken
// once.
void WriteNativeA32WindowRuntimeSummary(const NativeA32WindowSummaryInputs& inputs) {
    if (inputs.host_services != nullptr) {
        inputs.host_services->WriteFsRequestSummary();
    }
    // Nothing below runs without an output path, so in that case the probes make no capture and
    // the event lists stay with their owners. Past this point the launch is known to be non-null,
    // which the final write relies on.
    if (inputs.launch == nullptr || inputs.launch->outputPath.empty()) {
        return;
    }
    // The guest's lists, then the scene view and the player timing read from guest memory now (each probe
    // counts its capture and keeps its error, which its section reports), then the UI primitive lists.
    NativeGuestProcessLists guestLists = BuildGuestProcessLists(inputs);
    // Stays empty unless both the probe and the process exist; the section builder is handed the
    // empty optional and the inputs. The player timing below follows the same rule.
    std::optional<WexorNativeGame::NativeA32SceneViewSnapshot> sceneView;
    if (inputs.scene_view_probe != nullptr && inputs.process != nullptr) {
        sceneView = inputs.scene_view_probe->Capture(inputs.process->Memory());
    }
    std::optional<WexorNativeGame::NativeA32PlayerTimingSnapshot> playerTiming;
    if (inputs.player_timing_probe != nullptr && inputs.process != nullptr) {
        playerTiming = inputs.player_timing_probe->Capture(inputs.process->Memory());
    }
    nlohmann::ordered_json presentations = BuildTopScreenPresentations(inputs);
    // One snapshot serves both the benchmark window's VSync flag and the graphics settings
    // section, so the two cannot disagree if a setting changes meanwhile.
    const Frelk::Wexor::GraphicsSettings graphics = Frelk::Wexor::GraphicsSettingsRuntime::Instance().Snapshot();
    const bool vsync = graphics.Presentation.VSync;
    std::optional<WexorNativeGame::NativeRealtimePacingStats> pacingStats;
    if (inputs.refresh_pacer != nullptr) {
        pacingStats = inputs.refresh_pacer->Stats();
    }
    // Read ahead of the document and handed to the benchmark section later, so the value does not
    // depend on how long the sections before it take to build.
    const double benchmarkHostSeconds = BenchmarkWindowHostSeconds(inputs);
    nlohmann::ordered_json summary = nlohmann::ordered_json::object();
    // Ordered JSON appends a new key and keeps the place of an existing one. Setting all keys now
    // lets the sections below be filled in any order: "hid_input" is assigned long after
    // "dsp_audio" yet still precedes it in the file.
    for (const std::string_view key : kNativeA32WindowSummaryRootKeys) {
        summary[std::string(key)] = nullptr;
    }
    // Generic over the pointer type because the frame counts are 32-bit and the others 64-bit.
    const auto counter = [](const auto* source) {
        return source != nullptr ? nlohmann::ordered_json(*source) : nlohmann::ordered_json(nullptr);
    };
    summary["schema"] = "wexor_native_a32_vulkan_runtime_v1";
    // Both the pointer and the optional behind it must be set; otherwise the null from the
    // skeleton remains. The scenario is dumped to text and parsed again to change JSON type, and
    // the replace handler substitutes U+FFFD for invalid UTF-8, where the default handler would
    // throw.
    if (inputs.scenario_bootstrap != nullptr && inputs.scenario_bootstrap->has_value()) {
        // The bootstrap's own document keeps its own member order.
        summary["structural_scenario"] = nlohmann::ordered_json::parse(
            (*inputs.scenario_bootstrap)->ToJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    // "frames" and "guest_refresh_frames" share one source and so always carry the same number.
    summary["frames"] = counter(inputs.guest_refresh_frames);
    summary["run_frames"] = counter(inputs.run_frames);
    summary["guest_refresh_frames"] = counter(inputs.guest_refresh_frames);
    summary["presentation_frames"] = counter(inputs.presentation_frames);
    summary["pica_composition"] = BuildPicaCompositionSection(
        inputs.composition_tracker != nullptr ? &inputs.composition_tracker->Stats() : nullptr);
    // The HUD list is copied out before the whole object is moved on the next line; swapping the
    // two would read a moved-from value. The builder must supply "gameplay_hud", because at()
    // throws on a missing key.
    summary["topscreen_gameplay_primitives"] = presentations.at("gameplay_hud");
    summary["topscreen_presentations"] = std::move(presentations);
    summary["vblanks"] = counter(inputs.vblanks);
    summary["savestates"] = BuildSavestatesSection(inputs);
    summary["realtime_pacing"] = RealtimePacing(inputs.refresh_pacer, pacingStats);
    summary["guest_clock"] = GuestClock(inputs);
    summary["initial_preparation"] = InitialPreparation(inputs.preparation_screen);
    summary["benchmark_window"] = BuildBenchmarkWindowSection(inputs, vsync, benchmarkHostSeconds);
    summary["frame_rate"] = BuildFrameRateSection(inputs);
    summary["temporal_event_ledger"] = BuildTemporalEventLedgerSection(inputs);
    summary["native_scene_view"] = BuildSceneViewSection(inputs, sceneView);
    summary["dsp_audio"] = BuildDspAudioSection(inputs);
    PutPicaSubmissionMembers(summary, inputs);
    // A conversion run never ran the guest: the default kind.
    summary["process_run_kind"] =
        static_cast<unsigned>(inputs.process_run_kind != nullptr ? inputs.process_run_kind->status : 0);
    summary["ui_profile"] = WexorNativeGame::WexorUiProfileName(
        inputs.launch != nullptr ? inputs.launch->uiProfile : WexorNativeGame::WexorUiProfile::Wexor);
    summary["graphics_settings"] = BuildGraphicsSettingsSection(inputs.launch, graphics);
    // The lists are given up here, so guestLists must not be read after this call.
    PutGuestProcessMembers(summary, inputs, std::move(guestLists));
    summary["visual_interpolation"] = BuildVisualInterpolationSection(inputs);
    summary["topscreen_config"] = BuildTopScreenConfigMember(inputs.launch);
    // The gameplay-action consumer's counters sit in the single-screen routing the callbacks' state points at.
    const WexorNativeGame::TopScreenGameplayActionConsumerStats* gameplayActions = nullptr;
    if (inputs.input_state != nullptr && inputs.input_state->singleScreenRouting != nullptr) {
        gameplayActions = &inputs.input_state->singleScreenRouting->consumerStats;
    }
    summary["topscreen_settings"] =
        BuildTopScreenSettingsSection(inputs.launch, inputs.topscreen_ui_config, gameplayActions);
    PutBlockEntryTraceMembers(summary, inputs);
    // The builder takes the probe and the projection state by reference, so both are tested first.
    // If either is missing, "player_timing" keeps its null; if just the process was missing, the
    // section is still built, with an empty capture.
    if (inputs.player_timing_probe != nullptr && inputs.projection_state != nullptr) {
        summary["player_timing"] =
            BuildPlayerTimingSection(*inputs.player_timing_probe, playerTiming, *inputs.projection_state);
    }
    summary["hid_input"] = BuildHidInputSection(inputs);
    summary["orbin_integrated_ui"] = BuildIntegratedUiSection(inputs);
    summary["compiled_functions"] = BuildCompiledFunctionsSection(inputs);
    summary["a32_runtime_profile"] = BuildA32RuntimeProfileSection(inputs);
    summary["shader_source_cache"] = ShaderSourceCache(inputs.shader_source_cache);
    summary["authority"] = "wexor_a32_process_pica_vulkan";
    // Must stay last: the file receives the document as it stands here, and a member set
    // afterwards would not be in it.
    WexorNativeGame::WriteJsonFile(inputs.launch->outputPath, summary);
}

}  // namespace WexorA32Window
