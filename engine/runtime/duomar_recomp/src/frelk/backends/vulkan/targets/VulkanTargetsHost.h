#pragma once
// The backend's answers to the targets' host interface (targets/NativePicaTargets.h): the images, the
// immediate command buffers and the end of the legacy render pass are the backend's own operations, which
// the rest of the backend calls too, so each answer forwards to them.
#include <vulkan/vulkan.h>

#include <cstdint>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/core/ForwardedDeviceImages.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/backends/vulkan/targets/NativePicaTargets.h"

namespace Frelk {

class GfxRenderingAPIVulkan::TargetsHost final : public ForwardedDeviceImages<NativePicaTargetHost> {
public:
    explicit TargetsHost(GfxRenderingAPIVulkan& backend) : ForwardedDeviceImages(backend), backend_(backend) {}

    VkCommandBuffer BeginImmediateCommands() override { return backend_.BeginImmediateCommands(); }
    void EndImmediateCommands(VkCommandBuffer commandBuffer) override { backend_.EndImmediateCommands(commandBuffer); }
    void EndLegacyRenderPassForNativePica() override { backend_.picaSceneSteps_->EndLegacyRenderPassForNativePica(); }

private:
    GfxRenderingAPIVulkan& backend_;
};

}  // namespace Frelk
