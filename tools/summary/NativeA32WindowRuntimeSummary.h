#pragma once

// The run summary written at the end of a scripted or benchmark run to the launch's "--output" file: frame
// counts, savestates, pacing and frame times, the frame-rate contract, input, audio, the guest process and
// its supervisor calls, PICA submission and presentation counters, UI runtime statistics, compiled-code
// statistics, the A32 runtime profile and the graphics settings in force. The document always has its 70
// top-level members in one fixed order; a member whose source is missing takes its absent value (null, or
// zeros and empty lists where its section says so), never left out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
class NativeHdFontRuntime;
}  // namespace WexorNativeGame

namespace wexor::ui {
class OrbinUiRastelRenderer;
}

namespace WexorNativeGame {
class NativeA32InputTimeline;
class NativeA32PlayerTimingProbe;
class NativeControlConfigRuntime;
struct NativeA32InputDiagnostics;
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

// What the run summary reads, one member per source in a fixed order, filled by the window session just
// before the call. Every pointer is non-owning and may be null (a headless run has no window, a
// conversion run no frame loop): the members it feeds then take their absent values, never left out. The
// writer changes only the scene view and player timing probes (captured once), and the event arrays it
// moves into the document (null in their owners afterwards).
struct NativeA32WindowSummaryInputs {
    // The output path, the savestate paths, the HUD config path, the audio switches, the UI profile and
    // the title module's switches.
    const WexorNativeGameLaunch* launch = nullptr;
    const std::shared_ptr<WexorNativeGame::NativeControlConfigRuntime>* control_config_runtime = nullptr;
    const WexorNativeGame::TopScreenUiConfig* topscreen_ui_config = nullptr;
    const std::optional<WexorNativeGame::NativeScenarioBootstrap>* scenario_bootstrap = nullptr;
    const WexorNativeGame::NativeHdFontRuntime* hd_font_runtime = nullptr;
    const bool* hd_font_pack_loaded = nullptr;
    const std::filesystem::path* quick_state_path = nullptr;
    const WexorNativeGame::NativeA32DmrHostServices* host_services = nullptr;
    const WexorNativeGame::NativeFrameRatePolicy* frame_rate_policy = nullptr;
    WexorNativeGame::NativeA32SceneViewProbe* scene_view_probe = nullptr;
    WexorNativeGame::NativeA32PlayerTimingProbe* player_timing_probe = nullptr;
    const WexorNativeGame::NativeTemporalEventLedger* temporal_event_ledger = nullptr;
    const WexorNativeGame::NativeA32PlayerTemporalBridge* player_temporal_bridge = nullptr;
    NativeWidescreenProjectionState* projection_state = nullptr;  // its trace arrays are moved
    const bool* compiled_functions_enabled = nullptr;
    const bool* whole_aot_available = nullptr;
    const bool* whole_aot_enabled = nullptr;
    const bool* manual_compiled_functions_enabled = nullptr;
    WexorNativeGame::NativeA32Process* process = nullptr;  // its memory is read
    const WexorNativeGame::WexorNativeUiLifecycleBridge* ui_lifecycle_bridge = nullptr;
    // The native-block callbacks' state: the free-camera axis, the single-screen routing (Start's latch,
    // the gameplay-action consumer's counters), the single-screen runtimes and the dispatch counters.
    const NativeCandidateDispatchState* input_state = nullptr;
    const WexorNativeGame::WexorNativePicaSubmissionQueue* submission_queue = nullptr;
    const Args* run_args = nullptr;
    Frelk::RastelWindow* window = nullptr;                   // asked for its frame limit
    const Frelk::GfxRenderingAPI* render_backend = nullptr;  // none headless: asked for its PICA statistics
    const WexorNativeGame::WexorNativeA32UiTextureProvider* ui_texture_provider = nullptr;
    const WexorNativeGame::TopScreenVelloruTextRuntime* song_text_runtime = nullptr;
    const wexor::ui::OrbinUiRastelRenderer* orbin_ui_renderer = nullptr;
    const WexorNativeGame::NativeA32InputTimeline* input_timeline = nullptr;
    const NativeHostFrameSeconds* phase_timing = nullptr;
    const WexorNativeGame::NativeA32InputDiagnostics* input_diagnostics = nullptr;
    NativeInputConsumerDiagnostics* input_consumer_diagnostics = nullptr;  // its transitions are moved
    const NativeControlPollingState* control_polling_state = nullptr;
    const WexorNativeGame::WexorPicaVulkanShaderSourceCache* shader_source_cache = nullptr;
    Vuri::AudioPlayer* audio_player = nullptr;  // none headless or with "--disable-audio"
    const WexorNativeGame::NativeA32ProcessRunResult* process_run_kind = nullptr;  // null before any run
    const std::uint32_t* guest_refresh_frames = nullptr;
    const std::uint32_t* run_frames = nullptr;
    const std::uint64_t* presentation_frames = nullptr;
    // The guest clock's VBlank deadline, the refreshes that found it already passed and the largest overshoot.
    const std::uint64_t* next_vblank_tick = nullptr;
    const std::uint64_t* late_vblank_deadlines = nullptr;
    const std::uint64_t* maximum_vblank_deadline_overshoot_ticks = nullptr;
    const NativeSavestateStats* savestate_stats = nullptr;
    const WexorNativeGame::NativePresentationScheduler* presentation_scheduler = nullptr;
    const WexorNativeGame::NativeVisualSampleCadence* visual_sample_cadence = nullptr;
    const std::uint64_t* visual_continuity_epoch = nullptr;
    const NativePicaDrainStats* frame_composition_stats = nullptr;
    const NativeVisualPresentationCounters* visual_interpolation_stats = nullptr;
    const WexorNativeGame::WexorPicaVisualInterpolationTiming* visual_interpolation_timing = nullptr;
    const std::uint64_t* vblanks = nullptr;
    const NativeGuestAudioStats* dsp_mix_stats = nullptr;
    // The session's display-transfer, draw and transition logs, moved into the document.
    nlohmann::json* display_transfer_events = nullptr;
    nlohmann::json* draw_events = nullptr;
    nlohmann::json* recent_visual_transitions = nullptr;
    // The run limits' clock state; no section reads it.
    const WexorNativeGame::WindowDemoTimingState* demo_timing_state = nullptr;
    const Frelk::RendererDuomar::PicaFrameCompositionPolicy* frame_composition_policy = nullptr;
    const WexorNativeGame::NativeRealtimeRefreshPacer* refresh_pacer = nullptr;
    const bool* visual_interpolation_active = nullptr;
    NativeAudioOutputDiagnostics* audio_stream_stats = nullptr;  // its two event lists are moved
    const WexorNativeGame::NativePcmContinuityDiagnostics* pcm_continuity = nullptr;
    const std::vector<std::int16_t>* pcm_samples = nullptr;
    const bool* screenshot_written = nullptr;
    const std::uint64_t* scene_views_published = nullptr;
    // The run and guest frames of the automated save (empty until it happened).
    const std::optional<std::uint32_t>* automated_save_actual_run_frame = nullptr;
    const std::optional<std::uint32_t>* automated_save_actual_guest_frame = nullptr;
    const NativeBenchmarkWindowStats* benchmark_window = nullptr;
    const std::unique_ptr<Frelk::Renderer::FrameTimeDistribution>* frame_time_distribution = nullptr;
    const bool* thread_cpu_ledger_requested = nullptr;
    const std::array<WexorNativeGame::CpuPhaseTotals, WexorNativeGame::CpuPhaseProbe::kCpuPhaseCount>*
        thread_cpu_ledger = nullptr;
    const WexorNativeGame::WexorNativePicaCompositionTracker* composition_tracker = nullptr;
    // The session's handle of the loaded TopScreen texture override pack (it holds null when none was
    // loaded), and the override runtime the session made over it (empty without a pack).
    const WexorNativeGame::TopScreenTextureOverridePack* const* texture_override_pack = nullptr;
    const std::optional<WexorNativeGame::TopScreenTextureOverrideRuntime>* texture_override_runtime = nullptr;
    const WexorNativeGame::NativePreparationScreen* preparation_screen = nullptr;
    const std::array<std::vector<wexor::ui::UiPrimitive>, 10>* topscreen_presentations = nullptr;
    const WexorNativeGame::WexorPicaPresentationScheduler* pica_presentation_scheduler = nullptr;
    const bool* parallel_presentation = nullptr;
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
