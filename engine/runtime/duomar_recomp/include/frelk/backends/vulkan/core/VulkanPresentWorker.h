#pragma once
// The present worker: a thread that takes vkQueuePresentKHR off the render thread when the device has a
// present queue of its own. The render thread queues one present per frame, tagged with its frame slot and
// a sequence number; the worker presents them in order on the queue it was started with and records each
// slot's last completed sequence, so the render thread waits only before it reuses a slot. Nothing is
// thrown on the worker: an out-of-date or suboptimal swapchain sets a flag and any other failure is
// stored, and the render thread takes them at its next frame start. A stop still presents everything
// queued before it.
//
// The same object presents inline when there is no worker, and it owns the mutex of the queue presents go
// to: image acquisition uses the swapchain too and holds that mutex around vkAcquireNextImageKHR. The
// queue mutex is only ever taken with the request mutex released.
#include <vulkan/vulkan.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Frelk {

class VulkanPresentWorker {
public:
    // The present call; vkQueuePresentKHR unless replaced.
    using PresentFunction = std::function<VkResult(VkQueue queue, const VkPresentInfoKHR& info)>;

    VulkanPresentWorker();
    ~VulkanPresentWorker();  // stops a worker still running
    VulkanPresentWorker(const VulkanPresentWorker&) = delete;
    VulkanPresentWorker& operator=(const VulkanPresentWorker&) = delete;

    // Only while no worker runs.
    void SetPresentFunction(PresentFunction present) { presentFunction_ = std::move(present); }
    // Held around every present and around image acquisition.
    std::mutex& QueueMutex() { return queueMutex_; }

    // Starts the worker presenting on the queue; nothing if it already runs.
    void Start(VkQueue queue);
    // Presents what is queued, then ends the worker; nothing if none runs.
    void Stop();
    bool Running() const { return presentThread_.joinable(); }

    // Hands the present of the image from the frame slot to the worker.
    void Queue(VkSwapchainKHR swapchain, VkSemaphore waitSemaphore, std::uint32_t imageIndex, std::uint32_t frameSlot);
    // Presents at once on the calling thread (no waiting semaphore for VK_NULL_HANDLE).
    VkResult Present(VkQueue queue, VkSwapchainKHR swapchain, VkSemaphore waitSemaphore, std::uint32_t imageIndex);

    // Returns once the last present queued for the slot completed; at once for a slot out of range.
    void WaitForFramePresent(std::uint32_t slot);
    // Returns once every queued present completed; at once while no worker runs.
    void WaitForAllPresents();

    // The flags the presents set, each taken (and cleared) by the render thread.
    bool TakeOutOfDate() { return presentOutOfDate_.exchange(false); }
    bool TakeSuboptimal() { return presentSuboptimal_.exchange(false); }
    void MarkSuboptimal() { presentSuboptimal_ = true; }
    void ClearSuboptimal() { presentSuboptimal_ = false; }
    // Throws the failure a queued present stored, if any ("asynchronous vkQueuePresentKHR"), once.
    void ThrowDeferredPresentError();

    // Forgets the sequences, queued requests, flags and stored error of a run; no worker may run.
    void Reset();

private:
    friend struct VulkanBackendProbe;  // the tests' view of the sequences and flags

    // One present handed to the worker.
    struct PresentRequest {
        VkSwapchainKHR swapchain = VK_NULL_HANDLE;
        VkSemaphore waitSemaphore = VK_NULL_HANDLE;
        std::uint32_t imageIndex = 0;
        std::uint32_t frameSlot = 0;
        std::uint64_t sequence = 0;
    };

    void PresentWorkerMain();

    VkQueue queue_ = VK_NULL_HANDLE;  // the worker's, given at Start
    std::thread presentThread_;
    std::mutex queueMutex_;
    std::mutex presentMutex_;
    std::condition_variable presentRequested_;
    std::condition_variable presentCompleted_;
    std::deque<PresentRequest> presentRequests_;
    std::array<std::uint64_t, 2> queuedPresentSequence_{};
    std::array<std::uint64_t, 2> completedPresentSequence_{};
    std::uint64_t nextPresentSequence_ = 1;
    bool presentWorkerStop_ = false;
    std::atomic<bool> presentOutOfDate_{false};
    std::atomic<bool> presentSuboptimal_{false};
    std::atomic<std::int32_t> presentError_{0};
    PresentFunction presentFunction_;
};

}  // namespace Frelk
