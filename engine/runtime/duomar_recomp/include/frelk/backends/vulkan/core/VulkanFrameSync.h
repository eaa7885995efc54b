#pragma once
// What orders the two frames in flight against the GPU and the swapchain: the command pool, per frame slot
// the frame's command buffer and the continuation it swaps to when external compute splits the frame,
// the semaphore the slot's image acquisition signals, the fence of the slot's last submission, the raw
// copy fence, and what the next submission of the frame must wait for (the acquisition, a pending
// timeline value) with whether the frame was already split.
//
// The backend decides when: it attaches the device before CreateCommandResources, makes the fences and
// semaphores with CreateSyncObjects, begins each frame's waits with BeginFrameWaits, destroys the sync
// objects with the legacy resources and the pool just before the device goes, and forgets everything at
// the end of a run. Every handle goes through the release queue. Render thread only; a failed Vulkan call
// throws std::runtime_error naming it. The state stays readable by the backend, which records with it.
//
// The pool takes its host memory from an allocator of its own (VulkanCommandPoolAllocator), which lives
// as long as the part: re-initialisation and Forget leave it alone, so it outlives every pool made with
// it. That allocator is not synchronised, which is sound because of who uses the pool. Vulkan calls a
// pool's allocator only inside a command that uses the pool (recording into, beginning, resetting or
// freeing one of its command buffers, allocating them, destroying the pool) and only on the thread that
// made that call; every such command needs the pool externally synchronised. All of them happen on the
// render thread: the frame and continuation command buffers are recorded there by the backend and its
// parts (NRI's wrappers of them record through the same thread's calls), the immediate command buffers
// (VulkanCommonResources) are allocated, recorded and freed there, and the present worker only calls
// vkQueuePresentKHR, which touches no command buffer. Submission hands the buffers to the queue, which
// the driver may execute elsewhere, but never calls the pool's allocator from there.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Frelk {

class VulkanCommandPoolAllocator;
class VulkanReleaseQueue;

class VulkanFrameSync {
public:
    // The queue every handle is destroyed through; it outlives the part.
    explicit VulkanFrameSync(VulkanReleaseQueue& releaseQueue);
    ~VulkanFrameSync();
    VulkanFrameSync(const VulkanFrameSync&) = delete;
    VulkanFrameSync& operator=(const VulkanFrameSync&) = delete;

    // The device the objects are made on and the queue family the command pool serves.
    void Attach(VkDevice device, std::uint32_t graphicsQueueFamily) {
        device_ = device;
        graphicsQueueFamily_ = graphicsQueueFamily;
    }

    // The resettable command pool, on the part's own allocator, with the two frame and the two
    // continuation command buffers.
    void CreateCommandResources();
    // Per slot a signalled fence and, unless an NRI swapchain gives them, an acquisition semaphore; the
    // signalled raw copy fence.
    void CreateSyncObjects(bool ownAcquireSemaphores);
    // The slots' missing acquisition semaphores, for a Vulkan swapchain taking the NRI one's place.
    void CreateMissingAcquireSemaphores();
    // The acquisition semaphores (unless NRI presentation owns them), the slot fences and the raw copy
    // fence; each handle is reset.
    void DestroySyncObjects(bool nriPresentationActive);
    void DestroyCommandPool();
    // A new frame waits for its image's acquisition when it presents, and for nothing else yet.
    void BeginFrameWaits(bool waitForAcquire);
    // Every handle and wait of the run, and the device, are forgotten (the device is gone).
    void Forget();

    VkCommandPool commandPool_ = VK_NULL_HANDLE;
    std::array<VkCommandBuffer, 2> frameCommandBuffers_{};
    std::array<VkCommandBuffer, 2> continuationCommandBuffers_{};
    std::vector<VkSemaphore> imageAvailableSemaphores_;
    std::array<VkFence, 2> inFlightFences_{};
    VkFence rawCopyFence_ = VK_NULL_HANDLE;
    bool waitForAcquire_ = false;
    VkSemaphore pendingWaitSemaphore_ = VK_NULL_HANDLE;
    std::uint64_t pendingWaitValue_ = 0;
    bool externalComputeSplit_ = false;

private:
    VulkanReleaseQueue& releaseQueue_;
    // Made with the part and kept to its end; held by pointer so that its header stays out of this one.
    std::unique_ptr<VulkanCommandPoolAllocator> commandPoolAllocator_;
    VkDevice device_ = VK_NULL_HANDLE;
    std::uint32_t graphicsQueueFamily_ = 0;
};

}  // namespace Frelk
