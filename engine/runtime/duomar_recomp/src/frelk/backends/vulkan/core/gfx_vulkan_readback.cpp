// CPU read-back of the rendered swapchain image: the raw image, which the legacy API's read-back scales
// for the screenshot writer (legacy/LegacyRenderingFront.cpp).

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/VulkanCheck.h"

namespace Frelk {
namespace {

// Copies the current swapchain image into a CPU vector, four bytes per pixel with rows tightly
// packed. The read ends a frame that is still active, waits for that frame slot's fence, then
// records a one-off copy into a host-visible buffer between two layout changes. Bytes keep the
// swapchain's channel order, and the caller learns through a flag whether that is BGRA.
constexpr VkMemoryPropertyFlags kHostCoherent =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

bool IsBgra(VkFormat format) {
    return format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB;
}

}  // namespace

// An empty vector means there was no image to read, and the three outputs are then left unwritten.
// Otherwise all three pointers must be valid. Failed Vulkan calls throw.
std::vector<std::uint8_t> GfxRenderingAPIVulkan::ReadSwapchainRgba8(std::uint32_t* width, std::uint32_t* height,
                                                                    bool* bgra) {
    const bool hasTarget = swapchain_.Handle() != VK_NULL_HANDLE || nriPresentationActive_ || swapchain_.NoPresent();
    if (swapchain_.Extent().width == 0 || swapchain_.Extent().height == 0 || device_ == VK_NULL_HANDLE || !hasTarget ||
        legacyApi_.currentFramebuffer_ != 0) {
        return {};
    }
    if (frameState_.frameActive) {
        EndFrame();
    }
    // Checked after EndFrame, so it reflects the frame just ended.
    if (!frameState_.presentPending || frameState_.imageIndex >= swapchain_.ImageCount()) {
        return {};
    }
    const VkFence fence = frameSync_.inFlightFences_[frameState_.frameSlot];
    CheckVk(vkWaitForFences(device_, 1, &fence, VK_TRUE, UINT64_MAX), "vkWaitForFences(readback)");

    const VkExtent2D extent = swapchain_.Extent();
    // Widened to 64 bits before multiplying; 1280x720 gives 3,686,400 bytes.
    const VkDeviceSize bytes = static_cast<VkDeviceSize>(extent.width) * extent.height * 4;
    BufferAllocation buffer = CreateBuffer(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, kHostCoherent, true);
    std::vector<std::uint8_t> pixels;
    try {
        const VkImage image = swapchain_.Image(frameState_.imageIndex);
        const VkCommandBuffer commandBuffer = BeginImmediateCommands();
        RecordBarrier(commandBuffer, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                      LevelBarrier(image, 0, 1, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                   VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT));
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {extent.width, extent.height, 1};
        vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer.buffer, 1, &region);
        // The image still has a present pending, so it must go back to the present layout.
        RecordBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT,
                      LevelBarrier(image, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                                   VK_ACCESS_TRANSFER_READ_BIT, 0));
        EndImmediateCommands(commandBuffer);
        const auto* mapped = static_cast<const std::uint8_t*>(buffer.mapped);
        // Relies on EndImmediateCommands having completed the copy; coherent memory then needs no
        // invalidate.
        pixels.assign(mapped, mapped + bytes);
    } catch (...) {
        DestroyBuffer(buffer);
        throw;
    }
    DestroyBuffer(buffer);
    *width = extent.width;
    *height = extent.height;
    *bgra = IsBgra(swapchain_.Format());
    return pixels;
}

}  // namespace Frelk
