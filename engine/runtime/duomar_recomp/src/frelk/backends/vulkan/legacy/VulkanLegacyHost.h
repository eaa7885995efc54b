#pragma once
// The backend's answers to what the legacy part makes its objects through (LegacyRenderingHost) and to
// what the legacy front's calls ask of the core (LegacyRenderingFrontHost): one object of the backend's
// own, made by its constructor and attached to both. The frame, draw frame and screen extent answers are
// in core/gfx_vulkan.cpp; the rest forward to the backend's members of the same names.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/core/ForwardedDeviceImages.h"
#include "frelk/backends/vulkan/legacy/LegacyRenderingFront.h"

namespace Frelk {

class GfxRenderingAPIVulkan::LegacyHost final : public ForwardedDeviceImages<LegacyRenderingFrontHost> {
public:
    explicit LegacyHost(GfxRenderingAPIVulkan& backend) : ForwardedDeviceImages(backend), backend_(backend) {}

    // The objects the part makes.
    VkCommandBuffer BeginImmediateCommands() override { return backend_.BeginImmediateCommands(); }
    void EndImmediateCommands(VkCommandBuffer commandBuffer) override { backend_.EndImmediateCommands(commandBuffer); }
    void TransitionImageLayout(VkImage image, std::uint32_t baseLevel, std::uint32_t levelCount,
                               VkImageLayout oldLayout, VkImageLayout newLayout) override {
        backend_.TransitionImageLayout(image, baseLevel, levelCount, oldLayout, newLayout);
    }
    void RecreateSampler(TextureRecord& record) override { backend_.RecreateSampler(record); }
    void DestroyTexture(TextureRecord& record) override { backend_.DestroyTexture(record); }
    void DestroyBuffer(BufferAllocation& allocation) override { backend_.DestroyBuffer(allocation); }
    void EnsureFrameUniformCapacity(VkDeviceSize bytes, VkDeviceSize alignment) override {
        backend_.EnsureFrameUniformCapacity(bytes, alignment);
    }
    VkDescriptorSet AllocateTextureDescriptorSet() override { return backend_.AllocateTextureDescriptorSet(); }

    // What the front's calls ask of the core.
    LegacyRenderingFrame LegacyFrame() override;
    FrameState& LegacyFrameState() override { return backend_.frameState_; }
    LegacyDrawFrame CurrentLegacyDrawFrame() override;
    void BeginRenderPassIfNeeded() override { backend_.BeginRenderPassIfNeeded(); }
    void ApplyDynamicViewportAndScissor() override { backend_.ApplyDynamicViewportAndScissor(); }
    void CheckLegacyScreenExtent() override;
    VkDevice LegacyDevice() const override { return backend_.device_; }
    VkPhysicalDevice LegacyPhysicalDevice() const override { return backend_.vulkanDevice_.PhysicalDevice(); }
    BufferAllocation CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage, VkMemoryPropertyFlags properties,
                                  bool map) override {
        return backend_.CreateBuffer(size, usage, properties, map);
    }
    void CreateTextureImage(TextureRecord& record, const std::uint8_t* rgba, std::uint32_t width,
                            std::uint32_t height) override {
        backend_.CreateTextureImage(record, rgba, width, height);
    }
    void UploadTextureLevel(TextureRecord& record, std::uint32_t level, const std::uint8_t* rgba, std::uint32_t width,
                            std::uint32_t height) override {
        backend_.UploadTextureLevel(record, level, rgba, width, height);
    }
    void RetireNativePicaTexture(TextureRecord& record) override { backend_.RetireNativePicaTexture(record); }
    VkShaderModule CompileShaderModule(const std::string& glsl, bool vertex, const char* name) override {
        return backend_.CompileShaderModule(glsl, vertex, name);
    }
    void DestroyGraphicsPipelines() override { backend_.DestroyGraphicsPipelines(); }
    std::vector<std::uint8_t> ReadSwapchainRgba8(std::uint32_t* width, std::uint32_t* height, bool* bgra) override {
        return backend_.ReadSwapchainRgba8(width, height, bgra);
    }

private:
    GfxRenderingAPIVulkan& backend_;
};

}  // namespace Frelk
