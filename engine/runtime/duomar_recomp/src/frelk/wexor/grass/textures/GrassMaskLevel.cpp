// Grass mask levels: the levels curve of a rule and its active rectangles.

#include "frelk/wexor/grass/textures/GrassMaskLevel.h"

#include <algorithm>
#include <cmath>

namespace Frelk::Wexor {

float EvaluateGrassMaskLevel(float value, const GrassPlacementRule& rule) {
    float x =
        std::isfinite(value) ? std::clamp(value * rule.TwinSampleScale + rule.TwinSampleOffset, 0.0f, 1.0f) : 0.0f;
    // A NaN twin mapping survives the clamp; it reads as no signal like a NaN value does.
    if (!std::isfinite(x)) {
        x = 0.0f;
    }
    if (rule.Invert) {
        x = 1.0f - x;
    }
    const float black = std::clamp(rule.InputBlack, 0.0f, 0.999999f);
    const float white = std::clamp(rule.InputWhite, black + 0.000001f, 1.0f);
    const float t = std::clamp((x - black) / std::max(white - black, 0.000001f), 0.0f, 1.0f);
    const float curved = std::pow(t, std::clamp(rule.ResponseExponent, 0.05f, 8.0f));
    const float level =
        std::lerp(std::clamp(rule.OutputBlack, 0.0f, 1.0f), std::clamp(rule.OutputWhite, 0.0f, 1.0f), curved);
    return level > kGrassMaskLevelCutoff ? level : 0.0f;
}

bool GrassMaskPositionActive(const GrassPlacementRule& rule, float u, float v) {
    if (rule.ActiveRects.empty()) {
        return true;
    }
    return std::any_of(rule.ActiveRects.begin(), rule.ActiveRects.end(), [&](const GrassMaskRect& rect) {
        return u >= rect.uMin && u <= rect.uMax && v >= rect.vMin && v <= rect.vMax;
    });
}

float EvaluateGrassMaskLevel(float value, const GrassPlacementRule& rule, float u, float v) {
    return GrassMaskPositionActive(rule, u, v) ? EvaluateGrassMaskLevel(value, rule) : 0.0f;
}

}  // namespace Frelk::Wexor
