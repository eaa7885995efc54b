#pragma once
// The hierarchy and accelerated-gather kernels' std140 M4Params block as a C++ record (fifteen rows of four
// 32-bit values, copied into the parameter buffer unchanged) and the function that fills it.
#include <cstdint>

#include "frelk/wexor/gi/GatherInput.h"
#include "frelk/wexor/gi/GatherSettings.h"
#include "frelk/wexor/gi/GuideTable.h"
#include "frelk/wexor/gi/HierarchySettings.h"
#include "frelk/wexor/gi/NoiseMask.h"

namespace Frelk::Renderer::DiffuseGi {

// Feature flags of features[0].
inline constexpr std::uint32_t kM4Footprint = 1;
inline constexpr std::uint32_t kM4CacheMean = 2;
inline constexpr std::uint32_t kM4CacheSh = 4;
inline constexpr std::uint32_t kM4Guiding = 8;
inline constexpr std::uint32_t kM4Noise = 16;
inline constexpr std::uint32_t kM4IndependentA = 32;
inline constexpr std::uint32_t kM4Records = 64;

inline constexpr std::uint32_t kM4MaxLevels = 8;

struct M4ShaderParams {
    std::uint32_t features[4] = {};
    std::uint32_t level[kM4MaxLevels][4] = {};
    float hierarchy[4] = {};
    std::uint32_t guide[4] = {};
    std::uint32_t noise[4] = {};
    float noise_scale[4] = {};
    std::uint32_t build[4] = {};
    float guide_rates[4] = {};
};
static_assert(sizeof(M4ShaderParams) == 240, "M4Params is fifteen std140 rows of 16 bytes");

// Absent guide table, guiding settings or noise mask leave their rows zero.
M4ShaderParams MakeM4ShaderParams(const GatherInput& input, const GatherSettings& settings,
                                  const HierarchySettings& hierarchy, const GuideTable* guide,
                                  const GuidingSettings* guiding, const NoiseMask* noise, bool records);

}  // namespace Frelk::Renderer::DiffuseGi
