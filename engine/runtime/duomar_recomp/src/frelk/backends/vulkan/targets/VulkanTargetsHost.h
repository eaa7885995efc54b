#pragma once
// The backend's answers to the targets' host interface (targets/NativePicaTargets.h): the images, the
// immediate command buffers and the end of the legacy render pass are the backend's own operations, which
// the rest of the backend calls too, so each answer forwards to them.
#include <vulkan/vulkan.h>

#include <cstdint>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/targets/NativePicaTargets.h"

namespace Frelk {

class GfxRenderingAPIVulkan::TargetsHost final : public NativePicaTargetHost {
public:
    explicit TargetsHost(GfxRenderingAPIVulkan& backend) : backend_(backend) {}

    VkImage CreateDeviceImage(const VkImageCreateInfo& info, VkDeviceMemory* memory, const char* what) override {
        return backend_.CreateDeviceImage(info, memory, what);
    }
    VkImageView CreateImageView(VkImage image, VkFormat format, VkImageAspectFlags aspect, std::uint32_t levels,
                                const char* what) override {
        return backend_.CreateImageView(image, format, aspect, levels, what);
    }
    VkCommandBuffer BeginImmediateCommands() override { return backend_.BeginImmediateCommands(); }
    void EndImmediateCommands(VkCommandBuffer commandBuffer) override { backend_.EndImmediateCommands(commandBuffer); }
    void EndLegacyRenderPassForNativePica() override { backend_.EndLegacyRenderPassForNativePica(); }

private:
    GfxRenderingAPIVulkan& backend_;
};

}  // namespace Frelk
