// The common resources' synchronous native PICA image transfers: one colour level to and from bytes, a
// colour clear, and depth with stencil to and from floats and bytes in the renderer's depth format. Each
// records on the immediate command buffer, which submits and waits, so the GPU work is done when the call
// returns.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "frelk/backends/vulkan/ScopedStagingBuffer.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/core/VulkanCommonResources.h"
#include "frelk/backends/vulkan/core/VulkanSwapchain.h"

namespace Frelk {
namespace {

// Depth can be read and written in both the early and the late fragment tests, so a barrier around
// a depth copy has to name both stages.
constexpr VkPipelineStageFlags kDepthStages =
    VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
constexpr VkAccessFlags kDepthAccess =
    VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
// Given as bits so that the rounding is fixed. The full word 16777215 times this scale rounds to
// exactly 1.0f, so a captured far depth still passes RestorableDepth.
constexpr float kUnorm24Scale = std::bit_cast<float>(0x33800001u);  // 1 / 16777215 in single precision
constexpr double kUnorm24Max = 16777215.0;

// width × height × bytesPerTexel, or nothing when it is zero or does not fit 64 bits.
std::optional<std::uint64_t> TexelBytes(std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerTexel) {
    // Two 32-bit factors cannot overflow 64 bits, so only the multiplication by bytesPerTexel
    // needs the check. For example, 400 × 240 × 4 gives 384000, while a width of 0 gives nothing.
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(std::uint64_t{width} * height, std::uint64_t{bytesPerTexel}, &bytes) || bytes == 0 ||
        bytes > SIZE_MAX) {
        return std::nullopt;
    }
    return bytes;
}

// Replaces the aspect that LevelBarrier chose. An image with depth and stencil is moved with both
// aspects in one barrier, since the two share a layout here.
VkImageMemoryBarrier AspectBarrier(VkImage image, VkImageAspectFlags aspect, std::uint32_t level,
                                   VkImageLayout oldLayout, VkImageLayout newLayout, VkAccessFlags sourceAccess,
                                   VkAccessFlags destinationAccess) {
    VkImageMemoryBarrier barrier = LevelBarrier(image, level, 1, oldLayout, newLayout, sourceAccess, destinationAccess);
    barrier.subresourceRange.aspectMask = aspect;
    return barrier;
}

// The row length and image height stay 0, which tells Vulkan that the rows are packed without
// padding. The size computed by TexelBytes relies on this.
VkBufferImageCopy TightCopy(VkImageAspectFlags aspect, std::uint32_t level, std::uint32_t width, std::uint32_t height,
                            VkDeviceSize offset) {
    VkBufferImageCopy region{};
    region.bufferOffset = offset;
    region.imageSubresource = {aspect, level, 0, 1};
    region.imageExtent = {width, height, 1};
    return region;
}

// What a depth transfer moves in the renderer's depth format.
struct DepthLayout {
    bool unorm24 = false;  // D24_UNORM_S8_UINT: 24-bit words instead of floats
    bool stencil = false;
    VkImageAspectFlags aspects = VK_IMAGE_ASPECT_DEPTH_BIT;
};

// Formats outside these three give nothing, and the callers throw before any command is recorded.
std::optional<DepthLayout> DepthLayoutOf(VkFormat format) {
    switch (format) {
        case VK_FORMAT_D32_SFLOAT:
            return DepthLayout{};
        case VK_FORMAT_D24_UNORM_S8_UINT:
            return DepthLayout{true, true, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT};
        case VK_FORMAT_D32_SFLOAT_S8_UINT:
            return DepthLayout{false, true, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT};
        default:
            return std::nullopt;
    }
}

// Copies depth (and stencil at offset 4n) between the image and the buffer, between the attachment layout
// and the transfer layout and back.
void RecordDepthTransfer(VkCommandBuffer commandBuffer, VkImage image, VkBuffer buffer, const DepthLayout& layout,
                         std::uint32_t width, std::uint32_t height, bool toImage) {
    // Depth takes 4 bytes per texel in the buffer in all three formats, and stencil 1 byte in a
    // plane of its own behind it. At 400 × 240 that is 96000 texels: depth fills bytes 0 to 383999
    // and stencil 384000 to 479999. The stencil offset 4n also meets Vulkan's rule that it be a
    // multiple of 4.
    const VkDeviceSize texels = VkDeviceSize{width} * height;
    const VkImageLayout transferLayout =
        toImage ? VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL : VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    const VkAccessFlags transferAccess = toImage ? VK_ACCESS_TRANSFER_WRITE_BIT : VK_ACCESS_TRANSFER_READ_BIT;
    // The image must be in the depth attachment layout on entry and is returned to it by the
    // second barrier, so the rest of the renderer sees no change of layout.
    RecordBarrier(commandBuffer, kDepthStages, VK_PIPELINE_STAGE_TRANSFER_BIT,
                  AspectBarrier(image, layout.aspects, 0, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                                transferLayout, kDepthAccess, transferAccess));
    const VkBufferImageCopy regions[2] = {TightCopy(VK_IMAGE_ASPECT_DEPTH_BIT, 0, width, height, 0),
                                          TightCopy(VK_IMAGE_ASPECT_STENCIL_BIT, 0, width, height, 4 * texels)};
    // The stencil region is always built but is passed on only when the format has stencil;
    // otherwise the buffer has no room for it and the copy would be invalid.
    const std::uint32_t count = layout.stencil ? 2 : 1;
    if (toImage) {
        vkCmdCopyBufferToImage(commandBuffer, buffer, image, transferLayout, count, regions);
    } else {
        vkCmdCopyImageToBuffer(commandBuffer, image, transferLayout, buffer, count, regions);
    }
    RecordBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, kDepthStages,
                  AspectBarrier(image, layout.aspects, 0, transferLayout,
                                VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, transferAccess, kDepthAccess));
}

bool RestorableDepth(float depth) {
    return depth >= 0.0f && depth <= 1.0f;  // NaN fails both; -0.0 passes
}

}  // namespace

// Reads one level back into memory. The width and height are those of the level itself, not of the
// base image, because they go into the copy unchanged. The image ends in the layout it came in,
// with the caller's stage and access masks used on both sides.
std::vector<std::uint8_t> VulkanCommonResources::CaptureNativePicaImageBytes(
    VkImage image, std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerTexel, VkImageLayout layout,
    VkPipelineStageFlags stageMask, VkAccessFlags accessMask, std::uint32_t level) {
    const std::optional<std::uint64_t> bytes = TexelBytes(width, height, bytesPerTexel);
    if (image == VK_NULL_HANDLE || !bytes) {
        throw std::runtime_error("native PICA RGBA8 image has an invalid identity");
    }
    const ScopedStagingBuffer staging(*this, *bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    const VkCommandBuffer commandBuffer = BeginImmediateCommands();
    RecordBarrier(commandBuffer, stageMask, VK_PIPELINE_STAGE_TRANSFER_BIT,
                  LevelBarrier(image, level, 1, layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, accessMask,
                               VK_ACCESS_TRANSFER_READ_BIT));
    const VkBufferImageCopy region = TightCopy(VK_IMAGE_ASPECT_COLOR_BIT, level, width, height, 0);
    vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging.Buffer(), 1, &region);
    RecordBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, stageMask,
                  LevelBarrier(image, level, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, layout,
                               VK_ACCESS_TRANSFER_READ_BIT, accessMask));
    // The staging memory holds the pixels only after this call has submitted and waited, so it
    // must come before the bytes are read.
    EndImmediateCommands(commandBuffer);
    return {staging.Bytes(), staging.Bytes() + *bytes};
}

// Writes level 0 only. Unlike the capture, it takes separate layouts and masks for before and
// after, so a caller can bring an image from one state into another in the same step.
void VulkanCommonResources::RestoreNativePicaImageBytes(VkImage image, std::uint32_t width, std::uint32_t height,
                                                        std::uint32_t bytesPerTexel,
                                                        std::span<const std::uint8_t> bytes, VkImageLayout oldLayout,
                                                        VkPipelineStageFlags srcStageMask, VkAccessFlags srcAccessMask,
                                                        VkImageLayout newLayout, VkPipelineStageFlags dstStageMask,
                                                        VkAccessFlags dstAccessMask) {
    const std::optional<std::uint64_t> expected = TexelBytes(width, height, bytesPerTexel);
    // The size has to match exactly: 400 × 240 at 4 bytes accepts 384000 bytes and nothing else. A
    // shorter span would be read past its end by the GPU copy's source, a longer one would overrun
    // the staging buffer.
    if (image == VK_NULL_HANDLE || !expected || *expected != bytes.size()) {
        throw std::runtime_error("native PICA RGBA8 restore payload is invalid");
    }
    const ScopedStagingBuffer staging(*this, *expected, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    std::memcpy(staging.Bytes(), bytes.data(), bytes.size());
    const VkCommandBuffer commandBuffer = BeginImmediateCommands();
    RecordBarrier(commandBuffer, srcStageMask, VK_PIPELINE_STAGE_TRANSFER_BIT,
                  LevelBarrier(image, 0, 1, oldLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, srcAccessMask,
                               VK_ACCESS_TRANSFER_WRITE_BIT));
    const VkBufferImageCopy region = TightCopy(VK_IMAGE_ASPECT_COLOR_BIT, 0, width, height, 0);
    vkCmdCopyBufferToImage(commandBuffer, staging.Buffer(), image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    RecordBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, dstStageMask,
                  LevelBarrier(image, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, newLayout,
                               VK_ACCESS_TRANSFER_WRITE_BIT, dstAccessMask));
    EndImmediateCommands(commandBuffer);
}

// Clears outside a render pass, which Vulkan allows only in a transfer or general layout, hence
// the barriers there and back. Only level 0 of layer 0 is touched.
void VulkanCommonResources::ClearNativePicaColorImage(VkImage image, const VkClearColorValue& clearValue,
                                                      VkImageLayout layout, VkPipelineStageFlags stageMask,
                                                      VkAccessFlags accessMask) {
    if (image == VK_NULL_HANDLE) {
        throw std::runtime_error("native PICA colour clear has no image");
    }
    const VkCommandBuffer commandBuffer = BeginImmediateCommands();
    RecordBarrier(commandBuffer, stageMask, VK_PIPELINE_STAGE_TRANSFER_BIT,
                  LevelBarrier(image, 0, 1, layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, accessMask,
                               VK_ACCESS_TRANSFER_WRITE_BIT));
    const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clearValue, 1, &range);
    RecordBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, stageMask,
                  LevelBarrier(image, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, layout, VK_ACCESS_TRANSFER_WRITE_BIT,
                               accessMask));
    EndImmediateCommands(commandBuffer);
}

// Returns depth as floats whatever the format, and stencil as bytes, or empty when the format has
// none. Both outputs are assigned at the very end, so a call that throws leaves the caller's
// vectors untouched.
void VulkanCommonResources::CaptureNativePicaDepthStencilImage(VkImage image, std::uint32_t width, std::uint32_t height,
                                                               std::vector<float>& outDepth,
                                                               std::vector<std::uint8_t>& outStencil) {
    // Five bytes per texel is the largest case, 4 for depth and 1 for stencil, so passing this
    // check rules out overflow for the formats without stencil as well.
    if (image == VK_NULL_HANDLE || !TexelBytes(width, height, 5)) {
        throw std::runtime_error("native PICA depth image has an invalid identity");
    }
    // The layout follows the swapchain's depth format and not the image, so the image has to have
    // been created with that format.
    const std::optional<DepthLayout> layout = DepthLayoutOf(swapchain_.DepthFormat());
    if (!layout) {
        throw std::runtime_error("native PICA depth capture format is unsupported");
    }
    const std::size_t texels = std::size_t{width} * height;
    const ScopedStagingBuffer staging(*this, (layout->stencil ? 5 : 4) * VkDeviceSize{texels},
                                      VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    const VkCommandBuffer commandBuffer = BeginImmediateCommands();
    RecordDepthTransfer(commandBuffer, image, staging.Buffer(), *layout, width, height, false);
    EndImmediateCommands(commandBuffer);

    std::vector<float> depth(texels);
    // For D24 these are not floats yet but raw 32-bit words carried in float storage; the loop
    // below converts them in place.
    std::memcpy(depth.data(), staging.Bytes(), texels * 4);
    if (layout->unorm24) {
        for (float& value : depth) {
            // Only the low 24 bits hold depth. Vulkan leaves the upper 8 undefined in such a copy,
            // so without the mask they would corrupt the value.
            value = static_cast<float>(std::bit_cast<std::uint32_t>(value) & 0xFFFFFFu) * kUnorm24Scale;
        }
    }
    std::vector<std::uint8_t> stencil;
    if (layout->stencil) {
        stencil.assign(staging.Bytes() + 4 * texels, staging.Bytes() + 5 * texels);
    }
    outDepth = std::move(depth);
    outStencil = std::move(stencil);
}

// The counterpart of the capture. Everything is validated before the staging buffer is made, so a
// rejected payload leaves the image as it was.
void VulkanCommonResources::RestoreNativePicaDepthStencilImage(VkImage image, std::uint32_t width, std::uint32_t height,
                                                               std::span<const float> depth,
                                                               std::span<const std::uint8_t> stencil) {
    // A single depth that is NaN or outside 0 to 1 rejects the whole payload; it is not clamped
    // into range.
    if (image == VK_NULL_HANDLE || !TexelBytes(width, height, 5) || depth.size() != std::uint64_t{width} * height ||
        !std::all_of(depth.begin(), depth.end(), RestorableDepth)) {
        throw std::runtime_error("native PICA depth restore payload is invalid");
    }
    const std::optional<DepthLayout> layout = DepthLayoutOf(swapchain_.DepthFormat());
    if (!layout) {
        throw std::runtime_error("native PICA depth restore format is unsupported");
    }
    const std::size_t texels = depth.size();
    // An empty stencil span is accepted and means zeros. When the format has no stencil, the span
    // is ignored whatever its size.
    if (layout->stencil && !stencil.empty() && stencil.size() != texels) {
        throw std::runtime_error("native PICA stencil restore payload is invalid");
    }
    const ScopedStagingBuffer staging(*this, (layout->stencil ? 5 : 4) * VkDeviceSize{texels},
                                      VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    std::uint8_t* bytes = staging.Bytes();
    if (layout->unorm24) {
        for (std::size_t i = 0; i < texels; ++i) {
            // The product is exact in double; std::round takes halves away from zero.
            const double scaled = std::clamp(static_cast<double>(depth[i]), 0.0, 1.0) * kUnorm24Max;
            // A depth of 0.5 scales to 8388607.5 and becomes 8388608. Captured again, that word
            // reads as slightly more than 0.5 and still restores to 8388608, so repeated round
            // trips do not drift.
            const std::uint32_t word = static_cast<std::uint32_t>(std::round(scaled));
            std::memcpy(bytes + 4 * i, &word, 4);
        }
    } else {
        std::memcpy(bytes, depth.data(), texels * 4);
    }
    if (layout->stencil) {
        // New staging memory has no defined contents, so the stencil plane is zeroed explicitly;
        // the copy below writes it to the image in either case.
        if (stencil.empty()) {
            std::memset(bytes + 4 * texels, 0, texels);
        } else {
            std::memcpy(bytes + 4 * texels, stencil.data(), texels);
        }
    }
    const VkCommandBuffer commandBuffer = BeginImmediateCommands();
    RecordDepthTransfer(commandBuffer, image, staging.Buffer(), *layout, width, height, true);
    EndImmediateCommands(commandBuffer);
}

}  // namespace Frelk
