#pragma once

// The run summary written at the end of a scripted or benchmark run to the launch's "--output" file. The
// inputs name what the summary reads (none of it is changed). The document always has its 70 top-level
// members in one fixed order; a member whose section this build does not fill yet is null. Filled are the
// schema and authority, the structural scenario, the frame, refresh and VBlank counters, the PICA
// composition counters, the savestates, the realtime pacing, the guest clock, the initial preparation, the
// benchmark window, the frame rate, the shader source cache, the integrated UI section, the compiled-function
// section, the A32 runtime profile, and the run's end state: the temporal ledger, the scene view, DSP audio, the PICA
// submission counters, the run kind, the UI profile, the graphics settings, the guest process with its SVC events and
// threads, the UI primitive lists and the visual interpolation; and the HUD settings, the block-entry hub's traces,
// renderer queues, projection and block profile, the true-AOT blocks, the phase timing, the player timing
// and the HID input.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tools/diagnostics/CpuPhaseProbe.h"

struct Args;
struct WexorNativeGameLaunch;

namespace Frelk {
class GfxRenderingAPI;
class RastelWindow;
namespace Renderer {
struct FrameTimeDistribution;
}
namespace RendererDuomar {
struct PicaFrameCompositionPolicy;
}
}  // namespace Frelk

namespace Vuri {
class AudioPlayer;
}

namespace wexor::ui {
struct UiPrimitive;
}

namespace WexorNativeGame {
class NativeA32Process;
class NativeA32SceneViewProbe;
class NativeTemporalEventLedger;
class WexorNativePicaSubmissionQueue;
class WexorPicaPresentationScheduler;
struct NativeA32ProcessRunResult;
struct NativePcmContinuityDiagnostics;
struct WexorPicaVisualInterpolationTiming;
class NativePresentationScheduler;
class NativeFrameRatePolicy;
class NativeVisualSampleCadence;
class NativeA32PlayerTemporalBridge;
class TopScreenTextureOverrideRuntime;
struct TopScreenTextureOverridePack;
struct WindowDemoTimingState;
class NativeA32DmrHostServices;
class NativeScenarioBootstrap;
struct WexorPicaVulkanShaderSourceCache;
class NativePreparationScreen;
class NativeRealtimeRefreshPacer;
class WexorNativePicaCompositionTracker;
class WexorNativeUiLifecycleBridge;
class WexorNativeA32UiTextureProvider;
class TopScreenVelloruTextRuntime;
}  // namespace WexorNativeGame

namespace wexor::ui {
class OrbinUiRastelRenderer;
}

namespace DuomarRecomp::Input {
class AxisInputAccumulator;
}

namespace WexorNativeGame {
class NativeA32InputTimeline;
class NativeA32PlayerTimingProbe;
class NativeControlConfigRuntime;
struct NativeA32InputDiagnostics;
struct NativeA32PolledButtonLatch;
struct TopScreenGameplayActionConsumerStats;
struct TopScreenUiConfig;
}  // namespace WexorNativeGame

namespace WexorA32Window {

struct NativeControlPollingState;
struct NativeHostFrameSeconds;
struct NativeInputConsumerDiagnostics;
struct NativeAudioOutputDiagnostics;
struct NativeBenchmarkWindowStats;
struct NativeGuestAudioStats;
struct NativePicaDrainStats;
struct NativeVisualPresentationCounters;
struct NativeSavestateStats;
struct NativeWidescreenProjectionState;
struct NativeCandidateDispatchState;

struct NativeA32WindowSummaryInputs {
    const WexorNativeGameLaunch* launch = nullptr;
    // Every pointer may be null (a headless run has no window, a conversion run no frame loop): the member
    // it feeds is then written null, never left out.
    const WexorNativeGame::NativeA32DmrHostServices* host_services = nullptr;
    const std::optional<WexorNativeGame::NativeScenarioBootstrap>* scenario_bootstrap = nullptr;
    const std::uint32_t* guest_refresh_frames = nullptr;
    const std::uint32_t* run_frames = nullptr;
    const std::uint64_t* presentation_frames = nullptr;
    const std::uint64_t* vblanks = nullptr;
    // The guest clock's VBlank deadline, the refreshes that found it already passed and the largest overshoot.
    const std::uint64_t* next_vblank_tick = nullptr;
    const std::uint64_t* late_vblank_deadlines = nullptr;
    const std::uint64_t* maximum_vblank_deadline_overshoot_ticks = nullptr;
    const WexorNativeGame::WexorPicaVulkanShaderSourceCache* shader_source_cache = nullptr;
    const WexorNativeGame::NativePreparationScreen* preparation_screen = nullptr;
    const WexorNativeGame::NativeRealtimeRefreshPacer* refresh_pacer = nullptr;
    const WexorNativeGame::WexorNativePicaCompositionTracker* composition_tracker = nullptr;
    // The savestate section's sources: the quick state path, the counts, and the run and guest frames of
    // the automated save (empty until it happened).
    const std::filesystem::path* quick_state_path = nullptr;
    const NativeSavestateStats* savestate_stats = nullptr;
    const std::optional<std::uint32_t>* automated_save_actual_run_frame = nullptr;
    const std::optional<std::uint32_t>* automated_save_actual_guest_frame = nullptr;
    // The benchmark window's sources.
    const Args* run_args = nullptr;
    Frelk::RastelWindow* window = nullptr;  // asked for its frame limit
    const NativeBenchmarkWindowStats* benchmark_window = nullptr;
    const std::unique_ptr<Frelk::Renderer::FrameTimeDistribution>* frame_time_distribution = nullptr;
    const bool* thread_cpu_ledger_requested = nullptr;
    const std::array<WexorNativeGame::CpuPhaseTotals, WexorNativeGame::CpuPhaseProbe::kCpuPhaseCount>*
        thread_cpu_ledger = nullptr;
    const bool* parallel_presentation = nullptr;
    // The run limits' clock state; no section reads it.
    const WexorNativeGame::WindowDemoTimingState* demo_timing_state = nullptr;
    // The frame-rate section's sources.
    const WexorNativeGame::NativeFrameRatePolicy* frame_rate_policy = nullptr;
    const WexorNativeGame::NativePresentationScheduler* presentation_scheduler = nullptr;
    const WexorNativeGame::NativeVisualSampleCadence* visual_sample_cadence = nullptr;
    const WexorNativeGame::NativeA32PlayerTemporalBridge* player_temporal_bridge = nullptr;
    const bool* visual_interpolation_active = nullptr;
    const Frelk::RendererDuomar::PicaFrameCompositionPolicy* frame_composition_policy = nullptr;
    const std::uint64_t* visual_continuity_epoch = nullptr;
    NativeWidescreenProjectionState* projection_state = nullptr;  // its trace arrays are moved
    // The end state of the run: the temporal ledger, the scene view (captured by the writer, so the probe
    // is changed), the DSP mix and the audio output (whose two event lists are moved into the document),
    // the PICA submission counters and queue, how the guest last ran, the guest process (its memory is
    // read), the session's draw, display-transfer and transition logs (moved), the screenshot flag, the
    // ten UI primitive lists and the visual interpolation's totals, timing and scheduler.
    const WexorNativeGame::NativeTemporalEventLedger* temporal_event_ledger = nullptr;
    WexorNativeGame::NativeA32SceneViewProbe* scene_view_probe = nullptr;
    const std::uint64_t* scene_views_published = nullptr;
    const NativeGuestAudioStats* dsp_mix_stats = nullptr;
    const WexorNativeGame::NativePcmContinuityDiagnostics* pcm_continuity = nullptr;
    const std::vector<std::int16_t>* pcm_samples = nullptr;
    Vuri::AudioPlayer* audio_player = nullptr;  // none headless or with "--disable-audio"
    NativeAudioOutputDiagnostics* audio_stream_stats = nullptr;
    const NativePicaDrainStats* frame_composition_stats = nullptr;
    const WexorNativeGame::WexorNativePicaSubmissionQueue* submission_queue = nullptr;
    const Frelk::GfxRenderingAPI* render_backend = nullptr;  // none headless: asked for its PICA statistics
    const WexorNativeGame::NativeA32ProcessRunResult* process_run_kind = nullptr;  // null before any run
    WexorNativeGame::NativeA32Process* process = nullptr;
    nlohmann::json* display_transfer_events = nullptr;
    nlohmann::json* draw_events = nullptr;
    nlohmann::json* recent_visual_transitions = nullptr;
    const bool* screenshot_written = nullptr;
    const std::array<std::vector<wexor::ui::UiPrimitive>, 10>* topscreen_presentations = nullptr;
    const NativeVisualPresentationCounters* visual_interpolation_stats = nullptr;
    const WexorNativeGame::WexorPicaVisualInterpolationTiming* visual_interpolation_timing = nullptr;
    const WexorNativeGame::WexorPicaPresentationScheduler* pica_presentation_scheduler = nullptr;
    // The HUD settings, the block-entry hub's traces with the frame-phase totals, the player timing and the
    // HID input: the session's HUD configuration and gameplay-action counters, the run's phase totals, the
    // player timing probe (captured once by the writer), the control configuration's shared handle, the
    // input polling state, the free-camera axis and the start latch, the input timeline and its
    // diagnostics, and the input consumer diagnostics (whose transitions are moved).
    const WexorNativeGame::TopScreenUiConfig* topscreen_ui_config = nullptr;
    const WexorNativeGame::TopScreenGameplayActionConsumerStats* gameplay_action_stats = nullptr;
    const NativeHostFrameSeconds* phase_timing = nullptr;
    WexorNativeGame::NativeA32PlayerTimingProbe* player_timing_probe = nullptr;
    const std::shared_ptr<WexorNativeGame::NativeControlConfigRuntime>* control_config_runtime = nullptr;
    const NativeControlPollingState* control_polling_state = nullptr;
    const DuomarRecomp::Input::AxisInputAccumulator* free_camera_axis = nullptr;
    const WexorNativeGame::NativeA32PolledButtonLatch* start_button_latch = nullptr;
    const WexorNativeGame::NativeA32InputTimeline* input_timeline = nullptr;
    const WexorNativeGame::NativeA32InputDiagnostics* input_diagnostics = nullptr;
    NativeInputConsumerDiagnostics* input_consumer_diagnostics = nullptr;
    // The launch's output file; no summary is written without one.
    std::filesystem::path outputPath;
    // The HD font runtime's counters under their summary keys ("hd_font_...").
    std::span<const std::pair<const char*, std::uint64_t>> hdFontCounters;
    // The single-screen gameplay runtime's counters ("topscreen_...") and its last extra-animation error
    // ("topscreen_tavik_ext_error"), in the runtime profile; zeros and "" without that runtime.
    std::span<const std::pair<const char*, std::uint64_t>> topScreenGameplayCounters;
    const std::string* topScreenTavikExtError = nullptr;
    // The session's handle of the loaded TopScreen texture override pack (it holds null when none was
    // loaded: "topscreen_texture_override_pack_loaded"), and the override runtime the session made over it
    // ("topscreen_texture_override_pica", null while the optional is empty).
    const WexorNativeGame::TopScreenTextureOverridePack* const* texture_override_pack = nullptr;
    const std::optional<WexorNativeGame::TopScreenTextureOverrideRuntime>* texture_override_runtime = nullptr;
    // The rest of the integrated UI section's sources and the compiled-function section's session flags.
    // A missing UI source gives its counters as 0 (and the runtime profile as ""), a missing flag false.
    const NativeCandidateDispatchState* input_state = nullptr;
    const WexorNativeGame::WexorNativeUiLifecycleBridge* ui_lifecycle_bridge = nullptr;
    const wexor::ui::OrbinUiRastelRenderer* orbin_ui_renderer = nullptr;
    const WexorNativeGame::WexorNativeA32UiTextureProvider* ui_texture_provider = nullptr;
    const WexorNativeGame::TopScreenVelloruTextRuntime* song_text_runtime = nullptr;
    const bool* hd_font_pack_loaded = nullptr;
    const bool* compiled_functions_enabled = nullptr;
    const bool* whole_aot_available = nullptr;
    const bool* whole_aot_enabled = nullptr;
    const bool* manual_compiled_functions_enabled = nullptr;
};

// The console's system clock rate, in ticks per second.
inline constexpr double kNativeA32SystemTicksPerSecond = 268111856.0;

// The fixed note of the "initial_preparation" section.
inline constexpr const char* kNativeInitialPreparationNote =
    "The guest waits for the startup preparation; the first frames render under the preparation screen until "
    "they run within budget. The benchmark window starts after it.";

// The document's top-level keys, in the order they are written.
inline constexpr std::size_t kNativeA32WindowSummaryRootMembers = 70;
extern const std::array<std::string_view, kNativeA32WindowSummaryRootMembers> kNativeA32WindowSummaryRootKeys;

// A string the writer did not make itself (a path, a name, an error), as document text: valid UTF-8 is kept
// and every other byte becomes "\xNN", so serialising the document never fails on it.
std::string NativeA32WindowSummaryText(std::string_view text);

// Takes a session list (an event log, a trace) out of its owner into the document, leaving null behind, so
// that no list is held twice; a list an earlier document of the run took is written as the null it left.
nlohmann::ordered_json TakeNativeA32WindowSummaryList(nlohmann::json& list);

// Prints the host services' file-system request line (on every run), then, only when an output path is
// given, builds the document and writes it through a temporary file and a rename. Building it moves the
// session's event logs into the document (null in their owners afterwards) and captures the scene view. A failed write
// throws std::runtime_error "could not write JSON file: " and the path; the caller lets it end the run.
void WriteNativeA32WindowRuntimeSummary(const NativeA32WindowSummaryInputs& inputs);

}  // namespace WexorA32Window
