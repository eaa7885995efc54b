#pragma once
// The GLSL of the upscaler passes' three compute shaders (8 × 8 work groups, descriptor set 0, texels read
// with texelFetch through a point sampler, a 32-byte push-constant block whose bytes after the named fields
// are zero), with the binding numbers the passes' pipeline layouts use and the cache names the pass-shader
// compiler files them under:
//   - guide resample: the nearest depth of each footprint with that texel's motion (jitter change removed),
//     and the largest reactive value;
//   - upright inputs: colour, depth, motion and reactive of a PICA surface turned upright;
//   - upright output: an upright image turned back into the surface orientation.
#include <cstdint>
#include <string>

namespace Frelk::Wexor {

inline constexpr const char* kUpscalerGuideShaderName = "wexor_upscaler_guides.comp";
inline constexpr const char* kUpscalerUprightInputShaderName = "wexor_upscaler_upright_inputs.comp";
inline constexpr const char* kUpscalerUprightOutputShaderName = "wexor_upscaler_upright_output.comp";
inline constexpr std::uint32_t kUpscalerPushConstantBytes = 32;

// Push constants of the guide resample: the output and guide extents and the motion correction.
struct UpscalerGuideState {
    std::uint32_t extent[2] = {0, 0};
    std::uint32_t sourceExtent[2] = {0, 0};
    float motionCorrection[2] = {0.0f, 0.0f};
    std::uint32_t zero[2] = {0, 0};
};

// Push constants of both orientation shaders.
struct UpscalerOrientationState {
    std::uint32_t extent[2] = {0, 0};
    std::uint32_t sourceExtent[2] = {0, 0};
    std::uint32_t flipY = 0;
    std::uint32_t zero[3] = {0, 0, 0};
};

static_assert(sizeof(UpscalerGuideState) == kUpscalerPushConstantBytes);
static_assert(sizeof(UpscalerOrientationState) == kUpscalerPushConstantBytes);

std::string BuildUpscalerGuideResampleShader();
std::string BuildUpscalerUprightInputShader();
std::string BuildUpscalerUprightOutputShader();

}  // namespace Frelk::Wexor
