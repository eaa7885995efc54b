/*
 * Works out the sizes, scales and labels that the display section offers, and applies a choice of
 * antialiasing mode. Output sizes are matched against the requested presets, while gameplay sizes
 * are derived from the display size and a render scale kept within the allowed range. Unknown or
 * non-finite input falls back to a usable value, so that no size becomes 0. The functions keep no
 * state; SetAntialiasingMode alone changes the settings it is given, asking the validation which
 * upscaler provider holds.
 */
#include "frelk/wexor/settings_panel/DisplaySectionChoices.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "frelk/wexor/Upscalers.h"
#include "frelk/wexor/settings/service/GraphicsSettingsService.h"
#include "frelk/wexor/settings/validation/GraphicsSettingsValidation.h"

namespace Frelk::Wexor {

namespace {

constexpr std::array<std::uint32_t, 4> kGameplayCandidateHeights{720, 1080, 1440, 2160};

// Rounds half away from zero, at least 1.
std::uint32_t AtLeastOnePixel(float value) {
    const long long rounded = std::llround(value);
    return rounded < 1 ? 1u : static_cast<std::uint32_t>(std::min<long long>(rounded, UINT32_MAX));
}

// A published size of 0 counts as unknown; then the GUI size times its scale stands in, so 1280 at
// 1.5 gives 1920. A product that is not finite gives 1 and never reaches the rounding.
std::uint32_t KnownOr(std::uint32_t published, float guiSize, float guiScale) {
    if (published != 0) {
        return published;
    }
    const float size = guiSize * guiScale;
    return std::isfinite(size) ? AtLeastOnePixel(size) : 1u;
}

// Validates a copy marked as Custom and looks whether the upscaler mode survived. The candidate
// itself stays unchanged.
bool KeepsUpscaler(const GraphicsSettings& candidate, const GraphicsCapabilities& capabilities) {
    GraphicsSettings copy = candidate;
    copy.Preset = GraphicsPreset::Custom;
    return GraphicsSettingsService::Validate(std::move(copy), capabilities).Settings.AA.Mode ==
           AntiAliasingMode::Upscaler;
}

}  // namespace

std::optional<std::size_t> MatchingResolutionPreset(std::uint32_t width, std::uint32_t height) {
    for (std::size_t i = 0; i < kRequestedResolutionPresets.size(); ++i) {
        if (kRequestedResolutionPresets[i].width == width && kRequestedResolutionPresets[i].height == height) {
            return i;
        }
    }
    return std::nullopt;
}

std::string RequestedResolutionPreview(std::uint32_t width, std::uint32_t height) {
    if (const auto preset = MatchingResolutionPreset(width, height)) {
        return kRequestedResolutionPresets[*preset].label;
    }
    return PixelSizeText({width, height}) + " (custom)";
}

// The minimum is applied while the values are still signed, so a typed -5 becomes the minimum and
// not a huge unsigned size.
PixelSize TypedOutputSize(int width, int height) {
    return {static_cast<std::uint32_t>(std::max<int>(width, kMinimumOutputWidth)),
            static_cast<std::uint32_t>(std::max<int>(height, kMinimumOutputHeight))};
}

PixelSize DisplaySizeFor(const GraphicsDisplayMetrics& metrics, float guiWidth, float guiHeight, float guiScaleX,
                         float guiScaleY) {
    return {KnownOr(metrics.outputWidth, guiWidth, guiScaleX), KnownOr(metrics.outputHeight, guiHeight, guiScaleY)};
}

float CurrentGameplayScale(const GraphicsSettings& settings) {
    // With an upscaler the quality decides and RenderScale is ignored: a scaling factor of 1.5
    // renders at about 0.667 of the display.
    if (settings.AA.Mode == AntiAliasingMode::Upscaler) {
        return std::clamp(1.0f / UpscalerScalingFactor(settings.AA.Upscaler.Quality), kMinimumRenderScale, 1.0f);
    }
    if (!std::isfinite(settings.RenderScale)) {
        return 1.0f;
    }
    return std::clamp(settings.RenderScale, kMinimumRenderScale, kMaximumRenderScale);
}

PixelSize ScaledSize(float scale, PixelSize display) {
    return {AtLeastOnePixel(scale * static_cast<float>(display.width)),
            AtLeastOnePixel(scale * static_cast<float>(display.height))};
}

std::string PixelSizeText(PixelSize size) {
    return std::to_string(size.width) + " x " + std::to_string(size.height);
}

std::vector<GameplayResolutionItem> GameplayResolutionItems(PixelSize display) {
    std::vector<GameplayResolutionItem> items;
    const float displayHeight = static_cast<float>(std::max<std::uint32_t>(display.height, 1));
    for (const std::uint32_t candidate : kGameplayCandidateHeights) {
        // Single precision on purpose: 720 lines on a 2160-line display must land on 1/3, not below it.
        float factor = static_cast<float>(candidate) / displayHeight;
        // The small tolerance admits a factor that rounding left just under the minimum; the line
        // after the test lifts it back to the minimum.
        if (factor < kMinimumRenderScale - 0.0001f || factor > kMaximumRenderScale) {
            continue;
        }
        factor = std::max(factor, kMinimumRenderScale);
        GameplayResolutionItem item;
        item.candidateHeight = candidate;
        item.factor = factor;
        item.size = ScaledSize(factor, display);
        item.label = PixelSizeText(item.size) + " (" + std::to_string(candidate) + "p)";
        items.push_back(std::move(item));
    }
    return items;
}

// 67 percent gives 0.67 if the bounds allow it; a percentage that is not finite gives full scale.
float RenderScaleFromPercent(float percent) {
    const float scale = percent / 100.0f;
    return std::isfinite(scale) ? std::clamp(scale, kMinimumRenderScale, kMaximumRenderScale) : 1.0f;
}

void SetAntialiasingMode(GraphicsSettings& settings, AntiAliasingMode mode, const GraphicsCapabilities& capabilities) {
    settings.AA.Mode = mode;
    if (mode == AntiAliasingMode::MSAA && settings.AA.MsaaSamples < 2) {
        settings.AA.MsaaSamples = 2;
    }
    // The stored provider is kept whenever validation accepts it; the search below is only for one
    // that it turns down.
    if (mode != AntiAliasingMode::Upscaler || KeepsUpscaler(settings, capabilities)) {
        return;
    }
    // Tried in this order, and the first provider that validation accepts is taken. If none is,
    // the stored provider stays and the mode remains Upscaler.
    for (const UpscalerProvider provider :
         {UpscalerProvider::NIS, UpscalerProvider::FSR, UpscalerProvider::XeSS, UpscalerProvider::DLSS}) {
        GraphicsSettings candidate = settings;
        candidate.AA.Upscaler.Provider = provider;
        if (KeepsUpscaler(candidate, capabilities)) {
            settings.AA.Upscaler.Provider = provider;
            return;
        }
    }
}

// Any count other than 4 or 8, such as 0 or 1, shows as the entry for 2.
int MsaaSamplesEntry(std::uint8_t storedSamples) {
    return storedSamples == 8 || storedSamples == 4 ? storedSamples : 2;
}

}  // namespace Frelk::Wexor
