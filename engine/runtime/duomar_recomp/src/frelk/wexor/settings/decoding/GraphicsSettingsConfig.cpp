// Reading the graphics settings of a whole configuration document: a "Graphics" member alone, or else the
// legacy "Window" object and display console variables imported.

#include "frelk/wexor/settings/decoding/GraphicsSettingsConfig.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "GraphicsSettingsDecoder.h"
#include "SettingsFieldReaders.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;
using Keys = std::vector<std::string_view>;

constexpr std::uint64_t kLargestUnsigned32 = std::numeric_limits<std::uint32_t>::max();

// Every legacy setting sits in two places: a flat console variable and the same name grouped under
// "gSettings". The first place that gives a usable value wins.
struct LegacyPlaces {
    Keys flat;
    Keys grouped;
};

bool ReadLegacyBool(const json& root, const LegacyPlaces& places, bool& field) {
    return ReadLegacyValue(root, places.flat, field) || ReadLegacyValue(root, places.grouped, field);
}

template <typename Usable>
auto FirstUsable(const json& root, const LegacyPlaces& places, Usable usable) -> decltype(usable(root)) {
    for (const Keys* keys : {&places.flat, &places.grouped}) {
        if (const json* member = FindMemberPath(root, *keys)) {
            if (auto value = usable(*member)) return value;
        }
    }
    return std::nullopt;
}

std::optional<double> FiniteNumber(const json& value) {
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

// Step 3: the fullscreen switch of the window, refined by the windowed-fullscreen console variable.
bool ImportWindowMode(const json& root, GraphicsSettings& settings) {
    bool fullscreen = false;
    if (!ReadLegacyValue(root, Keys{"Window", "Fullscreen", "Enabled"}, fullscreen)) return false;
    bool windowedFullscreen = false;
    ReadLegacyBool(root, {{"CVars", "gSdlWindowedFullscreen"}, {"CVars", "gSettings", "SdlWindowedFullscreen"}},
                   windowedFullscreen);
    if (!fullscreen) {
        settings.Window.Mode = WindowMode::Windowed;
    } else {
        settings.Window.Mode = windowedFullscreen ? WindowMode::Borderless : WindowMode::ExclusiveFullscreen;
    }
    return true;
}

// Steps 4 to 6: the advanced resolution's vertical pixel count stretched by its aspect ratio, when both
// its switches were stored and on. The width is worked out in double precision; one that does not fit
// 32 bits (an enormous count or ratio) is not imported, so that the window's size is tried instead.
std::optional<std::pair<std::uint32_t, std::uint32_t>> AdvancedResolutionSize(const json& root) {
    const auto advanced = [](std::string_view key) {
        return LegacyPlaces{{"CVars", "gAdvancedResolution", key}, {"CVars", "gSettings", "AdvancedResolution", key}};
    };
    bool enabled = false;
    bool verticalToggle = false;
    const bool enabledFound = ReadLegacyBool(root, advanced("Enabled"), enabled);
    const bool toggleFound = ReadLegacyBool(root, advanced("VerticalResolutionToggle"), verticalToggle);
    const std::optional<std::uint64_t> pixels =
        FirstUsable(root, advanced("VerticalPixelCount"),
                    [](const json& value) { return UsableUnsigned(value, kLargestUnsigned32); });
    if (!pixels || !enabledFound || !toggleFound || !enabled || !verticalToggle) return std::nullopt;

    const float ratioX = SaturatedFloat(FirstUsable(root, advanced("AspectRatioX"), FiniteNumber).value_or(16.0));
    const float ratioY = SaturatedFloat(FirstUsable(root, advanced("AspectRatioY"), FiniteNumber).value_or(9.0));
    if (ratioX <= 0.0f || ratioY <= 0.0f) return std::nullopt;
    const double width = std::round(static_cast<double>(*pixels) * ratioX / ratioY);
    if (!(width <= static_cast<double>(kLargestUnsigned32))) return std::nullopt;
    return std::pair{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(*pixels)};
}

// Step 7: the size of the window, or of the fullscreen display when the mode is not windowed. A size
// outside 32 bits counts as 0; a missing or non-integer height imports nothing.
std::optional<std::pair<std::uint32_t, std::uint32_t>> WindowSize(const json& root, WindowMode mode) {
    const json* window = FindMember(root, "Window");
    if (window == nullptr) return std::nullopt;
    const json* holder = mode == WindowMode::Windowed ? window : FindMember(*window, "Fullscreen");
    if (holder == nullptr) return std::nullopt;
    const json* height = FindMember(*holder, "Height");
    if (height == nullptr || !height->is_number_integer()) return std::nullopt;
    const json* width = FindMember(*holder, "Width");
    const auto dimension = [](const json* value) -> std::uint32_t {
        if (value == nullptr) return 0;
        return static_cast<std::uint32_t>(UsableUnsigned(*value, kLargestUnsigned32).value_or(0));
    };
    return std::pair{dimension(width), dimension(height)};
}

bool ImportOutputSize(const json& root, GraphicsSettings& settings) {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size = AdvancedResolutionSize(root);
    if (!size) size = WindowSize(root, settings.Window.Mode);
    if (!size || size->first == 0 || size->second == 0) return false;
    settings.Output.Width = size->first;
    settings.Output.Height = size->second;
    return true;
}

// Steps 9 and 10: render scale and multisampling.
bool ImportRenderScale(const json& root, GraphicsSettings& settings) {
    const std::optional<double> scale = FirstUsable(
        root, {{"CVars", "gInternalResolution"}, {"CVars", "gSettings", "InternalResolution"}}, FiniteNumber);
    if (!scale) return false;
    settings.RenderScale = SaturatedFloat(*scale);
    return true;
}

bool ImportMultisampling(const json& root, GraphicsSettings& settings) {
    const std::optional<std::uint64_t> samples =
        FirstUsable(root, {{"CVars", "gMSAAValue"}, {"CVars", "gSettings", "MSAAValue"}},
                    [](const json& value) { return UsableUnsigned(value, std::numeric_limits<std::uint8_t>::max()); });
    if (!samples) return false;
    settings.AA.MsaaSamples = static_cast<std::uint8_t>(*samples);
    settings.AA.Mode = *samples > 1 ? AntiAliasingMode::MSAA : AntiAliasingMode::Off;
    return true;
}

}  // namespace

GraphicsSettingsLoadResult LoadGraphicsSettingsConfig(const json& root, GraphicsSettings base) {
    if (const json* graphics = FindMember(root, "Graphics"))
        return DeserializeGraphicsSettings(*graphics, std::move(base));

    GraphicsSettingsLoadResult result;
    result.Settings = std::move(base);
    GraphicsSettings& settings = result.Settings;
    // Each import runs, whatever the others found; the order matters only for the window mode, which
    // chooses where the window size is read.
    bool found = ImportWindowMode(root, settings);
    found = ImportOutputSize(root, settings) || found;
    found = ImportRenderScale(root, settings) || found;
    found = ImportMultisampling(root, settings) || found;
    bool vsync = settings.Presentation.VSync;
    const bool vsyncFound =
        ReadLegacyBool(root, {{"CVars", "gVsyncEnabled"}, {"CVars", "gSettings", "VsyncEnabled"}}, vsync);
    if (!vsyncFound && !found) return result;
    settings.Presentation.VSync = vsync;

    settings.Preset = GraphicsPreset::Custom;
    result.Loaded = true;
    result.LegacyMigrated = true;
    Correct(result, "Graphics", "legacy Window/CVar settings migrated");
    Normalize(result);
    return result;
}

bool ShouldPersistGraphicsSettings(bool firstReason, bool secondReason) {
    return !firstReason && !secondReason;
}

}  // namespace Frelk::Wexor
