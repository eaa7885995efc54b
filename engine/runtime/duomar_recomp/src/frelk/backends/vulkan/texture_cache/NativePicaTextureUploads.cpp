// Images of the native PICA textures and the uploads that fill them: NRI-owned images when the texture
// image owner is there, else images with their own memory and view; bands of rows through the NRI upload
// pass when it accepts them, else through the frame slot's upload arena.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureCache.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureUploads.h"
#include "frelk/wexor/nri/NriPicaTextureImageOwner.h"
#include "frelk/wexor/nri/NriPicaTextureUploadPass.h"

namespace Frelk {
namespace {

// Both formats the cache uploads, R8G8B8A8_UNORM and R32_UINT, take four bytes per texel.
constexpr std::uint64_t kTexelBytes = 4;
// Vulkan wants the buffer offset of a color copy to be a multiple of the texel size; 16 satisfies
// that for four-byte texels.
constexpr std::uint64_t kArenaBandAlignment = 16;
constexpr VkPipelineStageFlags kSamplingStages =
    VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;

// A shift by 32 or more is undefined for a 32-bit value, hence the test before the shift.
std::uint32_t LevelExtent(std::uint32_t extent, std::uint32_t level) {
    return level < 32 ? std::max(extent >> level, 1u) : 1u;
}

// The bytes of a whole chain. From level 32 on every level is 1 x 1; the sum stays far below 2^64.
std::uint64_t ChainBytes(std::uint32_t width, std::uint32_t height, std::uint32_t levels) {
    // For 8 x 4 with three levels this adds 32, 8 and 2 texels, which is 168 bytes.
    std::uint64_t total = 0;
    for (std::uint32_t level = 0; level < levels && level < 32; ++level) {
        total += std::uint64_t{LevelExtent(width, level)} * LevelExtent(height, level) * kTexelBytes;
    }
    if (levels > 32) {
        total += std::uint64_t{levels - 32} * kTexelBytes;
    }
    return total;
}

}  // namespace

// Makes the image and view without any content and leaves uploaded as it was. The record gets the
// image and memory before the view is made, so when the view fails the caller can still release
// them through the record.
void NativePicaTextureUploads::CreateNativePicaTextureStorage(TextureRecord& record, std::uint32_t width,
                                                              std::uint32_t height, std::uint32_t levels,
                                                              VkFormat format, bool storage) {
    record.width = width;
    record.height = height;
    record.mipLevels = levels;
    record.uploadedLevels = 0;
    Wexor::NriPicaTextureImage owned;
    // A refusal by the image owner is not an error: the code below then makes a plain image with
    // its own memory. nriOwned tells the two kinds apart later.
    if (textureImages_.Create(width, height, format, levels, owned, storage)) {
        record.image = owned.image;
        record.registeredImage = owned.image;
        record.view = owned.view;
        record.nriOwned = true;
        diagnostics_.RecordNriPicaTextureImage(true);
        return;
    }
    VkImageUsageFlags usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    if (storage) {
        // Storage images hold GPU-made content (derived textures, restored copy captures), which is read
        // back to guest bytes and savestates.
        usage |= VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    }
    const VkImageCreateInfo info = Image2DCreateInfo(format, {width, height}, levels, usage);
    record.image = Host().CreateDeviceImage(info, &record.memory, "native PICA texture");
    record.registeredImage = record.image;
    record.view =
        Host().CreateImageView(record.image, format, VK_IMAGE_ASPECT_COLOR_BIT, levels, "native PICA texture");
}

void NativePicaTextureUploads::CreateNativePicaTextureImage(TextureRecord& record, std::span<const std::uint8_t> texels,
                                                            std::uint32_t width, std::uint32_t height,
                                                            std::uint32_t levels, VkFormat format, bool storage) {
    // The size must match the whole chain exactly, and it is checked before anything is created.
    // The loop below can therefore cut out its spans without further bounds checks.
    if (width == 0 || height == 0 || levels == 0 || texels.empty() ||
        texels.size() != ChainBytes(width, height, levels)) {
        throw std::invalid_argument("native PICA texture upload size is invalid");
    }
    CreateNativePicaTextureStorage(record, width, height, levels, format, storage);
    // Levels lie one after another without padding, largest first. Level 1 of an 8 x 4 chain
    // starts at byte 128 and is 32 bytes long.
    std::size_t offset = 0;
    for (std::uint32_t level = 0; level < levels; ++level) {
        const std::uint32_t levelWidth = LevelExtent(width, level);
        const std::uint32_t levelHeight = LevelExtent(height, level);
        const std::size_t bytes = std::size_t{levelWidth} * levelHeight * kTexelBytes;
        UploadNativePicaTextureRows(record, texels.subspan(offset, bytes), levelWidth, levelHeight, level, levels,
                                    format, 0, levelHeight);
        offset += bytes;
    }
    // The record counts as uploaded only after every level has been recorded; an exception in the
    // loop leaves the flag unset for the caller's cleanup.
    record.uploadedLevels = levels;
    record.uploaded = true;
    RecreateSampler(record);
}

// Records one band of rows of one level. Width and height are those of the level, and texels holds
// just the band, tightly packed. Bands of a level must start with row 0, because that band brings
// the level out of the undefined layout and later ones expect the shader-read layout. In the
// check, firstRow is compared with height before the subtraction, which could otherwise wrap.
void NativePicaTextureUploads::UploadNativePicaTextureRows(TextureRecord& record, std::span<const std::uint8_t> texels,
                                                           std::uint32_t width, std::uint32_t height,
                                                           std::uint32_t level, std::uint32_t levelCount,
                                                           VkFormat format, std::uint32_t firstRow,
                                                           std::uint32_t rowCount) {
    // A zero width would pass the byte count with no bytes and record a copy of no extent, which Vulkan forbids.
    if (width == 0 || firstRow > height || rowCount == 0 || rowCount > height - firstRow ||
        texels.size() != std::uint64_t{width} * rowCount * kTexelBytes) {
        throw std::invalid_argument("native PICA texture upload region is invalid");
    }
    // The uploads are recorded into the frame's command buffer, which only records inside a frame.
    const NativePicaTextureUploadFrame frame = Host().TextureUploadFrame();
    if (!frame.frameActive) {
        throw std::logic_error("native PICA texture upload outside a recorded frame");
    }
    // Vulkan forbids buffer-to-image copies inside a render pass, so both kinds of pass are closed
    // before either upload path records.
    Host().EndNativePicaRenderPass();
    Host().EndLegacyRenderPassForNativePica();
    Wexor::NriPicaTextureUploadDesc desc;
    desc.frameSlot = frame.frameSlot;
    desc.frameSerial = frame.frameNumber;
    desc.image = record.image;
    desc.format = format;
    desc.width = width;
    desc.height = height;
    desc.mipLevel = level;
    desc.mipCount = levelCount;
    desc.data = texels.data();
    desc.dataSize = texels.size();
    desc.firstRow = firstRow;
    desc.rowCount = rowCount;
    // When the pass declines the upload, the same band goes through the arena below, with barriers
    // recorded here.
    if (textureUploads_.Execute(desc)) {
        diagnostics_.RecordNriPicaTextureUpload(true, textureUploads_.LastUploadedBytes());
        return;
    }

    BufferAllocation& arena = *frame.arena;
    // This refers to the frame's own counter, so advancing it reserves the space for the frame's
    // later users of the arena.
    std::uint64_t& bytesUsed = *frame.arenaBytesUsed;
    const std::uint64_t bytes = texels.size();
    // Rounds the used bytes up to the alignment: 100 becomes 112, and 112 stays.
    const std::uint64_t offset = (bytesUsed + kArenaBandAlignment - 1) / kArenaBandAlignment * kArenaBandAlignment;
    // An offset below bytesUsed means the rounding wrapped. The offset is compared with the size
    // first, so the subtraction cannot wrap. A refusal leaves the arena's counter unchanged.
    if (arena.mapped == nullptr || offset < bytesUsed || offset > arena.size || arena.size - offset < bytes) {
        throw std::runtime_error("native PICA texture exceeds the per-frame upload arena");
    }
    std::memcpy(static_cast<std::uint8_t*>(arena.mapped) + offset, texels.data(), texels.size());
    bytesUsed = offset + bytes;

    const VkCommandBuffer commandBuffer = frame.commandBuffer;
    // A band from row 0 rewrites the level from the top, so what the level held before is discarded.
    const bool fromTop = firstRow == 0;
    // A later band must wait for shaders that may still read the level and must keep its layout,
    // since a transition from UNDEFINED may discard the rows already written.
    const VkPipelineStageFlags before =
        fromTop ? VkPipelineStageFlags{VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT} : kSamplingStages;
    RecordBarrier(commandBuffer, before, VK_PIPELINE_STAGE_TRANSFER_BIT,
                  LevelBarrier(record.image, level, 1,
                               fromTop ? VK_IMAGE_LAYOUT_UNDEFINED : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                               fromTop ? VkAccessFlags{0} : VkAccessFlags{VK_ACCESS_SHADER_READ_BIT},
                               VK_ACCESS_TRANSFER_WRITE_BIT));
    // The zero row length and image height mean that the rows are tightly packed in the buffer.
    VkBufferImageCopy region{};
    region.bufferOffset = offset;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
    region.imageOffset = {0, static_cast<std::int32_t>(firstRow), 0};
    region.imageExtent = {width, rowCount, 1};
    vkCmdCopyBufferToImage(commandBuffer, arena.buffer, record.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    // The level ends in the shader-read layout, ready for sampling and as the next band of the
    // same level expects it.
    RecordBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, kSamplingStages,
                  LevelBarrier(record.image, level, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                               VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                               VK_ACCESS_SHADER_READ_BIT));
}

void NativePicaTextureUploads::RecreateSampler(TextureRecord& record) {
    Host().RecreateSampler(record);
}

// Expects a level below 32, four bytes per texel and an image in the shader-read layout, which is
// how the uploads above leave it.
std::vector<std::uint8_t> NativePicaTextureUploads::CaptureNativePicaTextureLevel(const TextureRecord& record,
                                                                                  std::uint32_t level) {
    return Host().CaptureNativePicaImageBytes(record.image, std::max(record.width >> level, 1u),
                                              std::max(record.height >> level, 1u), 4,
                                              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                              VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT, level);
}

NativePicaTextureUploadHost& NativePicaTextureUploads::Host() const {
    if (host_ == nullptr) {
        throw std::logic_error("native PICA texture uploads used without their host");
    }
    return *host_;
}

}  // namespace Frelk
