// The value rules of the toon settings: band profiles and threshold spacing.

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "EffectsValueRules.h"
#include "SettingsValueRules.h"
#include "frelk/wexor/settings/json/SettingsNames.h"
#include "frelk/wexor/settings/lighting/ToonLightBands.h"

namespace Frelk::Wexor {
namespace {

constexpr float kThresholdSpacing = 0.001f;

// Levels and thresholds that are not finite take their place in the even profile of `bands`.
void NormalizeBandProfile(ToonStyleSettings& toon, std::size_t bands) {
    const float steps = static_cast<float>(bands - 1);
    for (std::size_t i = 0; i < toon.LightBandLevels.size(); ++i) {
        float& level = toon.LightBandLevels[i];
        if (!std::isfinite(level)) level = i < bands ? static_cast<float>(i) / steps : 1.0f;
        Clamp(level, 0.0f, 1.0f, 1.0f);
    }
    for (std::size_t j = 0; j < toon.LightBandThresholds.size(); ++j) {
        float& threshold = toon.LightBandThresholds[j];
        if (!std::isfinite(threshold)) threshold = j + 1 < bands ? (static_cast<float>(j) + 0.5f) / steps : 1.0f;
        Clamp(threshold, 0.0f, 1.0f, 1.0f);
    }
}

// The thresholds in use rise strictly, at least kThresholdSpacing apart, and leave room below 1 for
// the ones after them. Where the two bounds cross, the lower one wins.
void SpaceThresholds(ToonStyleSettings& toon, std::size_t bands) {
    const std::size_t used = bands - 1;
    const auto first = toon.LightBandThresholds.begin();
    std::sort(first, first + static_cast<std::ptrdiff_t>(used));
    for (std::size_t j = 0; j < used; ++j) {
        const float lower = j == 0 ? kThresholdSpacing : toon.LightBandThresholds[j - 1] + kThresholdSpacing;
        const float upper = 1.0f - kThresholdSpacing * static_cast<float>(used - j);
        float& threshold = toon.LightBandThresholds[j];
        threshold = std::max(std::min(threshold, upper), lower);
    }
}

}  // namespace

void NormalizeToonValues(ToonSettings& toon) {
    static const ToonStyleSettings kDefaults;
    KeepInTable(toon.Mode, kToonNames, ToonSettings{}.Mode);
    toon.LightBands = std::clamp<std::uint8_t>(toon.LightBands, kMinimumToonLightBands,
                                               static_cast<std::uint8_t>(kMaximumToonLightBands));
    const std::size_t bands = toon.LightBands;
    NormalizeBandProfile(toon, bands);
    SpaceThresholds(toon, bands);

    Clamp(toon.BandSoftness, 0.0f, 0.5f, kDefaults.BandSoftness);
    Clamp(toon.Saturation, 0.0f, 2.0f, kDefaults.Saturation);
    ClampEach(toon.ShadowTint, 0.0f, 1.0f, kDefaults.ShadowTint);
    Clamp(toon.ShadowStrength, 0.0f, 1.0f, kDefaults.ShadowStrength);
    Clamp(toon.RimStrength, 0.0f, 2.0f, kDefaults.RimStrength);
    Clamp(toon.RimWidth, 0.25f, 12.0f, kDefaults.RimWidth);
    ClampEach(toon.RimTint, 0.0f, 1.0f, kDefaults.RimTint);
    Clamp(toon.OutlineWidth, 0.5f, 12.0f, kDefaults.OutlineWidth);
    Clamp(toon.OutlineSoftness, 0.0f, 1.0f, kDefaults.OutlineSoftness);
    Clamp(toon.OutlineDepthSensitivity, 0.0f, 8.0f, kDefaults.OutlineDepthSensitivity);
    Clamp(toon.OutlineNormalSensitivity, 0.0f, 8.0f, kDefaults.OutlineNormalSensitivity);
    ClampEach(toon.OutlineTint, 0.0f, 1.0f, kDefaults.OutlineTint);
    Clamp(toon.OutlineOpacity, 0.0f, 1.0f, kDefaults.OutlineOpacity);
}

}  // namespace Frelk::Wexor
