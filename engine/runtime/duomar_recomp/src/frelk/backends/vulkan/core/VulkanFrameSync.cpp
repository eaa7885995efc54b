// The frame slots' command buffers, fences and semaphores and the waits of the frame being recorded.
#include "frelk/backends/vulkan/core/VulkanFrameSync.h"

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/core/VulkanCommandPoolAllocator.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"

namespace Frelk {

namespace {

// Returns an unsignalled binary semaphore; `what` is the label CheckVk gets together with the
// call's result.
VkSemaphore CreateBinarySemaphore(VkDevice device, const char* what) {
    VkSemaphoreCreateInfo info = VkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    VkSemaphore semaphore = VK_NULL_HANDLE;
    CheckVk(vkCreateSemaphore(device, &info, nullptr, &semaphore), what);
    return semaphore;
}

// The fence starts signalled, so a wait on it returns at once even though no submission has used
// it yet; an unsignalled one would block such a wait for good.
VkFence CreateSignalledFence(VkDevice device, const char* what) {
    VkFenceCreateInfo info = VkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    info.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    VkFence fence = VK_NULL_HANDLE;
    CheckVk(vkCreateFence(device, &info, nullptr, &fence), what);
    return fence;
}

}  // namespace

VulkanFrameSync::VulkanFrameSync(VulkanReleaseQueue& releaseQueue)
    : releaseQueue_(releaseQueue), commandPoolAllocator_(std::make_unique<VulkanCommandPoolAllocator>()) {}

VulkanFrameSync::~VulkanFrameSync() = default;

void VulkanFrameSync::CreateCommandResources() {
    VkCommandPoolCreateInfo pool = VkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    // Lets one command buffer be reset by itself. Without this flag only the whole pool could be
    // reset, which would also hit the buffers of a slot still in flight.
    pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool.queueFamilyIndex = graphicsQueueFamily_;
    // Vulkan requires compatible callbacks at creation and destruction, so DestroyCommandPool
    // passes the same ones.
    CheckVk(vkCreateCommandPool(device_, &pool, commandPoolAllocator_->Callbacks(), &commandPool_),
            "vkCreateCommandPool");
    VkCommandBufferAllocateInfo allocate =
        VkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    allocate.commandPool = commandPool_;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = static_cast<std::uint32_t>(frameCommandBuffers_.size());
    CheckVk(vkAllocateCommandBuffers(device_, &allocate, frameCommandBuffers_.data()), "vkAllocateCommandBuffers");
    // Reuses the count taken from frameCommandBuffers_, so continuationCommandBuffers_ must have
    // room for at least as many handles.
    CheckVk(vkAllocateCommandBuffers(device_, &allocate, continuationCommandBuffers_.data()),
            "vkAllocateCommandBuffers(continuation)");
}

// Makes one fence per slot and sizes the acquire semaphore list to match. Without
// ownAcquireSemaphores the entries stay null, which CreateMissingAcquireSemaphores can fill later.
void VulkanFrameSync::CreateSyncObjects(bool ownAcquireSemaphores) {
    imageAvailableSemaphores_.assign(inFlightFences_.size(), VK_NULL_HANDLE);
    for (std::size_t slot = 0; slot < inFlightFences_.size(); ++slot) {
        if (ownAcquireSemaphores) {
            imageAvailableSemaphores_[slot] = CreateBinarySemaphore(device_, "vkCreateSemaphore(image available)");
        }
        inFlightFences_[slot] = CreateSignalledFence(device_, "vkCreateFence");
    }
    rawCopyFence_ = CreateSignalledFence(device_, "vkCreateFence(raw copy)");
}

// Fills only the null entries, so live semaphores are kept and a second call creates nothing.
// CreateSyncObjects must have sized the list first; on an empty list the loop does nothing.
void VulkanFrameSync::CreateMissingAcquireSemaphores() {
    for (VkSemaphore& semaphore : imageAvailableSemaphores_) {
        if (semaphore == VK_NULL_HANDLE) {
            semaphore = CreateBinarySemaphore(device_, "vkCreateSemaphore(image available fallback)");
        }
    }
}

// With nriPresentationActive the acquire semaphores are not destroyed here and only their handles
// are dropped. Fences are destroyed in both cases and set to null, so a repeated call skips them.
void VulkanFrameSync::DestroySyncObjects(bool nriPresentationActive) {
    if (!nriPresentationActive) {
        for (VkSemaphore semaphore : imageAvailableSemaphores_) {
            if (semaphore != VK_NULL_HANDLE) {
                releaseQueue_.Destroy(semaphore);
            }
        }
    }
    imageAvailableSemaphores_.clear();
    for (VkFence& fence : inFlightFences_) {
        if (fence != VK_NULL_HANDLE) {
            releaseQueue_.Destroy(fence);
            fence = VK_NULL_HANDLE;
        }
    }
    if (rawCopyFence_ != VK_NULL_HANDLE) {
        releaseQueue_.Destroy(rawCopyFence_);
        rawCopyFence_ = VK_NULL_HANDLE;
    }
}

// Destroying the pool also frees both sets of command buffers, so they are not freed one by one.
// Their handles stay in the arrays until Forget clears them.
void VulkanFrameSync::DestroyCommandPool() {
    releaseQueue_.Destroy(commandPool_, commandPoolAllocator_->Callbacks());
}

// Clears the wait semaphore together with its value, so that a wait left from the preceding frame
// is not carried into this one.
void VulkanFrameSync::BeginFrameWaits(bool waitForAcquire) {
    waitForAcquire_ = waitForAcquire;
    externalComputeSplit_ = false;
    pendingWaitSemaphore_ = VK_NULL_HANDLE;
    pendingWaitValue_ = 0;
}

// Drops handles without destroying anything, so DestroySyncObjects and DestroyCommandPool have to
// run before it, while the device handle is still set.
void VulkanFrameSync::Forget() {
    commandPool_ = VK_NULL_HANDLE;
    frameCommandBuffers_ = {};
    continuationCommandBuffers_ = {};
    waitForAcquire_ = false;
    pendingWaitSemaphore_ = VK_NULL_HANDLE;
    pendingWaitValue_ = 0;
    externalComputeSplit_ = false;
    device_ = VK_NULL_HANDLE;
}

}  // namespace Frelk
