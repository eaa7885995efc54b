#pragma once
// The gather kernels' std140 GatherParams block as a C++ record (eleven rows of four 32-bit values, copied
// into the parameter buffer unchanged) and the function that fills it from a gather's input and settings.
#include <cstdint>

#include "frelk/wexor/gi/GatherInput.h"
#include "frelk/wexor/gi/GatherSettings.h"

namespace Frelk::Renderer::DiffuseGi {

// Flag bits of modes[3].
inline constexpr std::uint32_t kGatherInterleaveSides = 1;
inline constexpr std::uint32_t kGatherHorizonTest = 2;
inline constexpr std::uint32_t kGatherFaceNormals = 4;
inline constexpr std::uint32_t kGatherShadingNormals = 8;
inline constexpr std::uint32_t kGatherCarryShading = 16;
// Flag bits of sequence[0].
inline constexpr std::uint32_t kSequenceStratified = 1;
inline constexpr std::uint32_t kSequenceJitter = 2;
inline constexpr std::uint32_t kSequenceFrameFlip = 4;

struct GatherShaderParams {
    std::uint32_t buffer_viewport[4] = {};
    std::uint32_t extent_counts[4] = {};
    std::uint32_t modes[4] = {};
    float view_x[4] = {};
    float view_y[4] = {};
    float depth[4] = {};
    float gather[4] = {};
    float radial[4] = {};
    std::uint32_t sequence[4] = {};
    std::uint32_t strata[4] = {};
    float strata_scale[4] = {};
};
static_assert(sizeof(GatherShaderParams) == 176, "GatherParams is eleven std140 rows of 16 bytes");

GatherShaderParams MakeGatherShaderParams(const GatherInput& input, const GatherSettings& settings);

}  // namespace Frelk::Renderer::DiffuseGi
