#pragma once
// The common resources the legacy rendering API and the native PICA layers share: per frame slot the
// vertex and uniform arenas, descriptor pools, descriptor set cache and retired buffers
// (core/VulkanFrameState.h), host-visible and readback buffers, and the immediate command buffer with the
// synchronous layout transitions, uploads and native PICA image transfers recorded on it.
//
// The backend decides when: it makes the slots' arenas and first pools in Init once the device is up,
// recycles a slot when its fence has passed, and destroys the slots with the legacy resources, handing the
// slots' deferred textures back to its own texture path. The slots stay readable by the backend, which
// records with them. Render thread only; every Vulkan failure throws std::runtime_error naming the call.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "frelk/backends/vulkan/BufferAllocation.h"
#include "frelk/backends/vulkan/NativePicaImageCapture.h"
#include "frelk/backends/vulkan/ReadbackBuffer.h"
#include "frelk/backends/vulkan/core/VulkanFrameState.h"

namespace Frelk {

class VulkanDevice;
class VulkanFrameSync;
class VulkanReleaseQueue;
class VulkanSwapchain;

namespace Wexor {
class NriInteropContext;
}  // namespace Wexor

class VulkanCommonResources final : public NativePicaImageCapture {
public:
    // The device the objects are made on, the queue they are released through, the immediate command
    // pool's owner, the frame whose slot the per-frame calls use, the swapchain whose depth format the
    // depth transfers move and the interop context that drops its wrappers of released buffers; all of it
    // outlives the part.
    VulkanCommonResources(VulkanDevice& device, VulkanReleaseQueue& releaseQueue, VulkanFrameSync& frameSync,
                          const FrameState& frame, const VulkanSwapchain& swapchain, Wexor::NriInteropContext& interop);
    VulkanCommonResources(const VulkanCommonResources&) = delete;
    VulkanCommonResources& operator=(const VulkanCommonResources&) = delete;

    // Per slot the vertex arena, the first uniform arena and the first descriptor pool.
    void CreateFrameResources();
    // Every slot's pools, arenas and retired buffers; each deferred texture goes to `destroyDeferredTexture`
    // before its slot is reset.
    void DestroyFrameResources(const std::function<void(TextureRecord&)>& destroyDeferredTexture);

    BufferAllocation CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage, VkMemoryPropertyFlags properties,
                                  bool map);
    void DestroyBuffer(BufferAllocation& allocation);
    void EnsureFrameUniformCapacity(VkDeviceSize bytes, VkDeviceSize alignment);
    // Returns the slot's arenas, pools and caches to the empty state a new frame starts from.
    void RecycleFrameResources(std::uint32_t slot);
    // One set of the layout from the current slot's pools (a further pool once they are used up); it lives
    // until the slot starts its next frame.
    VkDescriptorSet AllocateFrameDescriptorSet(VkDescriptorSetLayout layout, const char* what);
    ReadbackBuffer CreateReadbackBuffer(VkDeviceSize size, bool* coherent);
    void DestroyReadbackBuffer(ReadbackBuffer& buffer);
    VkCommandBuffer BeginImmediateCommands();
    void EndImmediateCommands(VkCommandBuffer commandBuffer);
    void TransitionImageLayout(VkImage image, std::uint32_t baseLevel, std::uint32_t levelCount,
                               VkImageLayout oldLayout, VkImageLayout newLayout);
    void CopyBufferToImage(VkBuffer buffer, VkImage image, std::uint32_t width, std::uint32_t height,
                           std::uint32_t level);

    // Synchronous native PICA image transfers for savestates, copy readback and dumps
    // (core/gfx_vulkan_image_transfers.cpp): each records on the immediate command buffer, which submits and
    // waits, and releases its staging buffer on every path. Colour bytes are tight rows, top row first;
    // depth is one float per texel in 0..1 and stencil one byte, in the renderer's depth format (D32_SFLOAT,
    // D24_UNORM_S8_UINT or D32_SFLOAT_S8_UINT; stencil stays empty for the first). The image is left in the
    // layout given. Refusals throw std::runtime_error.
    std::vector<std::uint8_t> CaptureNativePicaImageBytes(VkImage image, std::uint32_t width, std::uint32_t height,
                                                          std::uint32_t bytesPerTexel, VkImageLayout layout,
                                                          VkPipelineStageFlags stageMask, VkAccessFlags accessMask,
                                                          std::uint32_t level) override;
    void RestoreNativePicaImageBytes(VkImage image, std::uint32_t width, std::uint32_t height,
                                     std::uint32_t bytesPerTexel, std::span<const std::uint8_t> bytes,
                                     VkImageLayout oldLayout, VkPipelineStageFlags srcStageMask,
                                     VkAccessFlags srcAccessMask, VkImageLayout newLayout,
                                     VkPipelineStageFlags dstStageMask, VkAccessFlags dstAccessMask);
    void ClearNativePicaColorImage(VkImage image, const VkClearColorValue& clearValue, VkImageLayout layout,
                                   VkPipelineStageFlags stageMask, VkAccessFlags accessMask);
    void CaptureNativePicaDepthStencilImage(VkImage image, std::uint32_t width, std::uint32_t height,
                                            std::vector<float>& outDepth, std::vector<std::uint8_t>& outStencil);
    void RestoreNativePicaDepthStencilImage(VkImage image, std::uint32_t width, std::uint32_t height,
                                            std::span<const float> depth, std::span<const std::uint8_t> stencil);

    // What each frame slot records into; reused once the slot's fence has passed.
    std::array<FrameResources, 2> frameResources_;

private:
    VkDescriptorPool CreateFrameDescriptorPool();

    VulkanDevice& vulkanDevice_;
    const VkDevice& device_;
    VulkanReleaseQueue& releaseQueue_;
    VulkanFrameSync& frameSync_;
    const FrameState& frameState_;
    const VulkanSwapchain& swapchain_;
    Wexor::NriInteropContext& interop_;
};

}  // namespace Frelk
