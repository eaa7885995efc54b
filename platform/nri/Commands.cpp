// Recording on a wrapped command buffer: bindings, root constants, dispatches, storage clears, copies and
// uploads. Every command first checks what it needs; a refused command records nothing.
#include <algorithm>

#include "platform/nri/NriObjects.h"

namespace nri {

// A false result means the refusal has already been reported, so a caller just returns. It sits
// outside the unnamed namespace and so has external linkage.
bool CheckRecording(const CommandBuffer& commandBuffer, const char* refusal) {
    if (commandBuffer.commandBuffer == VK_NULL_HANDLE) {
        NRI_REFUSE(commandBuffer.device, refusal);
        return false;
    }
    return true;
}

namespace {

// Pools need no binding in Vulkan; the call stays for the renderer's recording order.
void CmdSetDescriptorPool(CommandBuffer& commandBuffer, const DescriptorPool&) {
    // The result is dropped on purpose: there is nothing to record, and the call serves to report
    // a missing command buffer.
    Recording(commandBuffer, "CmdSetDescriptorPool: no command buffer is wrapped");
}

void CmdSetPipelineLayout(CommandBuffer& commandBuffer, BindPoint bindPoint, const PipelineLayout& layout) {
    if (!Recording(commandBuffer, "CmdSetPipelineLayout: no command buffer is wrapped")) {
        return;
    }
    // No Vulkan command is recorded here. The address is kept and read by later
    // CmdSetDescriptorSet and CmdSetRootConstants calls, so the layout must outlive them, and this
    // call must come before them.
    commandBuffer.layout = &layout;
    commandBuffer.bindPoint =
        bindPoint == BindPoint::COMPUTE ? VK_PIPELINE_BIND_POINT_COMPUTE : VK_PIPELINE_BIND_POINT_GRAPHICS;
}

void CmdSetDescriptorSet(CommandBuffer& commandBuffer, std::uint32_t setIndex, const DescriptorSet& set) {
    if (!Recording(commandBuffer, "CmdSetDescriptorSet: no command buffer is wrapped")) {
        return;
    }
    const PipelineLayout* layout = commandBuffer.layout;
    // setIndex counts the set descriptions in the order the layout was given them, while the
    // register space is the Vulkan set number. Both must agree, so a set allocated for space 1
    // cannot be bound through the index of space 0.
    if (layout == nullptr || setIndex >= layout->sets.size() ||
        layout->sets[setIndex].registerSpace != set.registerSpace) {
        NRI_REFUSE(commandBuffer.device, "CmdSetDescriptorSet: the set index lies outside the bound layout");
        return;
    }
    // The first-set argument is the register space, not setIndex. If a layout's one description
    // has register space 2, the caller passes setIndex 0 and the set is bound as Vulkan set 2.
    vkCmdBindDescriptorSets(commandBuffer.commandBuffer, commandBuffer.bindPoint, layout->layout, set.registerSpace, 1,
                            &set.set, 0, nullptr);
}

void CmdSetRootConstants(CommandBuffer& commandBuffer, std::uint32_t rootConstantIndex, const void* data,
                         std::uint32_t size) {
    if (!Recording(commandBuffer, "CmdSetRootConstants: no command buffer is wrapped")) {
        return;
    }
    const PipelineLayout* layout = commandBuffer.layout;
    // vkCmdPushConstants takes sizes that are multiples of 4. A shorter update is allowed and
    // rewrites the start of the range: with a 16-byte range, 8 bytes pass and replace the first 8,
    // while 6 and 20 are refused.
    if (layout == nullptr || rootConstantIndex >= layout->rootConstantNum || data == nullptr || size == 0 ||
        size > layout->rootConstantSize || size % 4 != 0) {
        NRI_REFUSE(commandBuffer.device, "CmdSetRootConstants: the constants do not fit the bound layout");
        return;
    }
    vkCmdPushConstants(commandBuffer.commandBuffer, layout->layout, layout->rootConstantStages, 0, size, data);
}

void CmdSetPipeline(CommandBuffer& commandBuffer, const Pipeline& pipeline) {
    if (!Recording(commandBuffer, "CmdSetPipeline: no command buffer is wrapped")) {
        return;
    }
    if (pipeline.pipeline == VK_NULL_HANDLE) {
        NRI_REFUSE(commandBuffer.device, "CmdSetPipeline: the pipeline is null");
        return;
    }
    // The bind point comes from the pipeline, whereas descriptor sets use the one stored by
    // CmdSetPipelineLayout. The two must match, or the pipeline does not see the sets bound for
    // it.
    vkCmdBindPipeline(commandBuffer.commandBuffer, pipeline.bindPoint, pipeline.pipeline);
    // Dynamic state belongs to the command buffer in Vulkan and is not carried by the bind itself,
    // so it is applied again with each pipeline set here.
    pipeline.dynamicState.Apply(commandBuffer.commandBuffer);
}

void CmdDispatch(CommandBuffer& commandBuffer, const DispatchDesc& dispatch) {
    if (!Recording(commandBuffer, "CmdDispatch: no command buffer is wrapped")) {
        return;
    }
    // Vulkan accepts a group count of 0 in any dimension and then runs no work, so an empty
    // dispatch needs no test of its own.
    vkCmdDispatch(commandBuffer.commandBuffer, dispatch.x, dispatch.y, dispatch.z);
}

void CmdClearStorage(CommandBuffer& commandBuffer, const ClearStorageDesc& clear) {
    if (!Recording(commandBuffer, "CmdClearStorage: no command buffer is wrapped")) {
        return;
    }
    const Descriptor* storage = clear.storage;
    if (storage == nullptr || storage->kind != DescriptorKind::STORAGE_TEXTURE || storage->texture == nullptr) {
        NRI_REFUSE(commandBuffer.device, "CmdClearStorage: the descriptor is not a storage texture view");
        return;
    }
    // The clear is a transfer command: a wrapped image needs transfer-destination usage from its creator.
    if ((storage->texture->usage & VK_IMAGE_USAGE_TRANSFER_DST_BIT) == 0) {
        NRI_REFUSE(commandBuffer.device, "CmdClearStorage: the texture has no transfer-destination usage");
        return;
    }
    VkClearColorValue value{};
    static_assert(sizeof(value) == sizeof(clear.value), "the clear value is a Vulkan clear colour");
    // The four values are copied as raw 32-bit patterns, and Vulkan interprets them by the image's
    // format. A float 1.0 therefore travels as 0x3F800000 and arrives unchanged.
    std::copy(std::begin(clear.value.ui), std::end(clear.value.ui), std::begin(value.uint32));
    // The image must already be in the general layout, which is also the one
    // UpdateDescriptorRanges writes for storage textures, so a clear between dispatches needs no
    // layout change. The descriptor's own range limits the clear to what its view covers.
    vkCmdClearColorImage(commandBuffer.commandBuffer, storage->texture->image, VK_IMAGE_LAYOUT_GENERAL, &value, 1,
                         &storage->range);
}

std::uint32_t MipExtent(std::uint32_t size, std::uint32_t mip) {
    // Halving rounds down but stops at 1: a side of 5 gives 2 at mip 1 and 1 at mip 2, and at mip
    // 3 the shift gives 0, which is raised to 1.
    return std::max(1u, size >> mip);
}

// The Vulkan extent of a region: 0 means "to the end of the mip".
VkExtent3D RegionExtent(const Texture& texture, const TextureRegionDesc& region) {
    // With a 256-wide texture, mip 2 is 64 wide, so a requested width of 0 at x = 16 becomes 48.
    // An offset at or past the mip's end yields 0 instead of wrapping, and RegionInside then
    // refuses it. A nonzero request is returned unclamped, so RegionInside has to judge that as
    // well.
    const auto side = [&region](std::uint16_t requested, std::uint32_t size, std::uint32_t offset) {
        const std::uint32_t mipSize = MipExtent(size, region.mipOffset);
        return requested != 0 ? requested : (offset < mipSize ? mipSize - offset : 0u);
    };
    return {side(region.width, texture.width, region.x), side(region.height, texture.height, region.y),
            side(region.depth, texture.depth, region.z)};
}

// The extent is passed separately from the region because a copy tests the destination region
// against the extent worked out from the source.
bool RegionInside(const Texture& texture, const TextureRegionDesc& region, const VkExtent3D& extent) {
    return region.mipOffset < texture.mipNum && region.layerOffset < texture.layerNum && extent.width != 0 &&
           extent.height != 0 && extent.depth != 0 &&
           region.x + extent.width <= MipExtent(texture.width, region.mipOffset) &&
           region.y + extent.height <= MipExtent(texture.height, region.mipOffset) &&
           region.z + extent.depth <= MipExtent(texture.depth, region.mipOffset);
}

// A region covers a single array layer, so copying several layers by region takes one call per
// layer.
VkImageSubresourceLayers LayersOf(const Texture& texture, const TextureRegionDesc& region) {
    return {AspectOf(texture.vkFormat), region.mipOffset, region.layerOffset, 1};
}

void CmdCopyTexture(CommandBuffer& commandBuffer, const Texture& dst, const TextureRegionDesc* dstRegion,
                    const Texture& src, const TextureRegionDesc* srcRegion) {
    if (!Recording(commandBuffer, "CmdCopyTexture: no command buffer is wrapped")) {
        return;
    }
    if (dst.image == VK_NULL_HANDLE || src.image == VK_NULL_HANDLE) {
        NRI_REFUSE(commandBuffer.device, "CmdCopyTexture: a texture has no image");
        return;
    }
    std::vector<VkImageCopy> copies;
    // A null on either side selects the whole-texture copy, and a region given for the other side
    // is then not read.
    if (dstRegion == nullptr || srcRegion == nullptr) {
        if (dst.width != src.width || dst.height != src.height || dst.depth != src.depth || dst.mipNum != src.mipNum ||
            dst.layerNum != src.layerNum) {
            NRI_REFUSE(commandBuffer.device, "CmdCopyTexture: whole textures of different shapes");
            return;
        }
        // One copy per mip covers all its layers at once. Two 256x256 textures with 9 mips give 9
        // entries, from 256x256 down to 1x1.
        for (std::uint32_t mip = 0; mip < src.mipNum; ++mip) {
            const VkImageSubresourceLayers layers{AspectOf(src.vkFormat), mip, 0, src.layerNum};
            copies.push_back({layers,
                              {},
                              {layers.aspectMask, mip, 0, dst.layerNum},
                              {},
                              {MipExtent(src.width, mip), MipExtent(src.height, mip), MipExtent(src.depth, mip)}});
        }
    } else {
        // The source region alone sets the size. From the destination region only the mip, layer
        // and offsets are used, so its width, height and depth have no effect.
        const VkExtent3D extent = RegionExtent(src, *srcRegion);
        if (!RegionInside(src, *srcRegion, extent) || !RegionInside(dst, *dstRegion, extent)) {
            NRI_REFUSE(commandBuffer.device, "CmdCopyTexture: a region lies outside its texture");
            return;
        }
        copies.push_back({LayersOf(src, *srcRegion),
                          {srcRegion->x, srcRegion->y, srcRegion->z},
                          LayersOf(dst, *dstRegion),
                          {dstRegion->x, dstRegion->y, dstRegion->z},
                          extent});
    }
    // Both layouts are stated, not changed: earlier barriers must have moved the source to
    // transfer-source and the destination to transfer-destination before this runs.
    vkCmdCopyImage(commandBuffer.commandBuffer, src.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dst.image,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, static_cast<std::uint32_t>(copies.size()), copies.data());
}

void CmdUploadBufferToTexture(CommandBuffer& commandBuffer, const Texture& dst, const TextureRegionDesc& dstRegion,
                              const Buffer& src, const TextureDataLayoutDesc& layout) {
    if (!Recording(commandBuffer, "CmdUploadBufferToTexture: no command buffer is wrapped")) {
        return;
    }
    const FormatProps format = FormatPropsOf(dst.format);
    const VkExtent3D extent = RegionExtent(dst, dstRegion);
    // The blockBytes test must stay ahead of the remainder in this condition, because a format
    // without a block size would otherwise divide by zero. The same test protects the division
    // that follows.
    if (dst.image == VK_NULL_HANDLE || src.buffer == VK_NULL_HANDLE || format.blockBytes == 0 ||
        !RegionInside(dst, dstRegion, extent) || layout.rowPitch % format.blockBytes != 0) {
        NRI_REFUSE(commandBuffer.device, "CmdUploadBufferToTexture: the region or the data layout does not fit");
        return;
    }
    // Vulkan wants the row length in texels, while the layout gives bytes. For 4x4 blocks of 8
    // bytes, a rowPitch of 512 is 64 blocks, or 256 texels; for a 4-byte uncompressed texel, 1024
    // bytes are 256 texels.
    const std::uint32_t rowTexels = layout.rowPitch / format.blockBytes * format.blockWidth;
    // Continuing the 4x4 example, a slicePitch of 16384 holds 32 block rows of 512 bytes, giving
    // 128 texel rows. A rowPitch of 0 must skip the division; both results are then 0, which
    // Vulkan reads as data packed tightly to the copy's extent.
    const std::uint32_t rows = layout.rowPitch != 0 ? layout.slicePitch / layout.rowPitch * format.blockWidth : 0;
    // A row length of 0 is let through because it means tight packing. Any other value below the
    // copy width breaks Vulkan's rule for bufferRowLength.
    if (rowTexels != 0 && rowTexels < extent.width) {
        NRI_REFUSE(commandBuffer.device, "CmdUploadBufferToTexture: the row pitch is shorter than a row");
        return;
    }
    VkBufferImageCopy copy{};
    copy.bufferOffset = layout.offset;
    copy.bufferRowLength = rowTexels;
    copy.bufferImageHeight = rows;
    copy.imageSubresource = LayersOf(dst, dstRegion);
    copy.imageOffset = {dstRegion.x, dstRegion.y, dstRegion.z};
    copy.imageExtent = extent;
    vkCmdCopyBufferToImage(commandBuffer.commandBuffer, src.buffer, dst.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                           &copy);
}

}  // namespace

// The functions in the unnamed namespace can be reached from outside through this table alone, so
// a new command has to be entered here too. CmdBarrier is the exception, being defined outside
// such a namespace in Barriers.cpp.
void FillCommandCalls(CoreInterface& core) {
    core.CmdSetDescriptorPool = CmdSetDescriptorPool;
    core.CmdSetPipelineLayout = CmdSetPipelineLayout;
    core.CmdSetDescriptorSet = CmdSetDescriptorSet;
    core.CmdSetRootConstants = CmdSetRootConstants;
    core.CmdSetPipeline = CmdSetPipeline;
    core.CmdBarrier = CmdBarrier;
    core.CmdDispatch = CmdDispatch;
    core.CmdClearStorage = CmdClearStorage;
    core.CmdCopyTexture = CmdCopyTexture;
    core.CmdUploadBufferToTexture = CmdUploadBufferToTexture;
}

}  // namespace nri
