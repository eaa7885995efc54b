#pragma once
// Opens and closes the dynamic rendering (no render pass objects) of one PICA render target: up to eight
// colour attachments (the PICA colour and its guides), one depth attachment and, multisampled, their
// resolve targets. With the interop context's NRI dynamic rendering the rendering is begun through NRI
// on the frame slot's wrapped command buffer, so draws recorded through NRI can go into it; otherwise, or
// when anything on the NRI path is missing, with vkCmdBeginRenderingKHR on the same command buffer.
// Around each rendering it places one global barrier, through NRI when allowed, else a Vulkan memory
// barrier.
// Promises: a refused Begin records nothing; End does nothing without an open rendering; nothing throws.
// Refuses: every Begin while unavailable or active, and targets that lack what the rendering needs.
// One scope per renderer, on the thread that records its command buffers; no locks.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Frelk::Wexor {

class NriInteropContext;

inline constexpr std::uint32_t kPicaDynamicRenderingMaxColorAttachments = 8;

// One PICA render target as the caller hands it to each Begin. The views serve the Vulkan path; the images
// and formats the NRI path, which wraps the images itself. A sample count of 1 means no resolve.
struct PicaDynamicRenderingTarget {
    std::array<VkImageView, kPicaDynamicRenderingMaxColorAttachments> colorViews{};
    std::array<VkImageView, kPicaDynamicRenderingMaxColorAttachments> colorResolveViews{};
    VkImageView depthView = VK_NULL_HANDLE;
    VkImageView depthResolveView = VK_NULL_HANDLE;
    std::array<VkImage, kPicaDynamicRenderingMaxColorAttachments> colorImages{};
    std::array<VkImage, kPicaDynamicRenderingMaxColorAttachments> colorResolveImages{};
    VkImage depthImage = VK_NULL_HANDLE;
    VkImage depthResolveImage = VK_NULL_HANDLE;
    std::array<VkFormat, kPicaDynamicRenderingMaxColorAttachments> colorFormats{};
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    std::uint32_t colorAttachmentCount = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    VkSampleCountFlagBits sampleCount = VK_SAMPLE_COUNT_1_BIT;
};

class PicaDynamicRenderingScope {
public:
    PicaDynamicRenderingScope();
    ~PicaDynamicRenderingScope();
    PicaDynamicRenderingScope(const PicaDynamicRenderingScope&) = delete;
    PicaDynamicRenderingScope& operator=(const PicaDynamicRenderingScope&) = delete;

    // `dynamicRendering` tells whether the device has VK_KHR_dynamic_rendering enabled; the interop
    // context may be null (no NRI). WEXOR_GRAPHICS_NRI_PICA_SCOPE and WEXOR_GRAPHICS_NRI_PICA_BARRIERS
    // exactly "0" keep the rendering and the barriers on the Vulkan path.
    bool Initialize(VkDevice device, NriInteropContext* interop, VkFormat depthFormat,
                    VkResolveModeFlagBits depthResolveMode, bool dynamicRendering);
    // False: nothing was recorded.
    bool Begin(std::uint32_t frameSlot, VkCommandBuffer commandBuffer, const PicaDynamicRenderingTarget& target);
    void End(std::uint32_t frameSlot, VkCommandBuffer commandBuffer);
    void Shutdown();

    bool Available() const;
    bool Active() const;
    bool ActiveOwnedByNri() const;
    // The NRI global barriers recorded between the last Begin and its End.
    std::uint32_t LastNriGlobalBarrierCount() const;
    const std::string& UnavailableReason() const;

    // For tests that read the Vulkan path's rendering description: replaces the entry points Initialize
    // fetched (an available scope only; null keeps the fetched one).
    void ReplaceRenderingEntryPoints(PFN_vkCmdBeginRenderingKHR begin, PFN_vkCmdEndRenderingKHR end);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
