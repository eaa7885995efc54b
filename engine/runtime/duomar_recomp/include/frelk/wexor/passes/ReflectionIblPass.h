#pragma once
// The image-based reflection images and their kernels: a 32 x 32 environment cube prefiltered per mip (one
// roughness level each, six mips) from the target's sky model, and the 64 x 64 split-sum BRDF lookup table.
// The table's integral is also given on the CPU for one texel, so the baked table can be checked against
// plain arithmetic. The pass that owns and bakes the images is carried in its least form by the Vulkan
// backend's components until it is built.
#include <cstdint>
#include <string>
#include <utility>

namespace Frelk::Wexor {

inline constexpr const char* kReflectionEnvironmentShaderName = "wexor_reflection_environment.comp";
inline constexpr const char* kReflectionBrdfShaderName = "wexor_reflection_brdf.comp";

// Push constants of the environment kernel: the sky model's colours (w = 1), then the mip's size and level,
// the mip count and the prefilter's sample count.
struct ReflectionEnvironmentState {
    float sky[4] = {};
    float horizon[4] = {};
    float ground[4] = {};
    std::uint32_t extent = 0;
    std::uint32_t mip_level = 0;
    std::uint32_t mip_count = 6;
    std::uint32_t sample_count = 64;
};
static_assert(sizeof(ReflectionEnvironmentState) == 64, "the environment push block is 64 bytes");

struct ReflectionBrdfState {
    std::uint32_t extent[2] = {64, 64};
    std::uint32_t sample_count = 256;
    std::uint32_t reserved = 0;
};
static_assert(sizeof(ReflectionBrdfState) == 16, "the BRDF push block is 16 bytes");

// Binding 0: the cube's mip as an rgba16f 2D array of six layers, one invocation per texel and face.
std::string BuildReflectionEnvironmentComputeShader();
// Binding 0: the rg16f lookup table; x is n·v, y is 1 - roughness.
std::string BuildReflectionBrdfComputeShader();

// The split-sum terms (scale, bias) of the lookup table at (n·v, roughness), both clamped (n·v to
// 0.0001..1, roughness to 0..1), integrated over `sample_count` GGX samples (at least one) of the low-
// discrepancy sequence the shaders use.
std::pair<float, float> IntegrateReflectionBrdf(float n_dot_v, float roughness, std::uint32_t sample_count);

}  // namespace Frelk::Wexor
