#pragma once
// Developer diagnostics the frame start runs, each switched on by its own environment variable:
//   - the ambient-occlusion and display sequences: JSON arrays of steps, each due at a frame, that
//     change the graphics settings (persisted, preset Custom) and print one line per step. A sequence is
//     parsed on first use; a malformed one throws std::runtime_error from every tick, because a sequence
//     that fails to read is not kept. At most one step is taken per frame, in order.
//   - the automatic grass rules: one placement rule per grass texture the scene shows (at most 128),
//     optionally only the texture whose hash a filter names.
//   - the slow-frame-start trace: seven phase times, printed when they add up to 10 ms or more.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/settings/records/GrassTextureSelector.h"

namespace Frelk::Wexor {

class GraphicsSettingsRuntime;

struct AoDiagnosticStep {
    std::uint64_t frame = 0;
    int quality = 0;  // -1 off, 0 GTAO at quality 0, 1 GTAO at quality 1
};

struct DisplayDiagnosticStep {
    std::uint64_t frame = 0;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<float> scale;
    std::optional<std::uint8_t> mode;
    bool confirm = false;
    std::string text;  // the element as compact JSON
};

// Throw "AO diagnostic sequence must be an array", "Invalid AO diagnostic frame/quality", "Display
// diagnostic sequence must be an array", "Display diagnostic frames must increase", "Invalid display
// diagnostic <key>" (a key of the wrong type, or a number its setting cannot hold) or the parser's error.
std::vector<AoDiagnosticStep> ParseAoDiagnosticSequence(std::string_view json);
std::vector<DisplayDiagnosticStep> ParseDisplayDiagnosticSequence(std::string_view json);

// A parsed sequence with its cursor: Tick takes the next step when its frame has come.
template <typename Step>
class DiagnosticSequence {
public:
    explicit DiagnosticSequence(std::vector<Step> steps) : steps_(std::move(steps)) {}
    const Step* Due(std::uint64_t frame) {
        if (cursor_ >= steps_.size() || frame < steps_[cursor_].frame) {
            return nullptr;
        }
        return &steps_[cursor_++];
    }

private:
    std::vector<Step> steps_;
    std::size_t cursor_ = 0;
};

void ApplyAoDiagnosticStep(GraphicsSettingsRuntime& runtime, const AoDiagnosticStep& step, std::uint64_t frame,
                           std::FILE* out);
void ApplyDisplayDiagnosticStep(GraphicsSettingsRuntime& runtime, const DisplayDiagnosticStep& step,
                                std::uint64_t frame, std::FILE* out);

// The process-wide sequences of KESTROWE_AO_DIAGNOSTIC_SEQUENCE and KESTROWE_DISPLAY_DIAGNOSTIC_SEQUENCE.
void TickAmbientOcclusionDiagnostics(GraphicsSettingsRuntime& runtime, std::uint64_t frame);
void TickDisplayDiagnostics(GraphicsSettingsRuntime& runtime, std::uint64_t frame);

inline constexpr std::size_t kMaxAutomaticGrassRules = 128;

// The WEXOR_GRAPHICS_GRASS_HASH filter: the text as a hexadecimal number, 0 (no filter) when it is
// absent, empty or not wholly hexadecimal.
std::uint64_t ParseGrassHashFilter(const char* text);
// The settings with one rule per matching selector (ids from 1, at most 128) and the automatic grass
// values, or nullopt when no selector matched.
std::optional<GraphicsSettings> AutomaticGrassSettings(GraphicsSettings settings,
                                                       std::span<const GrassTextureSelector> selectors,
                                                       std::uint64_t hashFilter);

}  // namespace Frelk::Wexor

namespace Frelk {

// The seven phases of a frame start, timed when KESTROWE_FRAME_START_TIMING is "1".
class FrameStartTiming {
public:
    enum Phase { Settings, PresentWait, Transitions, Fence, Retire, Acquire, Finish, kPhaseCount };
    using Clock = std::chrono::steady_clock;

    explicit FrameStartTiming(bool enabled);
    // Ends the phase at the current time.
    void Mark(Phase phase);
    // The "KESTROWE_SLOW_FRAME_START ..." line when the phases add up to 10 ms or more, else empty.
    std::string SlowLine(std::uint64_t frame) const;
    bool Enabled() const { return enabled_; }
    void SetPhaseMilliseconds(Phase phase, double milliseconds) { phases_[phase] = milliseconds; }

private:
    bool enabled_;
    Clock::time_point last_;
    std::array<double, kPhaseCount> phases_{};
};

}  // namespace Frelk
