#pragma once

// The vertex attributes of a combiner program, in the order the backend points them into the vertex stream,
// and the rule for the combiners the backend refuses. Pure: no graphics call.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "frelk/interpreter/ColorCombiner.h"

namespace Frelk {

// Custom shader modes that add an attribute of their own.
inline constexpr std::int16_t kOpenGLThirdTextureMode = -7;
inline constexpr std::int16_t kOpenGLShadowCoordinateMode = -3;

enum class OpenGLAttributeKind : std::uint8_t {
    Position,
    TexCoord,
    TexClampS,
    TexClampT,
    ThirdTexCoord,
    Fog,
    Grayscale,
    Input,
    ShadowCoordinate,
};

// Calls visit(kind, index, floats) once per attribute, in binding order. `index` is the texture (0, 1) or the
// input number (1 ... num_inputs); 0 for the others.
template <class Visit>
constexpr void ForEachOpenGLAttribute(const CCFeatures& features, Visit&& visit) {
    visit(OpenGLAttributeKind::Position, 0, 4);
    for (int t = 0; t < 2; ++t) {
        if (!features.used_textures[t]) {
            continue;
        }
        visit(OpenGLAttributeKind::TexCoord, t, 2);
        if (features.clamp[t][0]) {
            visit(OpenGLAttributeKind::TexClampS, t, 1);
        }
        if (features.clamp[t][1]) {
            visit(OpenGLAttributeKind::TexClampT, t, 1);
        }
    }
    if (features.shader_id == kOpenGLThirdTextureMode) {
        visit(OpenGLAttributeKind::ThirdTexCoord, 0, 2);
    }
    if (features.opt_fog) {
        visit(OpenGLAttributeKind::Fog, 0, 4);
    }
    if (features.opt_grayscale) {
        visit(OpenGLAttributeKind::Grayscale, 0, 4);
    }
    for (int i = 1; i <= features.num_inputs; ++i) {
        visit(OpenGLAttributeKind::Input, i, features.opt_alpha ? 4 : 3);
    }
    if (features.shader_id == kOpenGLShadowCoordinateMode) {
        visit(OpenGLAttributeKind::ShadowCoordinate, 0, 3);
    }
}

constexpr int OpenGLAttributeCount(const CCFeatures& features) {
    int count = 0;
    ForEachOpenGLAttribute(features, [&count](OpenGLAttributeKind, int, int) { ++count; });
    return count;
}

// The most attributes any pair asks for: everything on, seven inputs, and the larger of the two modes that
// each add an attribute (they exclude each other).
constexpr int OpenGLLargestAttributeCount() {
    const auto widest = [](std::int16_t mode) {
        CCFeatures features;
        features.used_textures = {true, true};
        features.clamp = {{{true, true}, {true, true}}};
        features.opt_fog = true;
        features.opt_grayscale = true;
        features.num_inputs = kMaxShaderInputs;
        features.shader_id = mode;
        return OpenGLAttributeCount(features);
    };
    return std::max(widest(kOpenGLThirdTextureMode), widest(kOpenGLShadowCoordinateMode));
}

inline constexpr int kOpenGLMaxAttributes = 17;
static_assert(OpenGLLargestAttributeCount() <= kOpenGLMaxAttributes,
              "the attribute record must hold every attribute a combiner pair can ask for");

// The attribute's name in the templates.
std::string OpenGLAttributeName(OpenGLAttributeKind kind, int index);

struct OpenGLAttribute {
    std::string name;
    std::uint8_t floats = 0;
};

std::vector<OpenGLAttribute> OpenGLAttributes(const CCFeatures& features);

// Inputs 5 to 7 have no item text, so a formula naming them yields GLSL that cannot compile: such pairs are
// refused before compiling.
constexpr bool OpenGLRefusesCombiner(const CCFeatures& features) {
    return features.num_inputs > 4;
}

}  // namespace Frelk
