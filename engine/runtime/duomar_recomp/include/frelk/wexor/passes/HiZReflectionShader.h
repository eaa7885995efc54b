#pragma once
// The two compute shaders of the Hi-Z reflections: the trace, which marches each reflecting pixel's ray
// against the Hi-Z pyramid (and finds, ripples and weighs the water) into a private scratch image, and the
// filter, which smooths the raw hits with a 5 x 5 bilateral kernel (or, on water, a plain Gaussian and the
// composed water) into the graph's reflection output. Both share one layout and one push block.
#include <cstdint>
#include <string>

namespace Frelk::Wexor {

inline constexpr const char* kHiZReflectionShaderName = "wexor_hiz_reflection.comp";
inline constexpr const char* kHiZReflectionFilterShaderName = "wexor_hiz_reflection_filter.comp";

// The push block of both shaders, 76 bytes.
struct ReflectionPush {
    std::uint32_t extent[2] = {0, 0};
    float inverseSize[2] = {0.0f, 0.0f};
    float strength = 0.0f;
    float maxDistance = 0.0f;
    float thickness = 0.0f;
    float edgeFade = 0.0f;
    std::uint32_t maxSteps = 0;
    std::uint32_t hizMipCount = 0;
    float projectionScaleX = 0.0f;   // projection [0][0]
    float projectionScaleY = 0.0f;   // projection [1][1]
    float projectionOffsetX = 0.0f;  // projection [2][0]
    float projectionOffsetY = 0.0f;  // projection [2][1]
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    float roughnessBias = 0.0f;
    float normalSigma = 0.0f;
    std::uint32_t surfaceOrientation = 0;  // 0: none; else 1 + 2 x the surface coordinates
};
static_assert(sizeof(ReflectionPush) == 76, "the reflection push block is 76 bytes");

// GLSL 450, 8 x 8 x 1: bindings 0 `immutable_color`, 1 `hiz_depth`, 2 `normal_guide`, 3 `material_guide`,
// 4 `reflection_output`, 5 `linear_sampler`, 6 `nearest_sampler`, 7 `HiZWater`, 9 `HiZWaterMap`.
std::string BuildHiZReflectionComputeShader();
// GLSL 450, 8 x 8 x 1 over a 12 x 12 shared tile: bindings 0 `raw_reflection`, 1 to 3 the guides, 4
// `filtered_output`, 5 and 6 the samplers, 7 `HiZWater`, 8 `scene_color`, 9 `HiZWaterMap`.
std::string BuildHiZReflectionBilateralFilterShader();

}  // namespace Frelk::Wexor
