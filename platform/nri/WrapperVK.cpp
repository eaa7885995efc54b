// Wrappers of the renderer's own Vulkan objects. They borrow the handle: destroying a wrapper frees only
// the wrapper, never the command buffer, image, buffer or pipeline behind it.
#include <new>

#include "platform/nri/NriObjects.h"

namespace nri {
namespace {

template <typename Handle>
Handle FromInteger(VKNonDispatchableHandle handle) {
    return reinterpret_cast<Handle>(handle);
}

Result CreateCommandBufferVK(Device& device, const CommandBufferVKDesc& desc, CommandBuffer*& commandBuffer) {
    commandBuffer = nullptr;
    if (desc.vkCommandBuffer == nullptr) {
        NRI_REFUSE(&device, "CreateCommandBufferVK: the command buffer is null");
        return Result::INVALID_ARGUMENT;
    }
    auto* made = new (std::nothrow)
        CommandBuffer{.device = &device, .commandBuffer = static_cast<VkCommandBuffer>(desc.vkCommandBuffer)};
    if (made == nullptr) {
        return Result::OUT_OF_MEMORY;
    }
    commandBuffer = made;
    return Result::SUCCESS;
}

Result CreateTextureVK(Device& device, const TextureVKDesc& desc, Texture*& texture) {
    texture = nullptr;
    const Format format = nriConvertVKFormatToNRI(desc.vkFormat);
    if (desc.vkImage == 0 || format == Format::UNKNOWN || desc.width == 0 || desc.height == 0 || desc.depth == 0 ||
        desc.mipNum == 0 || desc.layerNum == 0 || desc.sampleNum == 0) {
        NRI_REFUSE(&device, "CreateTextureVK: null image, a format without equivalent or a zero extent or count");
        return Result::INVALID_ARGUMENT;
    }
    auto* made = new (std::nothrow) Texture{&device,
                                            FromInteger<VkImage>(desc.vkImage),
                                            VK_NULL_HANDLE,
                                            format,
                                            static_cast<VkFormat>(desc.vkFormat),
                                            static_cast<VkImageType>(desc.vkImageType),
                                            desc.vkImageUsageFlags,
                                            desc.width,
                                            desc.height,
                                            desc.depth,
                                            desc.mipNum,
                                            desc.layerNum,
                                            desc.sampleNum,
                                            false};
    if (made == nullptr) {
        return Result::OUT_OF_MEMORY;
    }
    texture = made;
    return Result::SUCCESS;
}

Result CreateBufferVK(Device& device, const BufferVKDesc& desc, Buffer*& buffer) {
    buffer = nullptr;
    if (desc.vkBuffer == 0 || desc.size == 0) {
        NRI_REFUSE(&device, "CreateBufferVK: null buffer or size 0");
        return Result::INVALID_ARGUMENT;
    }
    auto* made = new (std::nothrow) Buffer{&device,
                                           FromInteger<VkBuffer>(desc.vkBuffer),
                                           VK_NULL_HANDLE,
                                           desc.size,
                                           desc.structureStride,
                                           desc.mappedMemory,
                                           false};
    if (made == nullptr) {
        return Result::OUT_OF_MEMORY;
    }
    buffer = made;
    return Result::SUCCESS;
}

Result CreateGraphicsPipelineVK(Device& device, VKNonDispatchableHandle vkPipeline, Pipeline*& pipeline) {
    pipeline = nullptr;
    if (vkPipeline == 0) {
        NRI_REFUSE(&device, "CreateGraphicsPipelineVK: the pipeline is null");
        return Result::INVALID_ARGUMENT;
    }
    auto* made = new (std::nothrow) Pipeline{.device = &device,
                                             .pipeline = FromInteger<VkPipeline>(vkPipeline),
                                             .bindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS,
                                             .owned = false};
    if (made == nullptr) {
        return Result::OUT_OF_MEMORY;
    }
    pipeline = made;
    return Result::SUCCESS;
}

}  // namespace

void FillWrapperCalls(WrapperVKInterface& wrapper) {
    wrapper.CreateCommandBufferVK = CreateCommandBufferVK;
    wrapper.CreateTextureVK = CreateTextureVK;
    wrapper.CreateBufferVK = CreateBufferVK;
    wrapper.CreateGraphicsPipelineVK = CreateGraphicsPipelineVK;
}

}  // namespace nri
