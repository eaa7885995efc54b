#pragma once
// The Vulkan side of the render interface: a device made over the renderer's existing instance, physical
// device and logical device, and wrappers of the renderer's own Vulkan objects. A wrapper never destroys
// what it wraps; destroying it (with the core Destroy calls) frees only the wrapper. Vulkan handles travel
// as integers so that this header needs no Vulkan header: dispatchable handles as VKHandle, the others as
// VKNonDispatchableHandle, enums and flags as their numbers.
#include <cstddef>
#include <cstdint>

#include "platform/nri/NRI.h"

namespace nri {

using VKHandle = void*;
using VKNonDispatchableHandle = std::uint64_t;

struct QueueFamilyVKDesc {
    std::uint32_t queueNum = 1;
    QueueType queueType = QueueType::GRAPHICS;
    std::uint32_t familyIndex = 0;
};

struct DeviceCreationVKDesc {
    VKHandle vkInstance = nullptr;
    VKHandle vkPhysicalDevice = nullptr;
    VKHandle vkDevice = nullptr;
    const QueueFamilyVKDesc* queueFamilies = nullptr;
    std::uint32_t queueFamilyNum = 0;
    std::uint32_t minorVersion = 2;  // the device's Vulkan 1.x
    const char* const* enabledExtensions = nullptr;
    std::uint32_t enabledExtensionNum = 0;
    CallbackInterface callbackInterface;
    bool enableNRIValidation = false;
};

struct CommandBufferVKDesc {
    VKHandle vkCommandBuffer = nullptr;
    QueueType queueType = QueueType::GRAPHICS;
};

struct TextureVKDesc {
    VKNonDispatchableHandle vkImage = 0;
    std::uint32_t vkFormat = 0;
    std::uint32_t vkImageType = 1;  // VK_IMAGE_TYPE_2D
    std::uint32_t vkImageUsageFlags = 0;
    std::uint16_t width = 1;
    std::uint16_t height = 1;
    std::uint16_t depth = 1;
    std::uint16_t mipNum = 1;
    std::uint16_t layerNum = 1;
    std::uint8_t sampleNum = 1;
};

struct BufferVKDesc {
    VKNonDispatchableHandle vkBuffer = 0;
    std::uint64_t size = 0;
    std::uint32_t structureStride = 0;
    void* mappedMemory = nullptr;  // the renderer's mapping, answered by MapBuffer; null when not mapped
};

struct WrapperVKInterface {
    Result (*CreateCommandBufferVK)(Device& device, const CommandBufferVKDesc& desc, CommandBuffer*& commandBuffer);
    Result (*CreateTextureVK)(Device& device, const TextureVKDesc& desc, Texture*& texture);
    Result (*CreateBufferVK)(Device& device, const BufferVKDesc& desc, Buffer*& buffer);
    // Wraps a graphics pipeline: bound with the graphics bind point.
    Result (*CreateGraphicsPipelineVK)(Device& device, VKNonDispatchableHandle vkPipeline, Pipeline*& pipeline);
    VKHandle (*GetPhysicalDeviceVK)(const Device& device);
    VKHandle (*GetDeviceVK)(const Device& device);
};

}  // namespace nri

nri::Result nriCreateDeviceFromVKDevice(const nri::DeviceCreationVKDesc& desc, nri::Device*& device);
