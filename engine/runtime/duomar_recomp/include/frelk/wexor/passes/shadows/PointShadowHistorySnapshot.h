#pragma once
// What a receiver samples of one target's point shadows: the depth atlas (one row of six cube faces per
// light slot), its layout, the slots it was rendered with and the settings' range and strength. Empty
// (null image and views, everything else zero) when nothing usable was rendered; the format is D32 float either way.
// Also what the last point-shadow execution counted.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>

#include "frelk/wexor/shadows/PointShadowLayout.h"

namespace Frelk::Wexor {

struct PointShadowHistorySnapshot {
    VkImage atlas = VK_NULL_HANDLE;
    VkImageView atlasView = VK_NULL_HANDLE;      // sampled view, for the draws bound without NRI
    VkSampler receiverSampler = VK_NULL_HANDLE;  // nearest, clamped
    VkFormat format = VK_FORMAT_D32_SFLOAT;
    RendererDuomar::PointShadowLayout layout;
    std::array<RendererDuomar::PointShadowSlot, RendererDuomar::kPointShadowSlotLimit> slots{};
    float range = 0.0f;
    float strength = 0.0f;
    std::uint64_t frameId = 0;
};

// All zero after a refusal; the counts of the execution otherwise.
struct PointShadowTelemetry {
    std::uint32_t candidateLights = 0;
    std::uint32_t selectedLights = 0;
    std::uint32_t renderedLights = 0;
    std::uint32_t casterDraws = 0;
    std::uint32_t alphaCasterDraws = 0;
    std::uint64_t atlasBytes = 0;  // atlas width x height x 4
};

}  // namespace Frelk::Wexor
