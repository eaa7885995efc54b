#pragma once
// The Vulkan backend's choices that depend only on what the driver offers: the swapchain's surface
// format, present mode, extent and image count, the memory type of a resource or a readback buffer,
// the sampler a texture's sampler state asks for and the barrier of a supported layout transition.
// Pure functions over the queried values, so they can be checked against made-up offers; the backend
// applies the same functions to what the device reports. The memory searches and the layout table throw
// std::runtime_error where the backend cannot go on.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <span>

#include "frelk/interfaces/GfxRenderingTypes.h"

namespace Frelk::VulkanRules {

// The first B8G8R8A8_UNORM entry in the sRGB non-linear colour space, else the first entry (an
// undefined format when nothing is offered).
VkSurfaceFormatKHR ChooseSurfaceFormat(std::span<const VkSurfaceFormatKHR> formats);

// FIFO with vsync; without it IMMEDIATE, then MAILBOX, then FIFO, whichever is offered first.
VkPresentModeKHR ChoosePresentMode(std::span<const VkPresentModeKHR> modes, bool vsync);

// The surface's current extent, or the window size clamped to the surface limits when the surface
// leaves the extent to the swapchain (current width 0xFFFFFFFF).
VkExtent2D ChooseExtent(const VkSurfaceCapabilitiesKHR& capabilities, std::uint32_t windowWidth,
                        std::uint32_t windowHeight);

// One image more than the minimum, capped by the maximum when the surface has one.
std::uint32_t ChooseImageCount(const VkSurfaceCapabilitiesKHR& capabilities);

// The lowest memory type allowed by the type bits whose flags hold every required flag; throws
// "Vulkan memory type was not found".
std::uint32_t FindMemoryType(const VkPhysicalDeviceMemoryProperties& properties, std::uint32_t typeBits,
                             VkMemoryPropertyFlags required);

// A host-visible type for reading results back: cached and coherent first, then cached, then coherent;
// throws "Vulkan readback memory type was not found".
std::uint32_t FindReadbackMemoryType(const VkPhysicalDeviceMemoryProperties& properties, std::uint32_t typeBits);

// The sampler of a texture's requested state; the level range is clamped to the levels uploaded so far.
VkSamplerCreateInfo SamplerCreateInfo(const RendererDuomar::NativeSamplerState& state, std::uint32_t uploadedLevels);

struct LayoutBarrier {
    VkPipelineStageFlags sourceStage = 0;
    VkAccessFlags sourceAccess = 0;
    VkPipelineStageFlags destinationStage = 0;
    VkAccessFlags destinationAccess = 0;
};

// The stages and accesses of the three transitions textures go through: undefined to transfer
// destination, undefined to shader-read-only and transfer destination to shader-read-only. Any other
// pair throws "unsupported WEXOR Vulkan image layout transition".
LayoutBarrier LayoutTransitionBarrier(VkImageLayout oldLayout, VkImageLayout newLayout);

}  // namespace Frelk::VulkanRules
