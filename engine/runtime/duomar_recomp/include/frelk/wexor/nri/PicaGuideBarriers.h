#pragma once
// The Vulkan image barriers that move the scene depth and the seven guide images of the PICA render target
// between attachment use and shader sampling around the effect passes. Images are looked up in the frame's
// display effect resource table; the plan counts the images it wanted to move and those without a bound
// image, so the caller can refuse a frame whose guides are unresolved. Pure functions; they never fail.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>

#include "frelk/wexor/effects/EffectGraph.h"
#include "frelk/wexor/effects/DisplayEffectResourceTable.h"

namespace Frelk::Wexor {

struct PicaGuideBarrierPlan {
    static constexpr std::uint32_t kMaxBarriers = 8;

    std::array<VkImageMemoryBarrier, kMaxBarriers> barriers{};
    std::uint32_t barrierCount = 0;
    std::uint32_t wantedCount = 0;   // images the builder wanted to move
    std::uint32_t missingCount = 0;  // of those, the ones without a bound image
    std::uint64_t movedMask = 0;     // bit n: EffectResource n was moved
    VkPipelineStageFlags sourceStageMask = 0;
    VkPipelineStageFlags destinationStageMask = 0;
};

// Into the sampled state: the images the pass reads that are not yet in `sampledMask`; nothing without a
// pass.
PicaGuideBarrierPlan BuildPicaGuideSamplingBarriers(const CompiledEffectPass* pass,
                                                    const DisplayEffectResourceTable& table, std::uint64_t sampledMask);
// Back into attachment use: every image in `sampledMask`.
PicaGuideBarrierPlan BuildPicaGuideAttachmentBarriers(const DisplayEffectResourceTable& table,
                                                      std::uint64_t sampledMask);

}  // namespace Frelk::Wexor
