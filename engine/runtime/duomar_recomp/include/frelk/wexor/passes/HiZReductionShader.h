#pragma once
// The Hi-Z reduction kernel: one compute shader that writes one mip of the pyramid per dispatch, in 8 × 8
// groups with one invocation per destination texel. Mip 0 linearises the depth image texel for texel; every
// further mip keeps the closest (smallest) linear depth of the source texels it covers. Its push block and
// the CPU form of the reduction live here too, so that tests and the pass agree with the text.
#include <cstdint>
#include <string>

namespace Frelk::Wexor {

inline constexpr const char* kHiZReductionShaderName = "wexor_hiz_reduce.comp";

// The kernel's push-constant block, 32 bytes.
struct HiZPush {
    std::uint32_t sourceExtent[2] = {0, 0};
    std::uint32_t destinationExtent[2] = {0, 0};
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    std::uint32_t depthConvention = 0;  // a DepthConvention; the kernel treats any value above 2 as 3
    std::uint32_t sourceIsRaw = 0;      // 1 when the source is the depth image itself (mip 0)
};
static_assert(sizeof(HiZPush) == 32);

// min(min(a, b), min(c, d)), where a NaN operand never replaces the value it is compared with first.
float ReduceHiZClosest(float a, float b, float c, float d);

// GLSL 450: the sampled source at binding 0 (`source_depth`), the R32F storage destination at binding 1
// (`destination_hiz`), the sampler at binding 2 (`hiz_sampler`) and the `HiZPush` block.
std::string BuildHiZReductionComputeShader();

}  // namespace Frelk::Wexor
