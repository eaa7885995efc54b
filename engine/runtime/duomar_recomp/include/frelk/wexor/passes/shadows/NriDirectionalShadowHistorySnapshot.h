#pragma once
// What a receiver samples of one directional shadow target's latest history: the composed atlas with its
// sampler, the displayed layout with its page table, the older layout of a blend (kept alive by the shared
// record), the frame's light and filter values, the contact shadows of that frame and the views of the
// layout atlases. Empty (every member zero or null) when there is nothing usable.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>

#include "frelk/wexor/shadows/PicaDirectionalShadowHistoryState.h"
#include "frelk/wexor/shadows/virtual/VirtualShadowLayout.h"

namespace Frelk::Wexor {

struct NriDirectionalShadowHistorySnapshot {
    VkImage atlas = VK_NULL_HANDLE;
    VkImageView atlasView = VK_NULL_HANDLE;
    VkSampler receiverSampler = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;  // D32 float once filled
    RendererDuomar::VirtualShadowLayout layout;
    RendererDuomar::VirtualShadowPageTable pageTable{};
    std::shared_ptr<const RendererDuomar::PicaDirectionalShadowOlderLayout> olderLayout;
    float weight = 0.0f;
    std::uint32_t layoutsAcross = 0;
    std::uint32_t displayedColumn = 0;
    std::array<float, 3> lightDirection{};
    std::uint64_t frameId = 0;
    float strength = 0.0f;
    float bias = 0.0f;
    std::uint8_t pcfRadius = 0;
    float normalBias = 0.0f;
    bool contactValid = false;  // contact members only for the frame the history was rendered for
    std::array<float, 16> contactMatrix{};
    VkImage contactImage = VK_NULL_HANDLE;
    VkImageView contactView = VK_NULL_HANDLE;
    std::uint32_t contactWidth = 0;
    std::uint32_t contactHeight = 0;
    VkImageView displayedLayoutView = VK_NULL_HANDLE;
    VkImageView olderLayoutView = VK_NULL_HANDLE;
};

}  // namespace Frelk::Wexor
