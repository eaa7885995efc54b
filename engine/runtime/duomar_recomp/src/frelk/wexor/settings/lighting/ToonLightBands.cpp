// Toon light band profiles: the even profile of a count and resampling on a count change.

#include "frelk/wexor/settings/lighting/ToonLightBands.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace Frelk::Wexor {
namespace {

std::size_t ClampedBandCount(std::uint8_t bands) {
    return std::clamp<std::size_t>(bands, kMinimumToonLightBands, kMaximumToonLightBands);
}

// Linear interpolation with the guarantees of the standard library's: exact at both ends when the
// ends have opposite signs, exact at t = 1, and monotonic in t.
float Lerp(float a, float b, float t) {
    if ((a <= 0.0f && b >= 0.0f) || (a >= 0.0f && b <= 0.0f)) return t * b + (1.0f - t) * a;
    if (t == 1.0f) return b;
    const float x = a + t * (b - a);
    return ((t > 1.0f) == (b > a)) ? std::max(b, x) : std::min(b, x);
}

struct Anchor {
    float position;
    float value;
};

// The old thresholds as a piecewise-linear curve from (0, 0) to (1, 1), through each threshold at the
// middle of its band boundary.
float SampleThresholdCurve(const std::array<float, kMaximumToonLightBands - 1>& thresholds, std::size_t bands,
                           float position) {
    std::array<Anchor, kMaximumToonLightBands + 1> anchors{};
    std::size_t count = 0;
    const float span = static_cast<float>(bands - 1);
    anchors[count++] = {0.0f, 0.0f};
    for (std::size_t k = 0; k + 1 < bands; ++k) {
        anchors[count++] = {(static_cast<float>(k) + 0.5f) / span, thresholds[k]};
    }
    anchors[count++] = {1.0f, 1.0f};

    std::size_t upper = 0;
    while (upper < count && anchors[upper].position < position)
        ++upper;
    if (upper == 0) return anchors[0].value;
    if (upper == count) return anchors[count - 1].value;
    const Anchor& low = anchors[upper - 1];
    const Anchor& high = anchors[upper];
    const float t = (position - low.position) / (high.position - low.position);
    return Lerp(low.value, high.value, t);
}

}  // namespace

void ResetToonLightBandProfile(ToonStyleSettings& toon) {
    const std::size_t bands = ClampedBandCount(toon.LightBands);
    const float span = static_cast<float>(bands - 1);
    toon.LightBandLevels.fill(1.0f);
    toon.LightBandThresholds.fill(1.0f);
    for (std::size_t i = 0; i < bands; ++i)
        toon.LightBandLevels[i] = static_cast<float>(i) / span;
    for (std::size_t i = 0; i + 1 < bands; ++i)
        toon.LightBandThresholds[i] = (static_cast<float>(i) + 0.5f) / span;
}

void ResizeToonLightBandProfile(ToonStyleSettings& toon, std::uint8_t requestedBands) {
    const std::size_t bands = ClampedBandCount(requestedBands);
    const std::size_t oldBands = ClampedBandCount(toon.LightBands);
    if (bands == oldBands) return;

    const auto oldLevels = toon.LightBandLevels;
    const auto oldThresholds = toon.LightBandThresholds;
    toon.LightBands = static_cast<std::uint8_t>(bands);
    ResetToonLightBandProfile(toon);

    const float newSpan = static_cast<float>(bands - 1);
    for (std::size_t i = 0; i < bands; ++i) {
        const float position = static_cast<float>(i * (oldBands - 1)) / newSpan;
        const std::size_t k = std::min(static_cast<std::size_t>(position), oldBands - 2);
        toon.LightBandLevels[i] = Lerp(oldLevels[k], oldLevels[k + 1], position - static_cast<float>(k));
    }
    for (std::size_t i = 0; i + 1 < bands; ++i) {
        const float position = (static_cast<float>(i) + 0.5f) / newSpan;
        toon.LightBandThresholds[i] = SampleThresholdCurve(oldThresholds, oldBands, position);
    }
}

}  // namespace Frelk::Wexor
