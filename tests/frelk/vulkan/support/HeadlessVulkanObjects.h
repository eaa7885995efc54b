#pragma once
// Small objects for tests that work on the headless lavapipe device (HeadlessLavapipeDevice.h) without the
// renderer: device-local images with one view, host-visible coherent buffers mapped for their whole life,
// and one-time command buffers submitted and waited for. Every Vulkan failure throws std::runtime_error
// naming the call; the destroy calls take what the make calls gave (null handles too).
#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>

#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"

namespace wexor::test::vulkan {

struct HeadlessImage {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
};

struct HeadlessBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
};

// A 2D image of one level and layer and `samples` samples, optimal tiling, in the undefined layout, with a
// view of `aspect`.
HeadlessImage MakeHeadlessImage(const HeadlessLavapipeDevice& device, VkFormat format, VkExtent2D extent,
                                VkImageUsageFlags usage, VkImageAspectFlags aspect,
                                VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT);
void DestroyHeadlessImage(const HeadlessLavapipeDevice& device, HeadlessImage& image);
// The image `info` describes with device-local memory of its own bound (returned in `memory`), and a 2D view
// of its first `levels` levels: what the backend's image maker gives the parts, for their test hosts. `what`
// names the failing call.
VkImage MakeHeadlessImage(const HeadlessLavapipeDevice& device, const VkImageCreateInfo& info, VkDeviceMemory* memory,
                          const char* what);
VkImageView MakeHeadlessImageView(const HeadlessLavapipeDevice& device, VkImage image, VkFormat format,
                                  VkImageAspectFlags aspect, std::uint32_t levels, const char* what);

HeadlessBuffer MakeHeadlessBuffer(const HeadlessLavapipeDevice& device, VkDeviceSize size, VkBufferUsageFlags usage);
void DestroyHeadlessBuffer(const HeadlessLavapipeDevice& device, HeadlessBuffer& buffer);

// One command pool on the device's queue family; Submit records with `record` into a one-time command
// buffer, submits it and waits for the queue to go idle.
class HeadlessCommands {
public:
    explicit HeadlessCommands(const HeadlessLavapipeDevice& device);
    ~HeadlessCommands();
    HeadlessCommands(const HeadlessCommands&) = delete;
    HeadlessCommands& operator=(const HeadlessCommands&) = delete;

    void Submit(const std::function<void(VkCommandBuffer)>& record);

private:
    const HeadlessLavapipeDevice& device_;
    VkCommandPool pool_ = VK_NULL_HANDLE;
};

// Records a clear of a colour image's one level and layer to `color`, taking it from the undefined layout and
// leaving it in TRANSFER_DST: a command that uses the image, so a destroyed handle is a validation message.
void RecordHeadlessClear(VkCommandBuffer commandBuffer, VkImage image,
                         VkClearColorValue color = {{0.25f, 0.5f, 0.75f, 1.0f}});

}  // namespace wexor::test::vulkan
