#pragma once
// What the linear working colour does with the scene colour of each encoding, and the scalar sRGB rules
// every colour-converting effect shader shares. Pure.
#include <string_view>

#include "frelk/wexor/effects/EffectImageConventions.h"

namespace Frelk::Wexor {

// Linear input is copied, sRGB input decoded; any other encoding gives all three zero.
struct LinearSceneColorPolicy {
    SceneColorEncoding sourceEncoding = SceneColorEncoding::None;
    bool decodeSrgb = false;
    bool supported = false;
};
static_assert(sizeof(LinearSceneColorPolicy) == 3, "the policy is three bytes");

LinearSceneColorPolicy BuildLinearSceneColorPolicy(SceneColorEncoding encoding);

// Negative values become 0; the exponent of LinearToSrgb is 1/2.4 in single precision, as the shaders use.
float SrgbToLinear(float x);
float LinearToSrgb(float x);

// SrgbToLinear as the GLSL function `float srgb_to_linear(float)`, for the shaders that decode colour.
std::string_view SrgbToLinearGlsl();

}  // namespace Frelk::Wexor
