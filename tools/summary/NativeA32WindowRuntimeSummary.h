#pragma once

// The run summary written at the end of a scripted or benchmark run to the launch's "--output" file. The
// inputs name what the summary reads (none of it is changed); in this build it holds the counters handed
// in as key and value pairs (the HD font runtime's, under the integrated UI section; the single-screen gameplay
// runtime's at the top level) and, in the integrated UI section, the texture override pack's state and the
// override runtime's counters and targets, after the schema; it is written only when an output path is given.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>

struct WexorNativeGameLaunch;

namespace WexorNativeGame {
struct NativeFrameRateContract;
class NativePresentationScheduler;
class NativeFrameRatePolicy;
class NativeTemporalEventLedger;
class TopScreenTextureOverrideRuntime;
}  // namespace WexorNativeGame

namespace WexorA32Window {

struct NativeHostFrameStats;

struct NativeA32WindowSummaryInputs {
    const WexorNativeGameLaunch* launch = nullptr;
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
    // ("topscreen_tavik_ext_error"), at the top level; absent without that runtime.
    std::span<const std::pair<const char*, std::uint64_t>> topScreenGameplayCounters;
    const std::string* topScreenTavikExtError = nullptr;
    // Whether a TopScreen texture override pack was loaded ("topscreen_texture_override_pack_loaded"), and
    // the override runtime the session made over it ("topscreen_texture_override_pica", null without one).
    bool textureOverridePackLoaded = false;
    const WexorNativeGame::TopScreenTextureOverrideRuntime* textureOverrideRuntime = nullptr;
};

// Writes the summary as one JSON object through a temporary file beside the output, then renames it, so a
// failed run never leaves half a summary; false with the reason in `error` (when given) on failure.
bool WriteNativeA32WindowRuntimeSummary(const NativeA32WindowSummaryInputs& inputs, std::string* error = nullptr);

}  // namespace WexorA32Window
