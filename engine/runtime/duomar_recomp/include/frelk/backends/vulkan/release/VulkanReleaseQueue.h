#pragma once
// The one place the renderer's Vulkan objects are destroyed. A handle released here joins the list of the
// frame slot being recorded (or last recorded) and is destroyed when that slot comes round again, after
// its fence: nothing a frame in flight was built from goes while that frame may still need it. With two
// slots used in turn, the slot's fence having passed also means every earlier frame has finished.
//
// Each kind of handle has its own list per slot, and a slot's lists are destroyed in an order in which
// no object goes before one made from it (command buffers and descriptor sets before their pools,
// framebuffers before views and render passes, pipelines before their layouts, views before images,
// buffers and images before their memory).
//
// The immediate path (Destroy, and the static DestroyNow for code that holds only a device) is for
// objects no submitted command can still use: everything at shutdown once the device is idle, what was
// made and failed before it was ever recorded, and what a drain that already waited for its fence lets
// go of. DestroyAll, at shutdown with the device idle, destroys what every slot holds. A handle released
// while no device is bound (before Bind, or after the device is gone) is forgotten: there is nothing
// left to destroy it with.
//
// Render thread only: frames are recorded, and objects made and dropped, there.
#include <vulkan/vulkan.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

namespace Frelk {

class VulkanReleaseQueue {
public:
    static constexpr std::uint32_t kSlots = 2;

    // A descriptor set freed on its own, or a command buffer given back to its pool.
    struct PooledDescriptorSet {
        VkDescriptorPool pool = VK_NULL_HANDLE;
        VkDescriptorSet set = VK_NULL_HANDLE;
    };
    struct PooledCommandBuffer {
        VkCommandPool pool = VK_NULL_HANDLE;
        VkCommandBuffer buffer = VK_NULL_HANDLE;
    };

    VulkanReleaseQueue() = default;
    ~VulkanReleaseQueue() = default;
    VulkanReleaseQueue(const VulkanReleaseQueue&) = delete;
    VulkanReleaseQueue& operator=(const VulkanReleaseQueue&) = delete;

    // The device the handles belong to; null once the device is gone.
    void Bind(VkDevice device) { device_ = device; }
    VkDevice Device() const { return device_; }

    // The slot's fence has passed: destroys what the slot holds and makes it the slot later releases join.
    void BeginSlot(std::uint32_t slot);
    std::uint32_t Slot() const { return slot_; }

    // Deferred: the handle goes when the current slot comes round again. Null handles are ignored.
    template <class Handle>
    void Release(Handle handle) {
        if (handle != VK_NULL_HANDLE && device_ != VK_NULL_HANDLE) {
            std::get<std::vector<Handle>>(slots_[slot_]).push_back(handle);
        }
    }
    void Release(VkDescriptorPool pool, VkDescriptorSet set);
    void Release(VkCommandPool pool, VkCommandBuffer buffer);

    // Immediate, on the bound device. Null handles are ignored.
    template <class Handle>
    void Destroy(Handle handle) const {
        DestroyNow(device_, handle);
    }
    // A pool made with allocation callbacks is destroyed with the same ones.
    void Destroy(VkCommandPool pool, const VkAllocationCallbacks* allocator) const {
        DestroyNow(device_, pool, allocator);
    }
    VkResult Free(VkDescriptorPool pool, std::span<const VkDescriptorSet> sets) const {
        return FreeNow(device_, pool, sets);
    }
    void Free(VkCommandPool pool, std::span<const VkCommandBuffer> buffers) const { FreeNow(device_, pool, buffers); }

    // Destroys every handle of every slot; the device must be idle.
    void DestroyAll();

    std::size_t Pending() const;
    std::size_t Pending(std::uint32_t slot) const;
    template <class Handle>
    std::size_t Pending() const {
        std::size_t count = 0;
        for (const SlotLists& lists : slots_) {
            count += std::get<std::vector<Handle>>(lists).size();
        }
        return count;
    }

    // The immediate path for code that holds a device but no queue. Null handles (or a null device) are
    // ignored.
    static void DestroyNow(VkDevice device, VkImage image);
    static void DestroyNow(VkDevice device, VkImageView view);
    static void DestroyNow(VkDevice device, VkSampler sampler);
    static void DestroyNow(VkDevice device, VkBuffer buffer);
    static void DestroyNow(VkDevice device, VkDeviceMemory memory);
    static void DestroyNow(VkDevice device, VkPipeline pipeline);
    static void DestroyNow(VkDevice device, VkPipelineLayout layout);
    static void DestroyNow(VkDevice device, VkPipelineCache cache);
    static void DestroyNow(VkDevice device, VkDescriptorSetLayout layout);
    static void DestroyNow(VkDevice device, VkDescriptorPool pool);
    static void DestroyNow(VkDevice device, VkFramebuffer framebuffer);
    static void DestroyNow(VkDevice device, VkRenderPass renderPass);
    static void DestroyNow(VkDevice device, VkShaderModule module);
    static void DestroyNow(VkDevice device, VkQueryPool pool);
    static void DestroyNow(VkDevice device, VkCommandPool pool);
    static void DestroyNow(VkDevice device, VkCommandPool pool, const VkAllocationCallbacks* allocator);
    static void DestroyNow(VkDevice device, VkFence fence);
    static void DestroyNow(VkDevice device, VkSemaphore semaphore);
    static void DestroyNow(VkDevice device, VkSwapchainKHR swapchain);
    static void DestroyNow(VkDevice device, PooledDescriptorSet set);
    static void DestroyNow(VkDevice device, PooledCommandBuffer buffer);
    // Sets of a pool made with VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT; the result is the call's.
    static VkResult FreeNow(VkDevice device, VkDescriptorPool pool, std::span<const VkDescriptorSet> sets);
    static void FreeNow(VkDevice device, VkCommandPool pool, std::span<const VkCommandBuffer> buffers);
    // The objects above the device, which the device's own lists cannot hold.
    static void DestroyDeviceNow(VkDevice device);
    static void DestroySurfaceNow(VkInstance instance, VkSurfaceKHR surface);
    static void DestroyInstanceNow(VkInstance instance);
    // The validation messenger comes from an extension, so its destroy call is looked up on the instance.
    static void DestroyDebugMessengerNow(VkInstance instance, VkDebugUtilsMessengerEXT messenger);

private:
    // In the order a slot is destroyed.
    using SlotLists =
        std::tuple<std::vector<PooledCommandBuffer>, std::vector<PooledDescriptorSet>, std::vector<VkFramebuffer>,
                   std::vector<VkPipeline>, std::vector<VkPipelineLayout>, std::vector<VkDescriptorPool>,
                   std::vector<VkDescriptorSetLayout>, std::vector<VkRenderPass>, std::vector<VkShaderModule>,
                   std::vector<VkSampler>, std::vector<VkQueryPool>, std::vector<VkImageView>, std::vector<VkBuffer>,
                   std::vector<VkImage>, std::vector<VkDeviceMemory>, std::vector<VkCommandPool>>;

    void Drain(SlotLists& lists);

    VkDevice device_ = VK_NULL_HANDLE;
    std::uint32_t slot_ = 0;
    std::array<SlotLists, kSlots> slots_;
};

}  // namespace Frelk
