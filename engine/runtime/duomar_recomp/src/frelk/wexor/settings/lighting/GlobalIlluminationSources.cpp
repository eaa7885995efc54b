// Global-illumination source weights: cleaning, normalising and the history-restart decision.

#include "frelk/wexor/settings/lighting/GlobalIlluminationSources.h"

#include <algorithm>
#include <cmath>

namespace Frelk::Wexor {

// The array order is scene, key, dynamic, sky. Dividing by the largest weight puts the strongest
// source at 1 and keeps the scale in maximum: 0, 1.6, 0.35, 0.2 give maximum 1.6 and weights 0, 1,
// 0.21875, 0.125.
GlobalIlluminationSourceWeights ResolveGlobalIlluminationSources(const GlobalIlluminationSettings& settings) {
    std::array<float, 4> weights{settings.SceneLight, settings.KeyLight, settings.DynamicLights, settings.SkyLight};
    for (float& weight : weights) {
        if (!std::isfinite(weight) || weight < 0.0f) weight = 0.0f;
    }
    // Screen-space GI sees no sky: open surfaces get their light from the screen itself.
    if (settings.Mode == GlobalIlluminationMode::ScreenSpaceGI) weights[3] = 0.0f;

    GlobalIlluminationSourceWeights result;
    result.maximum = std::max(std::max(std::max(weights[0], weights[1]), weights[2]), weights[3]);
    // With all sources at zero the division is skipped, which would otherwise be 0/0.
    if (result.maximum > 0.0f) {
        for (std::size_t i = 0; i < weights.size(); ++i)
            result.weights[i] = weights[i] / result.maximum;
    }
    return result;
}

// A restart follows when a lit source drops to zero or when nothing was lit before. From {1, 0.5,
// 0, 0}, going to {1, 0, 0, 0} restarts, but {1, 0.25, 0, 0} does not.
bool RestartsGlobalIlluminationHistory(const std::array<float, 4>& previous, const std::array<float, 4>& next) {
    // Comes first so that staying at all zeros is no restart.
    if (previous == next) return false;
    if (std::ranges::all_of(previous, [](float weight) { return weight == 0.0f; })) return true;
    for (std::size_t i = 0; i < previous.size(); ++i) {
        if (previous[i] > 0.0f && next[i] == 0.0f) return true;
    }
    return false;
}

}  // namespace Frelk::Wexor
