/*
 * Presents swapchain images from a thread of its own, so that the caller that queues a present
 * does not wait for the driver. Queue numbers each request, notes the number for its frame slot
 * and wakes the worker, which presents in queue order and then records the number as completed.
 * The wait methods compare the queued and completed numbers under presentMutex_, while queueMutex_
 * guards the present call itself. Results come back through flags and a stored error code, which
 * ThrowDeferredPresentError hands to CheckVk on the caller's thread.
 */
#include "frelk/backends/vulkan/core/VulkanPresentWorker.h"

#include <utility>

#include "frelk/backends/vulkan/VulkanCheck.h"

namespace Frelk {

VulkanPresentWorker::VulkanPresentWorker()
    : presentFunction_([](VkQueue queue, const VkPresentInfoKHR& info) { return vkQueuePresentKHR(queue, &info); }) {}

// Destroying a std::thread that is still joinable terminates the process, so the worker is joined
// first.
VulkanPresentWorker::~VulkanPresentWorker() {
    Stop();
}

void VulkanPresentWorker::Start(VkQueue queue) {
    if (presentThread_.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(presentMutex_);
        // An earlier Stop leaves this set; a restarted worker would then quit as soon as it found
        // the list empty.
        presentWorkerStop_ = false;
    }
    // Written before the thread is created, so the worker can read it without a lock.
    queue_ = queue;
    presentThread_ = std::thread(&VulkanPresentWorker::PresentWorkerMain, this);
}

void VulkanPresentWorker::Stop() {
    if (!presentThread_.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(presentMutex_);
        // Set under the mutex so that the change cannot fall between the worker's check of its
        // condition and its sleep, where the notification would be lost.
        presentWorkerStop_ = true;
    }
    presentRequested_.notify_all();
    presentThread_.join();
}

void VulkanPresentWorker::Queue(VkSwapchainKHR swapchain, VkSemaphore waitSemaphore, std::uint32_t imageIndex,
                                std::uint32_t frameSlot) {
    {
        std::lock_guard<std::mutex> lock(presentMutex_);
        // One counter serves every slot. After Reset, a present for slot 0 gets 1 and the next,
        // for slot 1, gets 2; 0 is left to mean that nothing was queued.
        const std::uint64_t sequence = nextPresentSequence_++;
        queuedPresentSequence_[frameSlot] = sequence;
        presentRequests_.push_back({swapchain, waitSemaphore, imageIndex, frameSlot, sequence});
    }
    presentRequested_.notify_one();
}

VkResult VulkanPresentWorker::Present(VkQueue queue, VkSwapchainKHR swapchain, VkSemaphore waitSemaphore,
                                      std::uint32_t imageIndex) {
    VkPresentInfoKHR info = VkStruct<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
    // With a null semaphore the count is 0 and Vulkan ignores the pointer set below.
    info.waitSemaphoreCount = waitSemaphore != VK_NULL_HANDLE ? 1 : 0;
    info.pWaitSemaphores = &waitSemaphore;
    info.swapchainCount = 1;
    info.pSwapchains = &swapchain;
    info.pImageIndices = &imageIndex;
    // Image acquisition holds the same mutex: both use the swapchain.
    std::lock_guard<std::mutex> lock(queueMutex_);
    return presentFunction_(queue, info);
}

void VulkanPresentWorker::PresentWorkerMain() {
    while (true) {
        PresentRequest request;
        {
            std::unique_lock<std::mutex> lock(presentMutex_);
            // A stop still presents everything queued before it.
            presentRequested_.wait(lock, [this] { return presentWorkerStop_ || !presentRequests_.empty(); });
            // The wait ended with an empty list, so a stop was requested and nothing is left to
            // present.
            if (presentRequests_.empty()) {
                return;
            }
            request = presentRequests_.front();
            // The request leaves the list before it is presented, so an empty list alone does not
            // mean the work is done; WaitForAllPresents therefore checks the sequences too.
            presentRequests_.pop_front();
        }
        const VkResult result = Present(queue_, request.swapchain, request.waitSemaphore, request.imageIndex);
        // Nothing is thrown here: the render thread picks the outcome up at its next frame start.
        if (result == VK_SUBOPTIMAL_KHR) {
            presentSuboptimal_ = true;
        } else if (result == VK_ERROR_OUT_OF_DATE_KHR) {
            presentOutOfDate_ = true;
        } else if (result != VK_SUCCESS) {
            // Holds one code: a later failure replaces an earlier one that has not been picked up.
            presentError_ = static_cast<std::int32_t>(result);
        }
        {
            std::lock_guard<std::mutex> lock(presentMutex_);
            // Recorded after a failed present as well, or a thread waiting for this slot would
            // never wake. The outcome is stored first, so a waiter that returns can already see
            // it.
            completedPresentSequence_[request.frameSlot] = request.sequence;
        }
        presentCompleted_.notify_all();
    }
}

// If slot 1 was last queued as 6 and has completed 4, this blocks until 6 is recorded. A slot with
// nothing queued compares 0 with 0 and returns at once.
void VulkanPresentWorker::WaitForFramePresent(std::uint32_t slot) {
    if (slot >= queuedPresentSequence_.size()) {
        return;
    }
    std::unique_lock<std::mutex> lock(presentMutex_);
    presentCompleted_.wait(lock,
                           [this, slot] { return completedPresentSequence_[slot] >= queuedPresentSequence_[slot]; });
}

void VulkanPresentWorker::WaitForAllPresents() {
    // Without a worker nothing would ever complete a request, so waiting could block forever.
    if (!presentThread_.joinable()) {
        return;
    }
    std::unique_lock<std::mutex> lock(presentMutex_);
    presentCompleted_.wait(lock, [this] {
        return presentRequests_.empty() && completedPresentSequence_[0] >= queuedPresentSequence_[0] &&
               completedPresentSequence_[1] >= queuedPresentSequence_[1];
    });
}

void VulkanPresentWorker::ThrowDeferredPresentError() {
    // The exchange takes the code and clears it in one step, so each stored error is reported
    // once.
    const std::int32_t error = presentError_.exchange(0);
    if (error != 0) {
        CheckVk(static_cast<VkResult>(error), "asynchronous vkQueuePresentKHR");
    }
}

// Changes the list and the sequences without taking presentMutex_, so the worker must already be
// stopped.
void VulkanPresentWorker::Reset() {
    queuedPresentSequence_ = {};
    completedPresentSequence_ = {};
    nextPresentSequence_ = 1;
    presentRequests_.clear();
    presentOutOfDate_ = false;
    presentSuboptimal_ = false;
    presentError_ = 0;
}

}  // namespace Frelk
