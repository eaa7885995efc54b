// The common resources: host-visible buffers, the per-slot vertex and uniform arenas with their
// descriptor pools, readback buffers, one-shot command buffers, and synchronous layout transitions and
// uploads. The native PICA image transfers are in gfx_vulkan_image_transfers.cpp.
#include "frelk/backends/vulkan/core/VulkanCommonResources.h"

#include <algorithm>
#include <span>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/VulkanChoiceRules.h"
#include "frelk/backends/vulkan/core/VulkanDevice.h"
#include "frelk/backends/vulkan/core/VulkanFrameSync.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"

namespace Frelk {
namespace {

// Also serves as the "full" mark: AllocateFrameDescriptorSet sets its counter to this value to
// force a move to the next pool.
constexpr std::uint32_t kDescriptorPoolSets = 4096;
// The vertex arena keeps this size, 64 MiB for each frame slot. Only the uniform arena is replaced
// by a larger one, in EnsureFrameUniformCapacity.
constexpr VkDeviceSize kVertexArenaBytes = 64ull << 20;
constexpr VkDeviceSize kInitialUniformArenaBytes = 4ull << 20;
// Coherent memory lets the CPU write through the mapping without flushing ranges before a submit.
constexpr VkMemoryPropertyFlags kHostMemory =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkBufferUsageFlags kUniformArenaUsage =
    VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;

}  // namespace

VulkanCommonResources::VulkanCommonResources(VulkanDevice& device, VulkanReleaseQueue& releaseQueue,
                                             VulkanFrameSync& frameSync, const FrameState& frame,
                                             const VulkanSwapchain& swapchain, Wexor::NriInteropContext& interop)
    : vulkanDevice_(device),
      device_(device.Handle()),
      releaseQueue_(releaseQueue),
      frameSync_(frameSync),
      frameState_(frame),
      swapchain_(swapchain),
      interop_(interop) {}

// With map set, the memory stays mapped after the call and is reached through allocation.mapped.
// The size recorded and mapped is the one asked for, although the driver may require a larger
// allocation behind it.
BufferAllocation VulkanCommonResources::CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage,
                                                     VkMemoryPropertyFlags properties, bool map) {
    BufferAllocation allocation;
    allocation.size = size;
    // A failure part-way releases what was made, so a throwing call leaves nothing behind.
    try {
        VkBufferCreateInfo info = VkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
        info.size = size;
        info.usage = usage;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        CheckVk(vkCreateBuffer(device_, &info, nullptr, &allocation.buffer), "vkCreateBuffer");
        VkMemoryRequirements requirements;
        vkGetBufferMemoryRequirements(device_, allocation.buffer, &requirements);
        VkMemoryAllocateInfo allocate = VkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex = vulkanDevice_.FindMemoryType(requirements.memoryTypeBits, properties);
        CheckVk(vkAllocateMemory(device_, &allocate, nullptr, &allocation.memory), "vkAllocateMemory(buffer)");
        CheckVk(vkBindBufferMemory(device_, allocation.buffer, allocation.memory, 0), "vkBindBufferMemory");
        if (map) {
            CheckVk(vkMapMemory(device_, allocation.memory, 0, size, 0, &allocation.mapped), "vkMapMemory(buffer)");
        }
    } catch (...) {
        // The record may be only partly filled at this point: if the memory allocation failed, for
        // example, it holds a buffer but no memory.
        DestroyBuffer(allocation);
        throw;
    }
    return allocation;
}

void VulkanCommonResources::DestroyBuffer(BufferAllocation& allocation) {
    DestroyBufferAllocation(releaseQueue_, interop_, allocation);
}

VkDescriptorPool VulkanCommonResources::CreateFrameDescriptorPool() {
    // Spread over 4096 sets, these counts average 9 combined image samplers, 7 uniform buffers and
    // one of each other type per set. Sets that need more exhaust the pool before its set limit,
    // which AllocateFrameDescriptorSet handles by moving on. The pool is made without the flag for
    // freeing single sets, so sets return only when the whole pool is reset.
    const std::array<VkDescriptorPoolSize, 5> sizes = {{
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 36864},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC, 4096},
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 28672},
        {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 4096},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 4096},
    }};
    VkDescriptorPoolCreateInfo info =
        VkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    info.maxSets = kDescriptorPoolSets;
    info.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
    info.pPoolSizes = sizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    CheckVk(vkCreateDescriptorPool(device_, &info, nullptr, &pool), "vkCreateDescriptorPool");
    return pool;
}

// Gives each slot its own arenas and a first pool, so that the CPU can fill one slot while the GPU
// still reads another. Further pools are added on demand.
void VulkanCommonResources::CreateFrameResources() {
    for (FrameResources& slot : frameResources_) {
        slot.vertexArena = CreateBuffer(
            kVertexArenaBytes,
            VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
            kHostMemory, true);
        slot.uniformArena = CreateBuffer(kInitialUniformArenaBytes, kUniformArenaUsage, kHostMemory, true);
        slot.descriptorPools.push_back(CreateFrameDescriptorPool());
    }
}

// Deferred textures are handed to the caller's function, while the buffers and pools go through
// the release queue.
void VulkanCommonResources::DestroyFrameResources(const std::function<void(TextureRecord&)>& destroyDeferredTexture) {
    for (FrameResources& slot : frameResources_) {
        for (VkDescriptorPool pool : slot.descriptorPools) {
            releaseQueue_.Destroy(pool);
        }
        DestroyBuffer(slot.vertexArena);
        DestroyBuffer(slot.uniformArena);
        for (BufferAllocation& retired : slot.retiredBuffers) {
            DestroyBuffer(retired);
        }
        for (TextureRecord& texture : slot.deferredTextures) {
            destroyDeferredTexture(texture);
        }
        // Resetting the whole slot drops the destroyed handles together with the counters and
        // cached sets that referred to them.
        slot = FrameResources{};
    }
}

// Makes sure that the current slot's arena has room for the given bytes at the next aligned
// offset. It may swap the arena and set the used count back to 0, so callers must take the buffer
// and the offset after this call, not before.
void VulkanCommonResources::EnsureFrameUniformCapacity(VkDeviceSize bytes, VkDeviceSize alignment) {
    FrameResources& slot = frameResources_[frameState_.frameSlot];
    const VkDeviceSize step = std::max<VkDeviceSize>(alignment, 1);
    // Rounds up to a multiple of the step: 300 bytes used at alignment 256 gives 512. An alignment
    // of 0 counts as 1, which avoids a division by zero.
    const VkDeviceSize aligned = (slot.uniformBytesUsed + step - 1) / step * step;
    const VkDeviceSize capacity = slot.uniformArena.size;
    // Checking the offset first keeps the unsigned subtraction from wrapping when rounding goes
    // past the end.
    if (aligned <= capacity && capacity - aligned >= bytes) {
        return;
    }
    // Commands recorded earlier in the frame still read the old arena: it lives until the slot is reused.
    slot.retiredBuffers.push_back(slot.uniformArena);
    // The slot lets go of the old arena before the new one is made. If CreateBuffer throws, the
    // buffer is then held only by the retired list and is not destroyed twice.
    slot.uniformArena = {};
    // At least doubles, so a growing frame needs few replacements: from 4 MiB, a request for 5 MiB
    // gives 8 MiB and one for 20 MiB gives 20 MiB.
    slot.uniformArena = CreateBuffer(std::max(bytes, 2 * capacity), kUniformArenaUsage, kHostMemory, true);
    slot.uniformBytesUsed = 0;
    slot.descriptorSetCache.clear();  // its sets point at the old arena
}

// The GPU must have finished the slot's last frame before this runs, because it destroys buffers
// and resets pools that the frame's commands used. A grown uniform arena and any additional pools
// are kept, so later frames start with the larger capacity.
void VulkanCommonResources::RecycleFrameResources(std::uint32_t slotIndex) {
    FrameResources& slot = frameResources_[slotIndex];
    for (BufferAllocation& retired : slot.retiredBuffers) {
        DestroyBuffer(retired);
    }
    slot.retiredBuffers.clear();
    slot.vertexBytesUsed = 0;
    slot.uniformBytesUsed = 0;
    for (VkDescriptorPool pool : slot.descriptorPools) {
        CheckVk(vkResetDescriptorPool(device_, pool, 0), "vkResetDescriptorPool");
    }
    slot.descriptorPoolInUse = 0;
    slot.setsFromPoolInUse = 0;
    // The pool resets above freed the cached sets, so a stale entry would hand out an invalid
    // handle.
    slot.descriptorSetCache.clear();
}

// The set belongs to the current frame slot and stays valid until RecycleFrameResources resets its
// pool; callers do not free it.
VkDescriptorSet VulkanCommonResources::AllocateFrameDescriptorSet(VkDescriptorSetLayout layout, const char* what) {
    FrameResources& slot = frameResources_[frameState_.frameSlot];
    VkDescriptorSetAllocateInfo info =
        VkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    info.descriptorSetCount = 1;
    info.pSetLayouts = &layout;
    // A busy frame that used up a pool continues in a further one instead of ending the run. The sets
    // are counted because drivers need not refuse an allocation beyond the pool's set limit.
    while (true) {
        if (slot.setsFromPoolInUse == kDescriptorPoolSets) {
            ++slot.descriptorPoolInUse;
            slot.setsFromPoolInUse = 0;
        }
        // True when the index has moved past the last pool: with one pool, the 4097th set moves it
        // to 1 and a second pool is made. Pools kept from earlier frames are used up before
        // another is created.
        if (slot.descriptorPoolInUse == slot.descriptorPools.size()) {
            slot.descriptorPools.push_back(CreateFrameDescriptorPool());
        }
        info.descriptorPool = slot.descriptorPools[slot.descriptorPoolInUse];
        VkDescriptorSet set = VK_NULL_HANDLE;
        const VkResult result = vkAllocateDescriptorSets(device_, &info, &set);
        if (result == VK_ERROR_OUT_OF_POOL_MEMORY || result == VK_ERROR_FRAGMENTED_POOL) {
            // The pool ran out of descriptors before sets. Marking it full sends the next pass
            // through the branch at the top of the loop, on to the next pool.
            slot.setsFromPoolInUse = kDescriptorPoolSets;
            continue;
        }
        CheckVk(result, what);
        ++slot.setsFromPoolInUse;
        return set;
    }
}

ReadbackBuffer VulkanCommonResources::CreateReadbackBuffer(VkDeviceSize size, bool* coherent) {
    // The qualifier is needed: inside the class the plain name would find this member and hide the
    // free function.
    return Frelk::CreateReadbackBuffer(device_, vulkanDevice_.Choice().memoryProperties, size, coherent);
}

// Repacks the handles so that readback buffers take the same release path as other buffers, then
// clears the caller's record so that it keeps no dead handles.
void VulkanCommonResources::DestroyReadbackBuffer(ReadbackBuffer& readback) {
    BufferAllocation allocation = {readback.buffer, readback.memory, readback.size, readback.mapped};
    DestroyBuffer(allocation);
    readback = {};
}

// Pair this with EndImmediateCommands, which submits and frees the buffer. It comes from the frame
// command pool, and Vulkan wants access to a pool synchronized, so do not record here while
// another thread uses that pool.
VkCommandBuffer VulkanCommonResources::BeginImmediateCommands() {
    VkCommandBufferAllocateInfo allocate =
        VkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    allocate.commandPool = frameSync_.commandPool_;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    CheckVk(vkAllocateCommandBuffers(device_, &allocate, &commandBuffer), "vkAllocateCommandBuffers(immediate)");
    VkCommandBufferBeginInfo begin = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    CheckVk(vkBeginCommandBuffer(commandBuffer, &begin), "vkBeginCommandBuffer(immediate)");
    return commandBuffer;
}

void VulkanCommonResources::EndImmediateCommands(VkCommandBuffer commandBuffer) {
    CheckVk(vkEndCommandBuffer(commandBuffer), "vkEndCommandBuffer(immediate)");
    VkSubmitInfo submit = VkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commandBuffer;
    CheckVk(vkQueueSubmit(vulkanDevice_.GraphicsQueue(), 1, &submit, VK_NULL_HANDLE), "vkQueueSubmit(immediate)");
    // Waits for all work on the graphics queue, earlier frames included, which makes each one-shot
    // command costly. In return the command buffer is no longer pending and may be freed, and a
    // staging buffer it read can be reused once this returns.
    CheckVk(vkQueueWaitIdle(vulkanDevice_.GraphicsQueue()), "vkQueueWaitIdle(immediate)");
    releaseQueue_.Free(frameSync_.commandPool_, std::span<const VkCommandBuffer>(&commandBuffer, 1));
}

void VulkanCommonResources::TransitionImageLayout(VkImage image, std::uint32_t baseLevel, std::uint32_t levelCount,
                                                  VkImageLayout oldLayout, VkImageLayout newLayout) {
    // Looked up first because an unsupported pair of layouts throws, and at this point no command
    // buffer has been allocated yet.
    const VulkanRules::LayoutBarrier stages = VulkanRules::LayoutTransitionBarrier(oldLayout, newLayout);
    const VkCommandBuffer commandBuffer = BeginImmediateCommands();
    RecordBarrier(commandBuffer, stages.sourceStage, stages.destinationStage,
                  LevelBarrier(image, baseLevel, levelCount, oldLayout, newLayout, stages.sourceAccess,
                               stages.destinationAccess));
    EndImmediateCommands(commandBuffer);
}

// The level must already be in TRANSFER_DST_OPTIMAL, and a transition for shader reads has to
// follow the copy. Width and height are those of the level itself: level 2 of a 256x256 image is
// 64x64.
void VulkanCommonResources::CopyBufferToImage(VkBuffer buffer, VkImage image, std::uint32_t width, std::uint32_t height,
                                              std::uint32_t level) {
    const VkCommandBuffer commandBuffer = BeginImmediateCommands();
    // The zeroed fields mean that the data starts at buffer offset 0 and its rows are tightly
    // packed.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
    region.imageExtent = {width, height, 1};
    vkCmdCopyBufferToImage(commandBuffer, buffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    EndImmediateCommands(commandBuffer);
}

}  // namespace Frelk
