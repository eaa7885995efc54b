/*
 * Computes on the CPU how much light ambient occlusion leaves, mixing from 1.0 toward the
 * occlusion with a response or coverage as the weight. The encoder and decoder of the response
 * must keep inverse mappings, and non-finite inputs are replaced before any mix.
 */
#include "frelk/wexor/effects/AmbientOcclusionVisibility.h"

#include <algorithm>
#include <cmath>

namespace Frelk::Wexor {

namespace {

float Clamp01(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}

// The occlusion value a composite uses: no occlusion for a value that is not a number.
float FiniteAo(float ao) {
    return std::isfinite(ao) ? Clamp01(ao) : 1.0f;
}

float Mix(float from, float to, float amount) {
    return from + (to - from) * amount;
}

}  // namespace

// Maps a response of 0 to 1 onto alpha 0.5 to 1.0: 0.5 is stored as 0.75, which decodes back to
// 0.5.
float EncodeAmbientOcclusionResponse(float response) {
    if (!std::isfinite(response)) {
        return 1.0f;
    }
    if (response < 0.0f) {
        return 0.5f;
    }
    return std::min(response, 1.0f) * 0.5f + 0.5f;
}

float DecodeAmbientOcclusionResponse(float normalGuideAlpha) {
    return std::isfinite(normalGuideAlpha) ? Clamp01(normalGuideAlpha * 2.0f - 1.0f) : 1.0f;
}

float ResolveAmbientOcclusionVisibility(float ao, float normalGuideAlpha) {
    return Mix(1.0f, FiniteAo(ao), DecodeAmbientOcclusionResponse(normalGuideAlpha));
}

std::array<float, 3> ResolveAmbientOcclusionVisibilityRgb(float ao, float normalGuideAlpha,
                                                          const std::array<float, 4>& ambientGuide) {
    const float scalar = DecodeAmbientOcclusionResponse(normalGuideAlpha);
    // Below 0.5 the guide's alpha rejects its colour as a response; a single non-finite channel
    // falls back to the scalar by itself.
    const bool perChannel = std::isfinite(ambientGuide[3]) && ambientGuide[3] >= 0.5f;
    const float visible = FiniteAo(ao);
    std::array<float, 3> result{};
    for (std::size_t c = 0; c < result.size(); ++c) {
        const float response = perChannel && std::isfinite(ambientGuide[c]) ? Clamp01(ambientGuide[c]) : scalar;
        result[c] = Mix(1.0f, visible, response);
    }
    return result;
}

float ResolveSceneAmbientOcclusionVisibility(float ao, float sceneCoverage) {
    // A non-finite coverage counts as none, giving 1.0, whereas a non-finite response counts as
    // full.
    const float coverage = std::isfinite(sceneCoverage) ? Clamp01(sceneCoverage) : 0.0f;
    const float visible = FiniteAo(ao);
    // The mix can round a hair outside its ends; the result stays between the occlusion and none.
    return std::clamp(Mix(1.0f, visible, coverage), visible, 1.0f);
}

}  // namespace Frelk::Wexor
