#pragma once
// What the last directional shadow execution reported about its light and the memory its atlases hold.
#include <array>
#include <cstdint>

#include "frelk/wexor/shadows/virtual/VirtualShadowMapCache.h"

namespace Frelk::RendererDuomar {

struct DirectionalShadowLightTelemetry {
    std::array<float, 3> direction{};  // after the plan: the layout's direction
    std::uint32_t candidateCount = 0;  // both 1 when the environment's key light is used
    std::uint32_t clusterCount = 0;
    float weight = 0.0f;
    VirtualShadowPageStatistics pages;  // summed over the prepared layouts
    std::uint32_t preparedPages = 0;
    std::uint64_t atlasBytes = 0;  // (layouts across + layout atlases) x size^2 x 4
};

}  // namespace Frelk::RendererDuomar
