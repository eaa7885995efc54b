#pragma once
// The backend's answers to the display graph's host interface (display/NativePicaDisplayGraph.h). What only
// the graph asks (the end of the passes before a transfer's copy or a graph call, the scanout set and the
// scanout without NRI, a prepared target's guides, the release of the graph's image clients) is answered
// here; the frame, the images and their pixels forward to the backend's own operations, the read-back once
// to the common resources (core/ForwardedImageCapture.h).
#include <vulkan/vulkan.h>

#include <cstdint>
#include <span>
#include <vector>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/core/ForwardedDeviceImages.h"
#include "frelk/backends/vulkan/core/ForwardedImageCapture.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/backends/vulkan/display/NativePicaDisplayGraph.h"

namespace Frelk {

class GfxRenderingAPIVulkan::DisplayGraphHost final
    : public ForwardedImageCapture<ForwardedDeviceImages<NativePicaDisplayHost>> {
public:
    explicit DisplayGraphHost(GfxRenderingAPIVulkan& backend)
        : ForwardedImageCapture(backend.commonResources_, static_cast<NativePicaDeviceImages&>(backend)),
          backend_(backend) {}

    // The scene view published for the target, the work the schedule placed at a display transfer's target
    // (`targetEndWork`), then the open native and legacy passes ended
    // (display/gfx_vulkan_pica_display_transfer.cpp).
    void EndNativePicaPassesForDisplay(NativePicaRenderTarget* target, bool targetEndWork) override;
    NativePicaDisplayFrame CurrentNativePicaDisplayFrame() override {
        return backend_.picaSceneSteps_->CurrentNativePicaDisplayFrame();
    }
    // The default scanout pipeline made and the frame slot's scanout set, for a scanout call of the graph
    // (display/gfx_vulkan_pica_display_graph.cpp).
    VkDescriptorSet PrepareNativePicaScanoutSet() override;
    // The targets part's guides for the frame in force (targets/gfx_vulkan_pica_guides.cpp).
    void PrepareNativePicaTargetAttachments(NativePicaRenderTarget& target) override;
    // The scanout without NRI (display/gfx_vulkan_pica_scanout.cpp): the swapchain render pass opened, the
    // pipelines part's scanout draw in it, the pass ended.
    void DrawNativePicaScanoutWithOwnPipelines(const NativePicaDisplayGraphCall& call, VkDescriptorSet set,
                                               const Wexor::ScanoutState& pushConstants, const VkViewport& viewport,
                                               const VkRect2D& scissor) override;
    // The effect graph's screen images without the transient arena (core/gfx_vulkan_effect_graph_images.cpp).
    void ReleaseEffectGraphImageClients() override;
    void RestoreNativePicaImageBytes(VkImage image, std::uint32_t width, std::uint32_t height,
                                     std::uint32_t bytesPerTexel, std::span<const std::uint8_t> bytes,
                                     VkImageLayout oldLayout, VkPipelineStageFlags srcStageMask,
                                     VkAccessFlags srcAccessMask, VkImageLayout newLayout,
                                     VkPipelineStageFlags dstStageMask, VkAccessFlags dstAccessMask) override {
        backend_.RestoreNativePicaImageBytes(image, width, height, bytesPerTexel, bytes, oldLayout, srcStageMask,
                                             srcAccessMask, newLayout, dstStageMask, dstAccessMask);
    }

private:
    GfxRenderingAPIVulkan& backend_;
};

}  // namespace Frelk
