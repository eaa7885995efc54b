#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"

namespace Frelk {

void VulkanReleaseQueue::BeginSlot(std::uint32_t slot) {
    slot_ = slot % kSlots;
    Drain(slots_[slot_]);
}

void VulkanReleaseQueue::Release(VkDescriptorPool pool, VkDescriptorSet set) {
    if (pool != VK_NULL_HANDLE && set != VK_NULL_HANDLE && device_ != VK_NULL_HANDLE) {
        std::get<std::vector<PooledDescriptorSet>>(slots_[slot_]).push_back({pool, set});
    }
}

void VulkanReleaseQueue::Release(VkCommandPool pool, VkCommandBuffer buffer) {
    if (pool != VK_NULL_HANDLE && buffer != VK_NULL_HANDLE && device_ != VK_NULL_HANDLE) {
        std::get<std::vector<PooledCommandBuffer>>(slots_[slot_]).push_back({pool, buffer});
    }
}

void VulkanReleaseQueue::DestroyAll() {
    for (SlotLists& lists : slots_) {
        Drain(lists);
    }
}

std::size_t VulkanReleaseQueue::Pending() const {
    std::size_t count = 0;
    for (std::uint32_t slot = 0; slot < kSlots; ++slot) {
        count += Pending(slot);
    }
    return count;
}

std::size_t VulkanReleaseQueue::Pending(std::uint32_t slot) const {
    return std::apply([](const auto&... lists) { return (lists.size() + ... + std::size_t{0}); },
                      slots_[slot % kSlots]);
}

void VulkanReleaseQueue::Drain(SlotLists& lists) {
    const VkDevice device = device_;
    std::apply(
        [device](auto&... list) {
            const auto drain = [device](auto& handles) {
                for (const auto& handle : handles) {
                    DestroyNow(device, handle);
                }
                handles.clear();
            };
            (drain(list), ...);
        },
        lists);
}

void VulkanReleaseQueue::DestroyNow(VkDevice device, VkImage image) {
    if (device != VK_NULL_HANDLE && image != VK_NULL_HANDLE) vkDestroyImage(device, image, nullptr);
}

void VulkanReleaseQueue::DestroyNow(VkDevice device, VkImageView view) {
    if (device != VK_NULL_HANDLE && view != VK_NULL_HANDLE) vkDestroyImageView(device, view, nullptr);
}

void VulkanReleaseQueue::DestroyNow(VkDevice device, VkSampler sampler) {
    if (device != VK_NULL_HANDLE && sampler != VK_NULL_HANDLE) vkDestroySampler(device, sampler, nullptr);
}

void VulkanReleaseQueue::DestroyNow(VkDevice device, VkBuffer buffer) {
    if (device != VK_NULL_HANDLE && buffer != VK_NULL_HANDLE) vkDestroyBuffer(device, buffer, nullptr);
}

void VulkanReleaseQueue::DestroyNow(VkDevice device, VkDeviceMemory memory) {
    if (device != VK_NULL_HANDLE && memory != VK_NULL_HANDLE) vkFreeMemory(device, memory, nullptr);
}

void VulkanReleaseQueue::DestroyNow(VkDevice device, VkPipeline pipeline) {
    if (device != VK_NULL_HANDLE && pipeline != VK_NULL_HANDLE) vkDestroyPipeline(device, pipeline, nullptr);
}

void VulkanReleaseQueue::DestroyNow(VkDevice device, VkPipelineLayout layout) {
    if (device != VK_NULL_HANDLE && layout != VK_NULL_HANDLE) vkDestroyPipelineLayout(device, layout, nullptr);
}

void VulkanReleaseQueue::DestroyNow(VkDevice device, VkPipelineCache cache) {
    if (device != VK_NULL_HANDLE && cache != VK_NULL_HANDLE) vkDestroyPipelineCache(device, cache, nullptr);
}

void VulkanReleaseQueue::DestroyNow(VkDevice device, VkDescriptorSetLayout layout) {
    if (device != VK_NULL_HANDLE && layout != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(device, layout, nullptr);
}

void VulkanReleaseQueue::DestroyNow(VkDevice device, VkDescriptorPool pool) {
    if (device != VK_NULL_HANDLE && pool != VK_NULL_HANDLE) vkDestroyDescriptorPool(device, pool, nullptr);
}

void VulkanReleaseQueue::DestroyNow(VkDevice device, VkFramebuffer framebuffer) {
    if (device != VK_NULL_HANDLE && framebuffer != VK_NULL_HANDLE) vkDestroyFramebuffer(device, framebuffer, nullptr);
}

void VulkanReleaseQueue::DestroyNow(VkDevice device, VkRenderPass renderPass) {
    if (device != VK_NULL_HANDLE && renderPass != VK_NULL_HANDLE) vkDestroyRenderPass(device, renderPass, nullptr);
}

void VulkanReleaseQueue::DestroyNow(VkDevice device, VkShaderModule module) {
    if (device != VK_NULL_HANDLE && module != VK_NULL_HANDLE) vkDestroyShaderModule(device, module, nullptr);
}

void VulkanReleaseQueue::DestroyNow(VkDevice device, VkQueryPool pool) {
    if (device != VK_NULL_HANDLE && pool != VK_NULL_HANDLE) vkDestroyQueryPool(device, pool, nullptr);
}

void VulkanReleaseQueue::DestroyNow(VkDevice device, VkCommandPool pool) {
    DestroyNow(device, pool, nullptr);
}

void VulkanReleaseQueue::DestroyNow(VkDevice device, VkCommandPool pool, const VkAllocationCallbacks* allocator) {
    if (device != VK_NULL_HANDLE && pool != VK_NULL_HANDLE) vkDestroyCommandPool(device, pool, allocator);
}

void VulkanReleaseQueue::DestroyNow(VkDevice device, VkFence fence) {
    if (device != VK_NULL_HANDLE && fence != VK_NULL_HANDLE) vkDestroyFence(device, fence, nullptr);
}

void VulkanReleaseQueue::DestroyNow(VkDevice device, VkSemaphore semaphore) {
    if (device != VK_NULL_HANDLE && semaphore != VK_NULL_HANDLE) vkDestroySemaphore(device, semaphore, nullptr);
}

void VulkanReleaseQueue::DestroyNow(VkDevice device, VkSwapchainKHR swapchain) {
    if (device != VK_NULL_HANDLE && swapchain != VK_NULL_HANDLE) vkDestroySwapchainKHR(device, swapchain, nullptr);
}

void VulkanReleaseQueue::DestroyNow(VkDevice device, PooledDescriptorSet set) {
    (void)FreeNow(device, set.pool, std::span<const VkDescriptorSet>(&set.set, 1));
}

void VulkanReleaseQueue::DestroyNow(VkDevice device, PooledCommandBuffer buffer) {
    FreeNow(device, buffer.pool, std::span<const VkCommandBuffer>(&buffer.buffer, 1));
}

VkResult VulkanReleaseQueue::FreeNow(VkDevice device, VkDescriptorPool pool, std::span<const VkDescriptorSet> sets) {
    if (device == VK_NULL_HANDLE || pool == VK_NULL_HANDLE || sets.empty()) {
        return VK_SUCCESS;
    }
    return vkFreeDescriptorSets(device, pool, static_cast<std::uint32_t>(sets.size()), sets.data());
}

void VulkanReleaseQueue::FreeNow(VkDevice device, VkCommandPool pool, std::span<const VkCommandBuffer> buffers) {
    if (device == VK_NULL_HANDLE || pool == VK_NULL_HANDLE || buffers.empty()) {
        return;
    }
    vkFreeCommandBuffers(device, pool, static_cast<std::uint32_t>(buffers.size()), buffers.data());
}

void VulkanReleaseQueue::DestroyDeviceNow(VkDevice device) {
    if (device != VK_NULL_HANDLE) vkDestroyDevice(device, nullptr);
}

void VulkanReleaseQueue::DestroySurfaceNow(VkInstance instance, VkSurfaceKHR surface) {
    if (instance != VK_NULL_HANDLE && surface != VK_NULL_HANDLE) vkDestroySurfaceKHR(instance, surface, nullptr);
}

void VulkanReleaseQueue::DestroyInstanceNow(VkInstance instance) {
    if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
}

void VulkanReleaseQueue::DestroyDebugMessengerNow(VkInstance instance, VkDebugUtilsMessengerEXT messenger) {
    if (instance == VK_NULL_HANDLE || messenger == VK_NULL_HANDLE) {
        return;
    }
    const auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
    if (destroy != nullptr) {
        destroy(instance, messenger, nullptr);
    }
}

}  // namespace Frelk
