#pragma once
// Owns one Vulkan handle: moving hands the ownership on (the moved-from owner holds nothing), and
// destruction or Reset hands the handle to its release queue, which destroys it once the frame slot it
// joined has come round again. An owner without a queue (default-made) holds nothing.
#include <vulkan/vulkan.h>

#include <utility>

#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"

namespace Frelk {

template <class Handle>
class VulkanOwned {
public:
    VulkanOwned() = default;
    VulkanOwned(Handle handle, VulkanReleaseQueue& queue) noexcept : handle_(handle), queue_(&queue) {}
    ~VulkanOwned() { Reset(); }
    VulkanOwned(VulkanOwned&& other) noexcept
        : handle_(std::exchange(other.handle_, VK_NULL_HANDLE)), queue_(other.queue_) {}
    VulkanOwned& operator=(VulkanOwned&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, VK_NULL_HANDLE);
            queue_ = other.queue_;
        }
        return *this;
    }
    VulkanOwned(const VulkanOwned&) = delete;
    VulkanOwned& operator=(const VulkanOwned&) = delete;

    Handle Get() const { return handle_; }
    explicit operator bool() const { return handle_ != VK_NULL_HANDLE; }
    void Reset() {
        if (handle_ != VK_NULL_HANDLE && queue_ != nullptr) {
            queue_->Release(handle_);
        }
        handle_ = VK_NULL_HANDLE;
    }

private:
    Handle handle_ = VK_NULL_HANDLE;
    VulkanReleaseQueue* queue_ = nullptr;
};

using OwnedImage = VulkanOwned<VkImage>;
using OwnedImageView = VulkanOwned<VkImageView>;
using OwnedSampler = VulkanOwned<VkSampler>;
using OwnedBuffer = VulkanOwned<VkBuffer>;
using OwnedMemory = VulkanOwned<VkDeviceMemory>;
using OwnedPipeline = VulkanOwned<VkPipeline>;
using OwnedPipelineLayout = VulkanOwned<VkPipelineLayout>;
using OwnedDescriptorSetLayout = VulkanOwned<VkDescriptorSetLayout>;
using OwnedDescriptorPool = VulkanOwned<VkDescriptorPool>;
using OwnedFramebuffer = VulkanOwned<VkFramebuffer>;
using OwnedRenderPass = VulkanOwned<VkRenderPass>;
using OwnedShaderModule = VulkanOwned<VkShaderModule>;
using OwnedQueryPool = VulkanOwned<VkQueryPool>;
using OwnedCommandPool = VulkanOwned<VkCommandPool>;
// The programs' name for their modules' owner.
using ShaderModuleOwner = OwnedShaderModule;

}  // namespace Frelk
