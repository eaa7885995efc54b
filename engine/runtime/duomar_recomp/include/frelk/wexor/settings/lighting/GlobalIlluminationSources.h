#pragma once
// Turns the four global-illumination source weights into the normalised weights the GI passes use
// each frame, and decides when a change of them must discard the GI history.
#include <array>

#include "frelk/wexor/settings/records/EffectsSettings.h"

namespace Frelk::Wexor {

struct GlobalIlluminationSourceWeights {
    // SceneLight, KeyLight, DynamicLights, SkyLight, each divided by the strongest (which becomes 1).
    std::array<float, 4> weights{};
    float maximum = 0.0f;
};

// Negative and non-finite weights count as 0, and the sky counts as 0 in screen-space mode; all
// weights are 0 when no source is above 0.
GlobalIlluminationSourceWeights ResolveGlobalIlluminationSources(const GlobalIlluminationSettings& settings);

// True when the history must restart: the weights changed and either no source was on before or a
// source that was on is now off. Reweighting sources that stay on, or switching one on beside
// another, keeps the history.
bool RestartsGlobalIlluminationHistory(const std::array<float, 4>& previous, const std::array<float, 4>& next);

}  // namespace Frelk::Wexor
