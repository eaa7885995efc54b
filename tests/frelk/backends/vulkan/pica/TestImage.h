/*
 * The constructor takes the device from the backend and builds in dependency order: image, memory
 * sized and typed from the image's requirements, binding, then the view. A failed Vulkan call ends
 * construction with an exception, so a finished object holds a bound image and a usable view.
 * Layout transitions and uploads are left to the caller.
 */
#pragma once
// An image the test owns on the backend's device, with its memory and one view of every level, made in the
// undefined layout and destroyed with the object (before the backend shuts down).
#include <cstdint>
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace wexor::test::vulkan {

class TestImage {
public:
    TestImage(Frelk::GfxRenderingAPIVulkan& vulkan, VkFormat format, std::uint32_t width, std::uint32_t height,
              std::uint32_t levels, VkImageUsageFlags usage, VkImageAspectFlags viewAspect)
        : device_(vulkan.Device()) {
        VkImageCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = format;
        info.extent = {width, height, 1};
        // Must not exceed the full mip chain of the extent: 8x4 allows at most 4 levels (8x4, 4x2,
        // 2x1, 1x1).
        info.mipLevels = levels;
        info.arrayLayers = 1;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        info.usage = usage;
        info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        Check(vkCreateImage(device_, &info, nullptr, &image_), "vkCreateImage");
        VkMemoryRequirements requirements{};
        vkGetImageMemoryRequirements(device_, image_, &requirements);
        VkMemoryAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex =
            vulkan.FindMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        Check(vkAllocateMemory(device_, &allocate, nullptr, &memory_), "vkAllocateMemory");
        // Binding has to come before the view, which needs an image backed by memory; offset 0
        // meets any alignment requirement.
        Check(vkBindImageMemory(device_, image_, memory_, 0), "vkBindImageMemory");
        VkImageViewCreateInfo view{};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = image_;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = format;
        // Starts at level 0 and layer 0, so levels = 3 covers mips 0 to 2 of the single layer.
        view.subresourceRange = {viewAspect, 0, levels, 0, 1};
        Check(vkCreateImageView(device_, &view, nullptr, &view_), "vkCreateImageView");
    }
    ~TestImage() {
        // The view goes before its image and the image before its memory; the GPU must have
        // finished using them.
        vkDestroyImageView(device_, view_, nullptr);
        vkDestroyImage(device_, image_, nullptr);
        vkFreeMemory(device_, memory_, nullptr);
    }
    // A copy would destroy the same handles twice; no move is declared either, so the object stays
    // where it is built.
    TestImage(const TestImage&) = delete;
    TestImage& operator=(const TestImage&) = delete;

    VkImage Image() const { return image_; }
    VkImageView View() const { return view_; }

private:
    static void Check(VkResult result, const char* call) {
        if (result != VK_SUCCESS) {
            throw std::runtime_error(std::string(call) + " of the test image failed");
        }
    }

    VkDevice device_;
    VkImage image_ = VK_NULL_HANDLE;
    VkDeviceMemory memory_ = VK_NULL_HANDLE;
    VkImageView view_ = VK_NULL_HANDLE;
};

}  // namespace wexor::test::vulkan
