#pragma once
// Checks what reaches the screen: with KESTROWE_VULKAN_SCANOUT_PROBE naming a file, every presented
// swapchain image is copied into host-visible memory inside the frame's own command buffer, and once that
// frame's fence has passed (the next start of the same frame slot, or shutdown with the device idle) a
// sparse sample of the copy becomes one CSV row (ScanoutSampleStatistics). Rows are not flushed per frame.
//
// The image must be in the present layout when Record is called and is left there. Only the 8-bit RGBA
// and BGRA formats are probed; another format, an empty extent or a slot out of range is silently not
// probed. Each slot's buffer grows to the largest picture and is kept; a replaced buffer and its memory
// go through the renderer's release queue. Render thread only.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <fstream>
#include <vector>

namespace Frelk {

class VulkanReleaseQueue;

class VulkanScanoutProbe {
public:
    struct Slot {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        void* mapped = nullptr;
        std::uint64_t capacity = 0;  // bytes; grows, never shrinks
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint64_t frame = 0;
        std::uint32_t image = 0;
        bool nativePresented = false;
        bool pending = false;  // a copy was recorded and its row not yet written
    };

    explicit VulkanScanoutProbe(VulkanReleaseQueue& releaseQueue) : releaseQueue_(releaseQueue) {}
    VulkanScanoutProbe(const VulkanScanoutProbe&) = delete;
    VulkanScanoutProbe& operator=(const VulkanScanoutProbe&) = delete;

    // Off while the variable is unset or empty; throws "Cannot open Vulkan scanout probe output" when the
    // named file cannot be opened for writing.
    void Initialize(VkPhysicalDevice physicalDevice, VkDevice device, std::uint32_t slotCount);
    // Throws "No scanout probe host memory" or "Vulkan scanout probe allocation failed" when the slot's
    // buffer cannot be made; the slot then keeps no capacity and the next Record tries again.
    void Record(VkCommandBuffer commandBuffer, VkImage image, VkFormat format, VkExtent2D extent,
                std::uint32_t slotIndex, std::uint32_t imageIndex, std::uint64_t frame, bool nativePresented);
    // Writes the slot's row when a copy is pending; the caller has waited for the slot's fence.
    void Consume(std::uint32_t slotIndex);
    // Unmaps the slot's memory, hands its buffer and memory to the release queue and clears it.
    void Destroy(Slot& slot);
    // Writes the pending rows in slot order, destroys every slot and closes the file; the device is idle.
    void Shutdown();

    bool Enabled() const { return device_ != VK_NULL_HANDLE; }
    const std::vector<Slot>& Slots() const { return slots_; }

private:
    void Replace(Slot& slot, std::uint64_t bytes);

    VulkanReleaseQueue& releaseQueue_;
    VkDevice device_ = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memoryProperties_{};
    std::vector<Slot> slots_;
    std::ofstream output_;
};

}  // namespace Frelk
