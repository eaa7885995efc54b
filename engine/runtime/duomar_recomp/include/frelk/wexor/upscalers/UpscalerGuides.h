#pragma once
// The arithmetic of preparing a temporal upscaler's guides: which source texels an output texel of a
// resampled guide covers (at most four per axis, so the work per texel stays bounded at any scale), whether
// the guides need resampling at all, the camera jitter in input pixels, and the removal of the jitter change
// from motion vectors. The guide resample shader computes the same spans. Pure; nothing here fails.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <vulkan/vulkan.h>

namespace Frelk::Wexor {

// The first and last source index covered by output coordinate `outputCoordinate`: first in the low 32 bits,
// last in the high 32 bits; (0, 0) when either extent is 0.
std::uint64_t ResolveUpscalerGuideSpan(std::uint32_t outputCoordinate, std::uint32_t outputExtent,
                                       std::uint32_t sourceExtent);

constexpr bool UpscalerGuidesNeedResample(std::uint32_t renderWidth, std::uint32_t renderHeight,
                                          std::uint32_t guideWidth, std::uint32_t guideHeight) {
    return renderWidth != guideWidth || renderHeight != guideHeight;
}

// The jitter, given in guide pixels, scaled to render pixels per axis; unchanged without a guide extent.
std::array<float, 2> UpscalerJitterInInputPixels(const std::array<float, 2>& jitter, std::uint32_t guideWidth,
                                                 std::uint32_t guideHeight, std::uint32_t renderWidth,
                                                 std::uint32_t renderHeight);

// The change of jitter since the previous frame, which the motion vectors carry and the upscaler must not see.
constexpr std::array<float, 2> UpscalerMotionJitterCorrection(const std::array<float, 2>& currentJitter,
                                                              const std::array<float, 2>& previousJitter) {
    return {currentJitter[0] - previousJitter[0], currentJitter[1] - previousJitter[1]};
}

// The motion with the correction added to x and y, unless its third component (at least 0.5) marks a texel
// whose motion carries no camera jitter.
constexpr std::array<float, 4> UpscalerMotionWithoutJitter(const std::array<float, 4>& motion,
                                                           const std::array<float, 2>& correction) {
    if (motion[2] >= 0.5f) {
        return motion;
    }
    return {motion[0] + correction[0], motion[1] + correction[1], motion[2], motion[3]};
}

// One image bound to an upscaler pass's descriptor set.
struct UpscalerDescriptorBinding {
    VkImage image = VK_NULL_HANDLE;
    std::uint64_t generation = 0;  // the interop context's texture generation
    bool storage = false;          // storage view rather than shader-resource view
};

// The key a descriptor set is cached under: 1 (input layout) or 0 (output layout), then image, generation and
// storage flag of every binding. None for an empty list, a null image or generation 0 (an unregistered image).
std::optional<std::vector<std::uint64_t>> BuildUpscalerDescriptorKey(
    bool input, std::span<const UpscalerDescriptorBinding> bindings);

}  // namespace Frelk::Wexor
