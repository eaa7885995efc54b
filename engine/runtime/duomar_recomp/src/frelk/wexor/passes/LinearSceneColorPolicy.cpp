/*
 * Converts single channel values between the sRGB curve and linear light, and maps a scene
 * encoding to a small policy record; the decode also exists as GLSL text.
 */
#include "frelk/wexor/passes/LinearSceneColorPolicy.h"

#include <cmath>

namespace Frelk::Wexor {

LinearSceneColorPolicy BuildLinearSceneColorPolicy(SceneColorEncoding encoding) {
    switch (encoding) {
        case SceneColorEncoding::Linear:
            return {SceneColorEncoding::Linear, false, true};
        case SceneColorEncoding::Srgb:
            return {SceneColorEncoding::Srgb, true, true};
        default:
            return {};
    }
}

float SrgbToLinear(float x) {
    // The negated comparison is false for NaN too, so NaN and negatives both give 0. Values above
    // 1 follow the curve unclamped.
    if (!(x >= 0.0f)) {
        return 0.0f;
    }
    return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
}

float LinearToSrgb(float x) {
    if (!(x >= 0.0f)) {
        return 0.0f;
    }
    constexpr float kExponent = 1.0f / 2.4f;
    return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, kExponent) - 0.055f;
}

std::string_view SrgbToLinearGlsl() {
    return R"(float srgb_to_linear(float x) {
    if (x < 0.0) {
        return 0.0;
    }
    return x <= 0.04045 ? x / 12.92 : pow((x + 0.055) / 1.055, 2.4);
}
)";
}

}  // namespace Frelk::Wexor
