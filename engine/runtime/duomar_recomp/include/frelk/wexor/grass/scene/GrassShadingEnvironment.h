#pragma once
// How a grass surface is lit and fogged: the native ground draw's vertex lights as world directions, its
// depth mapping and its fog table, so blades are shaded like the ground they grow on. Decoded once per
// grass-source draw; the CPU evaluations mirror the blade programs' maths and serve as its reference (the
// renderer itself does not call them). Free functions, no state; non-finite input gives the neutral
// answers below, never an exception.
#include <array>
#include <cstdint>
#include <span>

#include "frelk/interfaces/PicaDrawView.h"

namespace Frelk::Wexor {

struct GrassShadingLight {
    std::array<float, 3> direction{};  // world space, towards the light
    std::array<float, 3> diffuse{};    // 0..1
    std::array<float, 3> ambient{};    // 0..1
    bool enabled = false;
};

struct GrassPicaDepthState {
    float scale = 0.0f;
    float offset = 0.0f;
    bool wBuffer = false;
    bool valid = false;
};

inline constexpr std::size_t kGrassPicaFogEntries = 128;

struct GrassPicaFogState {
    std::array<float, 3> color{};                                    // 0..1
    std::array<std::array<float, 2>, kGrassPicaFogEntries> table{};  // value, difference to the next entry
    bool enabled = false;
    bool reversed = false;  // indexed by 1 - depth
};

struct GrassShadingEnvironment {
    std::array<GrassShadingLight, 3> lights{};
    GrassPicaDepthState depth;
    GrassPicaFogState fog;
    std::uint8_t lightCount = 0;  // 0..3, the enabled lights first
};

// `viewToWorld` is the inverse of the scene camera's world-to-view matrix, column-major. Lights whose
// direction does not survive the transform are dropped and the later ones move up.
GrassShadingEnvironment DecodeGrassShadingEnvironment(std::span<const std::uint8_t> vertexUniformBytes,
                                                      std::span<const std::uint8_t> fragmentUniformBytes,
                                                      const RendererDuomar::PicaFragmentFeatureView& features,
                                                      const std::array<float, 16>& viewToWorld);

struct GrassLightingResult {
    std::array<float, 3> lighting{1.0f, 1.0f, 1.0f};
    std::array<float, 3> ambientRatio{1.0f, 1.0f, 1.0f};
    bool evaluated = false;
};

// The blades' two-sided diffuse lighting at a normal; white and not evaluated without lights or with a
// zero or non-finite normal.
GrassLightingResult EvaluateGrassLighting(const GrassShadingEnvironment& environment,
                                          const std::array<float, 3>& normal);

// The native depth of a clip position in [0, 1]; 0 for an invalid mapping, a non-finite z or w, or
// |w| <= 1e-7.
float EvaluateGrassPicaDepth(const GrassPicaDepthState& depth, const std::array<float, 4>& clip);

// The fog factor at a depth (1 = no fog): 1 for disabled fog or a non-finite depth.
float SampleGrassPicaFog(const GrassPicaFogState& fog, float depth);

}  // namespace Frelk::Wexor
