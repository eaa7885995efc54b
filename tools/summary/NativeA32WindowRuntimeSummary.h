#pragma once

// The run summary written at the end of a scripted or benchmark run to the launch's "--output" file. The
// inputs name what the summary reads (none of it is changed). The document always has its 70 top-level
// members in one fixed order; a member whose section this build does not fill yet is null. Filled are the
// schema and authority, the structural scenario, the frame, refresh and VBlank counters, the PICA
// composition counters, the realtime
// pacing, the guest clock, the initial preparation, the shader source cache, the integrated UI
// section (the HD font counters, the texture override pack's state and the override runtime's counters and
// targets) and, in the runtime profile, the single-screen gameplay runtime's counters and extra-animation error.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

struct WexorNativeGameLaunch;

namespace WexorNativeGame {
struct NativeFrameRateContract;
class NativePresentationScheduler;
class NativeFrameRatePolicy;
class NativeTemporalEventLedger;
class TopScreenTextureOverrideRuntime;
class NativeA32DmrHostServices;
class NativeScenarioBootstrap;
struct WexorPicaVulkanShaderSourceCache;
class NativePreparationScreen;
class NativeRealtimeRefreshPacer;
class WexorNativePicaCompositionTracker;
}  // namespace WexorNativeGame

namespace WexorA32Window {

struct NativeHostFrameStats;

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
    const WexorNativeGame::NativeFrameRateContract* frameRateContract = nullptr;
    const WexorNativeGame::NativePresentationScheduler* presentationScheduler = nullptr;
    const WexorNativeGame::NativeFrameRatePolicy* frameRatePolicy = nullptr;
    const WexorNativeGame::NativeTemporalEventLedger* temporalLedger = nullptr;
    const NativeHostFrameStats* hostFrameStats = nullptr;
    // The launch's output file; no summary is written without one.
    std::filesystem::path outputPath;
    // The HD font runtime's counters under their summary keys ("hd_font_...").
    std::span<const std::pair<const char*, std::uint64_t>> hdFontCounters;
    // The single-screen gameplay runtime's counters ("topscreen_...") and its last extra-animation error
    // ("topscreen_tavik_ext_error"), in the runtime profile; absent without that runtime.
    std::span<const std::pair<const char*, std::uint64_t>> topScreenGameplayCounters;
    const std::string* topScreenTavikExtError = nullptr;
    // Whether a TopScreen texture override pack was loaded ("topscreen_texture_override_pack_loaded"), and
    // the override runtime the session made over it ("topscreen_texture_override_pica", null without one).
    bool textureOverridePackLoaded = false;
    const WexorNativeGame::TopScreenTextureOverrideRuntime* textureOverrideRuntime = nullptr;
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

// Prints the host services' file-system request line (on every run), then, only when an output path is
// given, builds the document and writes it through a temporary file and a rename. A failed write throws
// std::runtime_error "could not write JSON file: " and the path; the caller lets it end the run.
void WriteNativeA32WindowRuntimeSummary(const NativeA32WindowSummaryInputs& inputs);

}  // namespace WexorA32Window
