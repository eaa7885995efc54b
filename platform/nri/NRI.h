#pragma once
// The render interface the renderer layers record through: a device over the renderer's own Vulkan device
// and the tables of calls fetched from it by name. "CoreInterface" and "WrapperVKInterface" are offered;
// every other name (the upscalers among them) fails with a zeroed table, which is how callers learn that
// a feature is unavailable. No Vulkan header here: Vulkan handles and formats travel as integers.
//
// Contract of every call: nothing waits for the GPU (callers complete recorded work before destroying what
// it uses); creation is safe from several threads, a command buffer is recorded by one thread. A refused
// call (null object, index outside a layout or pool, descriptor unlike its range, a texture without image,
// a command without a command buffer) does nothing; with validation on it also reports one error, with
// file and line, through the device's message callback. Destroy calls accept null.
#include <cstddef>
#include <cstdint>

#include "platform/nri/NRIDescs.h"
#include "platform/nri/NRIUpscaler.h"

namespace nri {

struct CoreInterface {
    const DeviceDesc& (*GetDeviceDesc)(const Device& device);

    // Resources: one dedicated allocation each. Host memory stays mapped; Unmap only ends a use.
    Result (*CreateCommittedBuffer)(Device& device, MemoryLocation location, const BufferDesc& desc, Buffer*& buffer);
    Result (*CreateCommittedTexture)(Device& device, MemoryLocation location, const TextureDesc& desc,
                                     Texture*& texture);
    void* (*MapBuffer)(Buffer& buffer, std::uint64_t offset, std::uint64_t size);
    void (*UnmapBuffer)(Buffer& buffer);
    void (*DestroyBuffer)(Buffer* buffer);
    void (*DestroyTexture)(Texture* texture);
    void (*DestroyCommandBuffer)(CommandBuffer* commandBuffer);

    // Native handles (VkImage, VkBuffer, VkCommandBuffer, VkImageView/VkBuffer/VkSampler); 0 for null.
    std::uint64_t (*GetTextureNativeObject)(const Texture* texture);
    std::uint64_t (*GetBufferNativeObject)(const Buffer* buffer);
    std::uint64_t (*GetCommandBufferNativeObject)(const CommandBuffer* commandBuffer);
    std::uint64_t (*GetDescriptorNativeObject)(const Descriptor* descriptor);

    // Descriptors.
    Result (*CreateTexture2DView)(const Texture2DViewDesc& desc, Descriptor*& view);
    Result (*CreateBufferView)(const BufferViewDesc& desc, Descriptor*& view);
    Result (*CreateSampler)(Device& device, const SamplerDesc& desc, Descriptor*& sampler);
    void (*DestroyDescriptor)(Descriptor* descriptor);

    // Layouts, pools and sets.
    Result (*CreatePipelineLayout)(Device& device, const PipelineLayoutDesc& desc, PipelineLayout*& layout);
    void (*DestroyPipelineLayout)(PipelineLayout* layout);
    Result (*CreateDescriptorPool)(Device& device, const DescriptorPoolDesc& desc, DescriptorPool*& pool);
    void (*ResetDescriptorPool)(DescriptorPool& pool);
    void (*DestroyDescriptorPool)(DescriptorPool* pool);  // frees its sets
    Result (*AllocateDescriptorSets)(DescriptorPool& pool, const PipelineLayout& layout, std::uint32_t setIndex,
                                     DescriptorSet** sets, std::uint32_t instanceNum);
    void (*UpdateDescriptorRanges)(DescriptorSet& set, std::uint32_t baseRange, std::uint32_t rangeNum,
                                   const DescriptorRangeUpdateDesc* rangeUpdates);

    // Pipelines and the pipeline cache.
    Result (*CreatePipelineCache)(Device& device, const PipelineCacheDesc& desc, PipelineCache*& cache);
    Result (*GetPipelineCacheData)(const PipelineCache& cache, std::size_t& size, void* data);
    void (*DestroyPipelineCache)(PipelineCache* cache);
    Result (*CreateComputePipeline)(Device& device, const ComputePipelineDesc& desc, Pipeline*& pipeline);
    void (*DestroyPipeline)(Pipeline* pipeline);

    // Recording. Sets are bound through the layout last set on the command buffer.
    void (*CmdSetDescriptorPool)(CommandBuffer& commandBuffer, const DescriptorPool& pool);
    void (*CmdSetPipelineLayout)(CommandBuffer& commandBuffer, BindPoint bindPoint, const PipelineLayout& layout);
    void (*CmdSetDescriptorSet)(CommandBuffer& commandBuffer, std::uint32_t setIndex, const DescriptorSet& set);
    void (*CmdSetRootConstants)(CommandBuffer& commandBuffer, std::uint32_t rootConstantIndex, const void* data,
                                std::uint32_t size);
    void (*CmdSetPipeline)(CommandBuffer& commandBuffer, const Pipeline& pipeline);
    void (*CmdBarrier)(CommandBuffer& commandBuffer, const BarrierGroupDesc& barriers);
    void (*CmdDispatch)(CommandBuffer& commandBuffer, const DispatchDesc& dispatch);
    // The texture must be in the SHADER_RESOURCE_STORAGE layout and made with transfer-destination usage.
    void (*CmdClearStorage)(CommandBuffer& commandBuffer, const ClearStorageDesc& clear);
    // Source in COPY_SOURCE, destination in COPY_DESTINATION layout; null regions copy whole textures.
    void (*CmdCopyTexture)(CommandBuffer& commandBuffer, const Texture& dst, const TextureRegionDesc* dstRegion,
                           const Texture& src, const TextureRegionDesc* srcRegion);
    void (*CmdUploadBufferToTexture)(CommandBuffer& commandBuffer, const Texture& dst,
                                     const TextureRegionDesc& dstRegion, const Buffer& src,
                                     const TextureDataLayoutDesc& srcDataLayout);

    // Graphics, on devices with dynamic rendering (refused, or UNSUPPORTED from creation, on others). The
    // pipeline's viewport, scissor, blend constants and stencil reference are dynamic: set them after
    // CmdSetPipeline. Attachments are in the COLOR_ATTACHMENT or DEPTH_STENCIL_ATTACHMENT layout during
    // rendering, resolve destinations too. CmdClearAttachments without rectangles clears the whole area.
    Result (*CreateGraphicsPipeline)(Device& device, const GraphicsPipelineDesc& desc, Pipeline*& pipeline);
    void (*CmdBeginRendering)(CommandBuffer& commandBuffer, const RenderingDesc& desc);
    void (*CmdEndRendering)(CommandBuffer& commandBuffer);
    void (*CmdSetViewports)(CommandBuffer& commandBuffer, const Viewport* viewports, std::uint32_t viewportNum);
    void (*CmdSetScissors)(CommandBuffer& commandBuffer, const Rect* rects, std::uint32_t rectNum);
    void (*CmdSetBlendConstants)(CommandBuffer& commandBuffer, const Color& color);
    void (*CmdSetStencilReference)(CommandBuffer& commandBuffer, std::uint8_t frontRef, std::uint8_t backRef);
    void (*CmdSetVertexBuffers)(CommandBuffer& commandBuffer, std::uint32_t baseSlot,
                                const VertexBufferDesc* vertexBuffers, std::uint32_t vertexBufferNum);
    void (*CmdSetIndexBuffer)(CommandBuffer& commandBuffer, const Buffer& buffer, std::uint64_t offset,
                              IndexType indexType);
    void (*CmdDraw)(CommandBuffer& commandBuffer, const DrawDesc& draw);
    void (*CmdDrawIndexed)(CommandBuffer& commandBuffer, const DrawIndexedDesc& draw);
    void (*CmdClearAttachments)(CommandBuffer& commandBuffer, const ClearAttachmentDesc* clears, std::uint32_t clearNum,
                                const Rect* rects, std::uint32_t rectNum);
};

}  // namespace nri

// Fills `table` (of `size` bytes, the size of the named table) and succeeds for "CoreInterface" and
// "WrapperVKInterface"; zeroes the table and fails for any other name or a size unlike the table's.
nri::Result nriGetInterface(const nri::Device& device, const char* interfaceName, std::size_t size, void* table);
void nriDestroyDevice(nri::Device* device);
// Vulkan format numbers both ways; UNKNOWN (0) where there is no equivalent.
nri::Format nriConvertVKFormatToNRI(std::uint32_t vkFormat);
std::uint32_t nriConvertNRIFormatToVK(nri::Format format);
