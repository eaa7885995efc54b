/*
 * Makes and destroys images, buffers and one-time command buffers straight through Vulkan, each
 * resource with a memory allocation of its own. Creation follows one path: make the handle, ask
 * for its memory requirements, allocate, bind at offset 0, then add the view or the mapping.
 * Nothing here owns an image or buffer after returning it, so the caller destroys each one while
 * the device still exists and after the queue has finished with it. HeadlessCommands::Submit gives
 * that guarantee for its own work, since it returns only when the queue is idle.
 */
#include "tests/frelk/vulkan/support/HeadlessVulkanObjects.h"

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/VulkanChoiceRules.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::CheckVk;
using Frelk::VkStruct;

// The requirements decide both the size and the permitted memory types, and FindMemoryType picks
// one of those types that has `flags`. The caller owns the result and frees it after the resource
// bound to it.
VkDeviceMemory Allocate(const HeadlessLavapipeDevice& device, const VkMemoryRequirements& requirements,
                        VkMemoryPropertyFlags flags) {
    VkPhysicalDeviceMemoryProperties properties{};
    vkGetPhysicalDeviceMemoryProperties(device.PhysicalDevice(), &properties);
    auto allocate = VkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = Frelk::VulkanRules::FindMemoryType(properties, requirements.memoryTypeBits, flags);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    CheckVk(vkAllocateMemory(device.Device(), &allocate, nullptr, &memory), "vkAllocateMemory");
    return memory;
}

}  // namespace

VkImage MakeHeadlessImage(const HeadlessLavapipeDevice& device, const VkImageCreateInfo& info, VkDeviceMemory* memory,
                          const char* what) {
    VkImage image = VK_NULL_HANDLE;
    CheckVk(vkCreateImage(device.Device(), &info, nullptr, &image), what);
    // The requirements can be asked only of an existing image, and the memory has to be bound
    // before a view is made from it.
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(device.Device(), image, &requirements);
    *memory = Allocate(device, requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    CheckVk(vkBindImageMemory(device.Device(), image, *memory, 0), what);
    return image;
}

VkImageView MakeHeadlessImageView(const HeadlessLavapipeDevice& device, VkImage image, VkFormat format,
                                  VkImageAspectFlags aspect, std::uint32_t levels, const char* what) {
    auto info = VkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    info.image = image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = format;
    // Mip levels 0 to levels - 1 of array layer 0; with levels = 3 the view shows levels 0, 1 and
    // 2.
    info.subresourceRange = {aspect, 0, levels, 0, 1};
    VkImageView view = VK_NULL_HANDLE;
    CheckVk(vkCreateImageView(device.Device(), &info, nullptr, &view), what);
    return view;
}

HeadlessImage MakeHeadlessImage(const HeadlessLavapipeDevice& device, VkFormat format, VkExtent2D extent,
                                VkImageUsageFlags usage, VkImageAspectFlags aspect, VkSampleCountFlagBits samples) {
    HeadlessImage image;
    VkImageCreateInfo info = Frelk::Image2DCreateInfo(format, extent, 1, usage);
    // Image2DCreateInfo is given no sample count, so it is set here before the image is created.
    // The usage must allow a view, or the view creation below is invalid.
    info.samples = samples;
    image.image = MakeHeadlessImage(device, info, &image.memory, "vkCreateImage");
    image.view = MakeHeadlessImageView(device, image.image, format, aspect, 1, "vkCreateImageView");
    return image;
}

// The view goes before its image and the image before its memory. Clearing the struct makes a
// second call harmless, because Vulkan's destroy and free calls ignore null handles.
void DestroyHeadlessImage(const HeadlessLavapipeDevice& device, HeadlessImage& image) {
    vkDestroyImageView(device.Device(), image.view, nullptr);
    vkDestroyImage(device.Device(), image.image, nullptr);
    vkFreeMemory(device.Device(), image.memory, nullptr);
    image = {};
}

HeadlessBuffer MakeHeadlessBuffer(const HeadlessLavapipeDevice& device, VkDeviceSize size, VkBufferUsageFlags usage) {
    HeadlessBuffer buffer;
    auto info = VkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = size;
    info.usage = usage;
    CheckVk(vkCreateBuffer(device.Device(), &info, nullptr, &buffer.buffer), "vkCreateBuffer");
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device.Device(), buffer.buffer, &requirements);
    // Coherent memory lets a test write and read through `mapped` without flush or invalidate
    // calls.
    buffer.memory =
        Allocate(device, requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    CheckVk(vkBindBufferMemory(device.Device(), buffer.buffer, buffer.memory, 0), "vkBindBufferMemory");
    // Maps the `size` bytes asked for, not requirements.size, which may be larger through padding.
    // A size of zero is not valid in Vulkan, neither for the buffer nor for the mapping.
    CheckVk(vkMapMemory(device.Device(), buffer.memory, 0, size, 0, &buffer.mapped), "vkMapMemory");
    return buffer;
}

void DestroyHeadlessBuffer(const HeadlessLavapipeDevice& device, HeadlessBuffer& buffer) {
    vkDestroyBuffer(device.Device(), buffer.buffer, nullptr);
    vkFreeMemory(device.Device(), buffer.memory, nullptr);  // unmaps
    // `mapped` dangles once the memory is freed, so it is cleared along with the handles.
    buffer = {};
}

// Keeps a reference to the device, which therefore has to outlive this object. The pool's family
// must be that of Queue(), since command buffers may be submitted only to queues of their pool's
// family.
HeadlessCommands::HeadlessCommands(const HeadlessLavapipeDevice& device) : device_(device) {
    auto pool = VkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    pool.queueFamilyIndex = device.QueueFamily();
    CheckVk(vkCreateCommandPool(device.Device(), &pool, nullptr, &pool_), "vkCreateCommandPool");
}

HeadlessCommands::~HeadlessCommands() {
    // Also frees a command buffer that is still allocated because `record` threw in Submit.
    vkDestroyCommandPool(device_.Device(), pool_, nullptr);
}

void HeadlessCommands::Submit(const std::function<void(VkCommandBuffer)>& record) {
    auto allocate = VkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    allocate.commandPool = pool_;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    CheckVk(vkAllocateCommandBuffers(device_.Device(), &allocate, &commandBuffer), "vkAllocateCommandBuffers");
    auto begin = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    CheckVk(vkBeginCommandBuffer(commandBuffer, &begin), "vkBeginCommandBuffer");
    // The command buffer is valid only until Submit returns, so `record` must not keep it. It must
    // not begin or end it either.
    record(commandBuffer);
    CheckVk(vkEndCommandBuffer(commandBuffer), "vkEndCommandBuffer");
    auto submit = VkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commandBuffer;
    CheckVk(vkQueueSubmit(device_.Queue(), 1, &submit, VK_NULL_HANDLE), "vkQueueSubmit");
    // Waiting for the whole queue stands in for a fence. A command buffer must not be freed while
    // it is pending, and callers may destroy what they used right after Submit.
    CheckVk(vkQueueWaitIdle(device_.Queue()), "vkQueueWaitIdle");
    vkFreeCommandBuffers(device_.Device(), pool_, 1, &commandBuffer);
}

void RecordHeadlessClear(VkCommandBuffer commandBuffer, VkImage image, VkClearColorValue color) {
    // The undefined old layout discards the contents, so there is no earlier write to make
    // visible: hence access mask 0 and the top of the pipe as source. The barrier's range serves
    // the clear as well, which keeps the two on the same level and layer.
    const VkImageMemoryBarrier barrier = Frelk::LevelBarrier(
        image, 0, 1, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT);
    Frelk::RecordBarrier(commandBuffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, barrier);
    vkCmdClearColorImage(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1,
                         &barrier.subresourceRange);
}

}  // namespace wexor::test::vulkan
