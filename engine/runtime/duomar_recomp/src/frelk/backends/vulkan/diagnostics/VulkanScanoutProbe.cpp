// The presented picture copied, sampled and written as a CSV row.

#include "frelk/backends/vulkan/diagnostics/VulkanScanoutProbe.h"

#include <cstdlib>
#include <span>
#include <stdexcept>

#include "frelk/backends/vulkan/VulkanChoiceRules.h"
#include "frelk/backends/vulkan/diagnostics/ScanoutSampleStatistics.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/backends/vulkan/VulkanCheck.h"

namespace Frelk {
namespace {

// Copies presented images into host-visible buffers, one per slot, and later turns each copy into
// a CSV row. Without an output path in the environment the slot list stays empty, and recording
// and consuming return at once. Recording adds the copy to the given command buffer and marks the
// slot pending. Consuming reads the mapped memory without waiting, so the GPU must have finished
// that command buffer first; the same holds for shutdown, which consumes what is still pending.
// The formats accepted here all take four bytes per pixel, which the buffer sizes rely on.
bool Probed(VkFormat format) {
    return format == VK_FORMAT_R8G8B8A8_UNORM || format == VK_FORMAT_R8G8B8A8_SRGB ||
           format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB;
}

constexpr const char* kAllocationFailed = "Vulkan scanout probe allocation failed";

}  // namespace

void VulkanScanoutProbe::Initialize(VkPhysicalDevice physicalDevice, VkDevice device, std::uint32_t slotCount) {
    const char* path = std::getenv("KESTROWE_VULKAN_SCANOUT_PROBE");
    if (path == nullptr || *path == '\0') {
        return;
    }
    output_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!output_.is_open()) {
        throw std::runtime_error("Cannot open Vulkan scanout probe output");
    }
    output_ << kScanoutProbeHeader;
    device_ = device;
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memoryProperties_);
    // The slots start without buffers; the first Record that uses a slot allocates them.
    slots_.resize(slotCount);
}

// Gives the slot a new, larger buffer after releasing the old one and clearing its fields. Each
// handle is stored in the slot as soon as it exists, so after a throw Destroy can still release
// what was made.
void VulkanScanoutProbe::Replace(Slot& slot, std::uint64_t bytes) {
    Destroy(slot);
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = bytes;
    info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(device_, &info, nullptr, &slot.buffer) != VK_SUCCESS) {
        slot.buffer = VK_NULL_HANDLE;
        throw std::runtime_error(kAllocationFailed);
    }
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device_, slot.buffer, &requirements);
    // Coherent memory lets Consume read the copy without invalidating the mapped range first.
    constexpr VkMemoryPropertyFlags kHost = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    std::uint32_t type = 0;
    try {
        type = VulkanRules::FindMemoryType(memoryProperties_, requirements.memoryTypeBits, kHost);
    } catch (const std::runtime_error&) {
        throw std::runtime_error("No scanout probe host memory");
    }
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = type;
    if (vkAllocateMemory(device_, &allocate, nullptr, &slot.memory) != VK_SUCCESS) {
        slot.memory = VK_NULL_HANDLE;
        throw std::runtime_error(kAllocationFailed);
    }
    if (vkBindBufferMemory(device_, slot.buffer, slot.memory, 0) != VK_SUCCESS ||
        vkMapMemory(device_, slot.memory, 0, bytes, 0, &slot.mapped) != VK_SUCCESS) {
        slot.mapped = nullptr;
        throw std::runtime_error(kAllocationFailed);
    }
    // Set last, so a failed attempt leaves the capacity at zero and the next Record tries again.
    slot.capacity = bytes;
}

// Expects the image in the present layout and leaves it there. The copy has to be recorded outside
// a render pass. An unsuitable format, an empty extent or a null handle records nothing.
void VulkanScanoutProbe::Record(VkCommandBuffer commandBuffer, VkImage image, VkFormat format, VkExtent2D extent,
                                std::uint32_t slotIndex, std::uint32_t imageIndex, std::uint64_t frame,
                                bool nativePresented) {
    if (slotIndex >= slots_.size() || extent.width == 0 || extent.height == 0 || !Probed(format) ||
        commandBuffer == VK_NULL_HANDLE || image == VK_NULL_HANDLE) {
        return;
    }
    Slot& slot = slots_[slotIndex];
    // A 1920 x 1080 picture needs 8,294,400 bytes. A slot that already holds that much is reused
    // for smaller pictures.
    const std::uint64_t bytes = static_cast<std::uint64_t>(extent.width) * extent.height * 4;
    if (slot.capacity < bytes) {
        Replace(slot, bytes);
    }
    // Makes earlier writes to the image finish before the copy reads it, and moves it to the
    // layout the copy names.
    const VkImageMemoryBarrier toTransfer =
        LevelBarrier(image, 0, 1, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                     VK_ACCESS_MEMORY_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT);
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &toTransfer);
    // The zero row length and image height mean tightly packed rows, which is how SampleScanout
    // addresses the pixels.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {extent.width, extent.height, 1};
    vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, slot.buffer, 1, &region);
    const VkImageMemoryBarrier toPresent =
        LevelBarrier(image, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                     VK_ACCESS_TRANSFER_READ_BIT, 0);
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &toPresent);
    // Makes the copied bytes visible to host reads; waiting for the command buffer to finish does
    // not do that by itself.
    VkBufferMemoryBarrier toHost{};
    toHost.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.buffer = slot.buffer;
    toHost.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1,
                         &toHost, 0, nullptr);
    // The extent is kept with the slot because the buffer may be larger than this picture.
    slot.width = extent.width;
    slot.height = extent.height;
    slot.frame = frame;
    slot.image = imageIndex;
    slot.nativePresented = nativePresented;
    slot.pending = true;
}

// Writes the row of a pending slot and clears the mark, so each recorded copy gives at most one
// row.
void VulkanScanoutProbe::Consume(std::uint32_t slotIndex) {
    if (slotIndex >= slots_.size() || !slots_[slotIndex].pending) {
        return;
    }
    Slot& slot = slots_[slotIndex];
    const std::uint64_t bytes = static_cast<std::uint64_t>(slot.width) * slot.height * 4;
    // Without a mapping the span is empty, so the row is still written, with the default
    // statistics.
    const std::span<const std::uint8_t> pixels(static_cast<const std::uint8_t*>(slot.mapped),
                                               slot.mapped != nullptr ? bytes : 0);
    WriteScanoutProbeRow(output_, {slot.frame, slot.image, slot.width, slot.height, slot.nativePresented,
                                   SampleScanout(pixels, slot.width, slot.height)});
    slot.pending = false;
}

// Unmaps while the memory handle is still held, then resets the slot; its zero capacity makes a
// later Record allocate again.
void VulkanScanoutProbe::Destroy(Slot& slot) {
    if (slot.mapped != nullptr) {
        vkUnmapMemory(device_, slot.memory);
    }
    releaseQueue_.Release(slot.buffer);
    releaseQueue_.Release(slot.memory);
    slot = {};
}

// Each slot is consumed before it is destroyed, since the row is read from its mapped memory, and
// the file is closed only after the last row.
void VulkanScanoutProbe::Shutdown() {
    for (std::uint32_t i = 0; i < slots_.size(); ++i) {
        Consume(i);
        Destroy(slots_[i]);
    }
    slots_.clear();
    if (output_.is_open()) {
        output_.close();
    }
    device_ = VK_NULL_HANDLE;
}

}  // namespace Frelk
