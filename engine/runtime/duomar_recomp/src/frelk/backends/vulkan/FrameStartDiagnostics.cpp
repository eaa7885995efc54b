/*
 * Applies scripted settings changes at chosen frames and measures how long the start of a frame
 * takes. Each tick function owns a sequence parsed from a JSON environment variable on first use;
 * when a step is due, it edits a snapshot of the settings, applies it to the runtime and logs a
 * line. Malformed sequences are refused with an exception instead of being partly used. The grass
 * functions build placement rules from texture selectors, and FrameStartTiming splits elapsed time
 * into phases and reports slow frames.
 */
#include "frelk/backends/vulkan/FrameStartDiagnostics.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"

namespace Frelk::Wexor {
namespace {

// Malformed JSON throws nlohmann's own parse error and a non-array throws std::runtime_error, so a
// caller that wants both has to catch std::exception.
nlohmann::json ParseArray(std::string_view json, const char* notArray) {
    nlohmann::json parsed = nlohmann::json::parse(json);
    if (!parsed.is_array()) {
        throw std::runtime_error(notArray);
    }
    return parsed;
}

// The element's "frame" when it is an unsigned integer above the previous one.
std::optional<std::uint64_t> NextFrame(const nlohmann::json& element, std::uint64_t previous) {
    if (!element.is_object()) {
        return std::nullopt;
    }
    const auto frame = element.find("frame");
    // The callers start with previous at 0, so frame 0 is refused, as are repeated and descending
    // frames. The type test comes before get, which would otherwise convert a negative or
    // fractional number.
    if (frame == element.end() || !frame->is_number_unsigned() || frame->get<std::uint64_t>() <= previous) {
        return std::nullopt;
    }
    return frame->get<std::uint64_t>();
}

// The integer when the value is one that T holds; nlohmann's get<T>() would truncate instead, so that
// 4294967296 read as an int is 0 and -1 read as unsigned is its maximum.
template <typename T>
std::optional<T> CheckedInteger(const nlohmann::json& value) {
    // The unsigned test has to come first, because is_number_integer is also true for unsigned
    // values and reading a large one as int64 would turn it negative.
    if (value.is_number_unsigned()) {
        const std::uint64_t number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            return static_cast<T>(number);
        }
    } else if (value.is_number_integer()) {
        const std::int64_t number = value.get<std::int64_t>();
        if (std::in_range<T>(number)) {
            return static_cast<T>(number);
        }
    }
    return std::nullopt;
}

std::optional<float> CheckedFloat(const nlohmann::json& value) {
    if (!value.is_number()) {
        return std::nullopt;
    }
    const double number = value.get<double>();
    // Written as a negated comparison so that NaN is refused too. A value such as 1e39 fits a
    // double but not a float, and is rejected here before the cast.
    if (!(std::fabs(number) <= std::numeric_limits<float>::max())) {
        return std::nullopt;
    }
    return static_cast<float>(number);
}

// An optional key of a display step; present with a value the setting cannot hold, the sequence is refused.
template <typename T>
std::optional<T> OptionalDisplayKey(const nlohmann::json& element, const char* key) {
    // An absent key is no error and leaves the setting alone; only a key that is present can reach
    // the throw below.
    if (!element.is_object() || !element.contains(key)) {
        return std::nullopt;
    }
    const nlohmann::json& value = element.at(key);
    std::optional<T> checked;
    if constexpr (std::is_same_v<T, bool>) {
        if (value.is_boolean()) {
            checked = value.get<bool>();
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        checked = CheckedFloat(value);
    } else {
        checked = CheckedInteger<T>(value);
    }
    if (!checked) {
        throw std::runtime_error(fmt::format("Invalid display diagnostic {}", key));
    }
    return checked;
}

// A sequence read from the environment once it parsed; a text that does not parse throws at every call.
template <typename Step>
class EnvironmentSequence {
public:
    using Parser = std::vector<Step> (*)(std::string_view);
    EnvironmentSequence(const char* variable, Parser parse) : variable_(variable), parse_(parse) {}

    // The lock covers both the first parse and the lookup, so concurrent callers cannot build the
    // sequence twice.
    const Step* Due(std::uint64_t frame) {
        const std::lock_guard lock(mutex_);
        if (!sequence_) {
            const char* text = std::getenv(variable_);
            // An unset variable yields an empty sequence, which is kept like any other, so the
            // environment is not read again. If parse_ throws, the assignment does not happen and
            // sequence_ stays empty, which is why the next call tries again.
            sequence_ =
                std::make_unique<DiagnosticSequence<Step>>(text == nullptr ? std::vector<Step>{} : parse_(text));
        }
        return sequence_->Due(frame);
    }

private:
    const char* variable_;
    Parser parse_;
    std::mutex mutex_;
    std::unique_ptr<DiagnosticSequence<Step>> sequence_;
};

}  // namespace

// Expects elements such as {"frame": 120, "quality": 1}, with frames in rising order. One invalid
// element discards the whole sequence.
std::vector<AoDiagnosticStep> ParseAoDiagnosticSequence(std::string_view json) {
    const nlohmann::json parsed = ParseArray(json, "AO diagnostic sequence must be an array");
    std::vector<AoDiagnosticStep> steps;
    std::uint64_t previous = 0;
    for (const nlohmann::json& element : parsed) {
        const std::optional<std::uint64_t> frame = NextFrame(element, previous);
        const auto found = element.is_object() ? element.find("quality") : element.end();
        // A missing quality and one that is no integer, such as 0.5, both end as nullopt and are
        // refused by the check below.
        const std::optional<int> quality = found == element.end() ? std::nullopt : CheckedInteger<int>(*found);
        if (!frame || !quality || *quality < -1 || *quality > 1) {
            throw std::runtime_error("Invalid AO diagnostic frame/quality");
        }
        steps.push_back({*frame, *quality});
        previous = *frame;
    }
    return steps;
}

// Only the frame is required. The other keys are optional, and the element is kept as text so that
// the log line can show the step that was applied.
std::vector<DisplayDiagnosticStep> ParseDisplayDiagnosticSequence(std::string_view json) {
    const nlohmann::json parsed = ParseArray(json, "Display diagnostic sequence must be an array");
    std::vector<DisplayDiagnosticStep> steps;
    std::uint64_t previous = 0;
    for (const nlohmann::json& element : parsed) {
        const std::optional<std::uint64_t> frame = NextFrame(element, previous);
        if (!frame) {
            throw std::runtime_error("Display diagnostic frames must increase");
        }
        DisplayDiagnosticStep step;
        step.frame = *frame;
        step.width = OptionalDisplayKey<std::uint32_t>(element, "width");
        step.height = OptionalDisplayKey<std::uint32_t>(element, "height");
        step.scale = OptionalDisplayKey<float>(element, "scale");
        step.mode = OptionalDisplayKey<std::uint8_t>(element, "mode");
        step.confirm = OptionalDisplayKey<bool>(element, "confirm").value_or(false);
        step.text = element.dump();
        steps.push_back(std::move(step));
        previous = *frame;
    }
    return steps;
}

void ApplyAoDiagnosticStep(GraphicsSettingsRuntime& runtime, const AoDiagnosticStep& step, std::uint64_t frame,
                           std::FILE* out) {
    GraphicsSettings settings = runtime.Snapshot();
    // Besides marking the settings as changed by hand, this leaves the Authentic preset, under
    // which DecideFrameEffects would turn several effects off.
    settings.Preset = GraphicsPreset::Custom;
    // A quality of -1 turns ambient occlusion off, while 0 and 1 select GTAO at that quality.
    settings.Effects.AO.Mode = step.quality >= 0 ? AmbientOcclusionMode::GTAO : AmbientOcclusionMode::Off;
    settings.Effects.AO.Quality = step.quality > 0 ? 1 : 0;
    runtime.Apply(std::move(settings), true);
    std::fprintf(out, "AO diagnostic: frame=%llu quality=%d\n", static_cast<unsigned long long>(frame), step.quality);
    // Flushed at once so that the line is not left in a buffer if the program stops soon
    // afterwards.
    std::fflush(out);
}

void ApplyDisplayDiagnosticStep(GraphicsSettingsRuntime& runtime, const DisplayDiagnosticStep& step,
                                std::uint64_t frame, std::FILE* out) {
    GraphicsSettings settings = runtime.Snapshot();
    settings.Preset = GraphicsPreset::Custom;
    // Values that the step does not give keep the snapshot's current ones, so a step can change
    // the scale alone.
    settings.Output.Width = step.width.value_or(settings.Output.Width);
    settings.Output.Height = step.height.value_or(settings.Output.Height);
    settings.RenderScale = step.scale.value_or(settings.RenderScale);
    if (step.mode) {
        settings.Window.Mode = static_cast<WindowMode>(*step.mode);
    }
    runtime.Apply(std::move(settings), true);
    // Confirmation has to follow Apply, since it concerns the presentation that this step has just
    // requested.
    if (step.confirm) {
        runtime.ConfirmPresentation();
    }
    // The metrics still describe the state before this step takes effect.
    const GraphicsDisplayMetrics metrics = runtime.DisplayMetrics();
    std::fprintf(out, "DISPLAY diagnostic frame=%llu step=%s previous_output=%ux%u previous_scene=%ux%u\n",
                 static_cast<unsigned long long>(frame), step.text.c_str(), metrics.outputWidth, metrics.outputHeight,
                 metrics.sceneWidth, metrics.sceneHeight);
    std::fflush(out);
}

void TickAmbientOcclusionDiagnostics(GraphicsSettingsRuntime& runtime, std::uint64_t frame) {
    // Being a function static, the sequence lives across frames and is shared by all callers; the
    // variable is read at the first tick, not at program start.
    static EnvironmentSequence<AoDiagnosticStep> sequence("KESTROWE_AO_DIAGNOSTIC_SEQUENCE",
                                                          &ParseAoDiagnosticSequence);
    if (const AoDiagnosticStep* step = sequence.Due(frame)) {
        ApplyAoDiagnosticStep(runtime, *step, frame, stderr);
    }
}

void TickDisplayDiagnostics(GraphicsSettingsRuntime& runtime, std::uint64_t frame) {
    static EnvironmentSequence<DisplayDiagnosticStep> sequence("KESTROWE_DISPLAY_DIAGNOSTIC_SEQUENCE",
                                                               &ParseDisplayDiagnosticSequence);
    if (const DisplayDiagnosticStep* step = sequence.Due(frame)) {
        ApplyDisplayDiagnosticStep(runtime, *step, frame, stderr);
    }
}

// Returns 0 for no filter, which AutomaticGrassSettings takes as accepting each selector. Null,
// empty and malformed text therefore behave as if no filter had been given.
std::uint64_t ParseGrassHashFilter(const char* text) {
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    const std::string_view digits(text);
    // Sixteen hex digits fill 64 bits exactly, so strtoull cannot overflow. The digit test also
    // refuses signs, spaces and a 0x prefix, which strtoull would accept: "ff" gives 255, but
    // "0xff" gives 0.
    if (digits.size() > 16 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
        return 0;
    }
    return std::strtoull(text, nullptr, 16);
}

// Works on its own copy of the settings. When no selector passes the filter it returns nullopt, so
// the caller can tell that there is nothing to apply; otherwise the new rules replace the existing
// grass sources.
std::optional<GraphicsSettings> AutomaticGrassSettings(GraphicsSettings settings,
                                                       std::span<const GrassTextureSelector> selectors,
                                                       std::uint64_t hashFilter) {
    std::vector<GrassPlacementRule> rules;
    for (const GrassTextureSelector& selector : selectors) {
        // The limit counts accepted rules and not selectors looked at, so entries skipped by the
        // filter do not use up places.
        if (rules.size() == kMaxAutomaticGrassRules) {
            break;
        }
        if (hashFilter != 0 && selector.Rgba8Hash != hashFilter) {
            continue;
        }
        GrassPlacementRule rule;
        // Ids start at 1 and stay consecutive because they come from the number of rules already
        // accepted, not from the selector's position.
        rule.RuleId = static_cast<std::uint32_t>(rules.size() + 1);
        rule.Target = selector;
        rule.Channel = GrassSampleChannel::Luminance;
        rule.Wrap = GrassWrapOverride::Material;
        rule.Invert = false;
        rule.InputBlack = 0.0f;
        rule.InputWhite = 1.0f;
        rule.ResponseExponent = 1.0f;
        rule.OutputBlack = 0.0f;
        rule.OutputWhite = 1.0f;
        rule.MaximumSlopeDegrees = 48.0f;
        rule.NormalOffset = 0.5f;
        rules.push_back(std::move(rule));
    }
    if (rules.empty()) {
        return std::nullopt;
    }
    settings.Preset = GraphicsPreset::Custom;
    InteractiveGrassSettings& grass = settings.Grass;
    grass.Sources = std::move(rules);
    grass.Quality = GrassQuality::Medium;
    grass.Budget.MaxInstancesPerRoom = 30000;
    grass.Budget.DrawDistance = 1200.0f;
    grass.Generation.InstancesPerSquareMeter = 3.0f;
    grass.Wind.DirectionDegrees = 35.0f;
    grass.Wind.Strength = 0.5f;
    grass.Wind.Speed = 1.2f;
    return settings;
}

}  // namespace Frelk::Wexor

namespace Frelk {

// When disabled, the clock is not read here or in Mark, so the timing costs next to nothing.
FrameStartTiming::FrameStartTiming(bool enabled)
    : enabled_(enabled), last_(enabled ? Clock::now() : Clock::time_point{}) {}

// Call it at the end of a phase: the time since the previous mark, or since construction, is
// charged to that phase. Marks at 2 ms and 5 ms record 2 and 3. If a phase is not marked, its time
// goes to the next one that is, and marking a phase twice overwrites its first value.
void FrameStartTiming::Mark(Phase phase) {
    if (!enabled_) {
        return;
    }
    const Clock::time_point now = Clock::now();
    phases_[phase] = std::chrono::duration<double, std::milli>(now - last_).count();
    last_ = now;
}

// Returns an empty string when timing is off or the phases add up to less than 10 ms, so the
// caller can print the result without a test of its own. The line already ends in a newline.
std::string FrameStartTiming::SlowLine(std::uint64_t frame) const {
    double total = 0.0;
    for (const double milliseconds : phases_) {
        total += milliseconds;
    }
    if (!enabled_ || total < 10.0) {
        return {};
    }
    return fmt::format(
        "KESTROWE_SLOW_FRAME_START frame={} settings_ms={:.3f} present_wait_ms={:.3f} transitions_ms={:.3f} "
        "fence_ms={:.3f} retire_ms={:.3f} acquire_ms={:.3f} finish_ms={:.3f}\n",
        frame, phases_[Settings], phases_[PresentWait], phases_[Transitions], phases_[Fence], phases_[Retire],
        phases_[Acquire], phases_[Finish]);
}

}  // namespace Frelk
