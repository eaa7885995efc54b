// The present worker alone, with stand-in handles and an injected present call: what reaches the present
// call from a queued request (the worker's queue, the wait semaphore, the swapchain and image), what each
// result leaves for the render thread to take once, and what a reset forgets.
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/core/VulkanPresentWorker.h"

namespace wexor::test {
namespace {

using Frelk::VulkanPresentWorker;

// A handle value no device made; the worker only passes it on.
template <typename Handle>
Handle StandInHandle(std::uintptr_t value) {
    // Vulkan handles such as VkSemaphore are pointers on 64-bit targets but may be plain 64-bit
    // integers on 32-bit ones, and the two need different casts. The choice is made at compile
    // time so that the branch that does not fit the type is discarded.
    if constexpr (std::is_pointer_v<Handle>) {
        return reinterpret_cast<Handle>(value);
    } else {
        return static_cast<Handle>(value);
    }
}

// What the injected present call saw, one entry a call.
struct RecordedPresent {
    VkQueue queue = VK_NULL_HANDLE;
    std::uint32_t waitSemaphoreCount = 0;
    VkSemaphore waitSemaphore = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    std::uint32_t image = 0;
};

// Collects the calls made on the worker's thread for the test's thread to read; the mutex guards
// the list between the two.
struct RecordedPresents {
    std::mutex mutex;
    std::vector<RecordedPresent> calls;
    // The callback captures this object's address, so the object must stay in place while the
    // callback can still run. The result is fixed per callback, and several callbacks may append
    // to the same list.
    VulkanPresentWorker::PresentFunction Recorder(VkResult result) {
        return [this, result](VkQueue queue, const VkPresentInfoKHR& info) {
            std::lock_guard<std::mutex> lock(mutex);
            // The values are copied out because the arrays behind the present info need only live
            // for the duration of the call. The semaphore array is read only when its count is
            // nonzero.
            calls.push_back({queue, info.waitSemaphoreCount,
                             info.waitSemaphoreCount != 0 ? info.pWaitSemaphores[0] : VK_NULL_HANDLE,
                             info.pSwapchains[0], info.pImageIndices[0]});
            return result;
        };
    }
    // Returns a copy made under the lock, so the caller can walk it without holding the mutex.
    std::vector<RecordedPresent> Calls() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

const VkQueue kWorkerQueue = StandInHandle<VkQueue>(0x51);
const VkSwapchainKHR kStandInSwapchain = StandInHandle<VkSwapchainKHR>(0x5c);
const VkSemaphore kStandInSemaphore = StandInHandle<VkSemaphore>(0x5e);

TEST(VulkanPresentWorker, AQueuedPresentReachesTheWorkersQueueAndLeavesItsOutcomeToBeTakenOnce) {
    struct Case {
        VkResult result;
        VkSemaphore semaphore;
        std::uint32_t frameSlot;
        bool outOfDate;
        bool suboptimal;
        const char* thrown;
    };
    // Out of date and suboptimal are reported as flags and throw nothing, whereas a lost device
    // sets neither flag and becomes a stored error. VK_ERROR_DEVICE_LOST has the value -4, hence
    // the number in the message.
    const std::vector<Case> cases = {
        {VK_SUCCESS, kStandInSemaphore, 0, false, false, nullptr},
        {VK_SUCCESS, VK_NULL_HANDLE, 1, false, false, nullptr},
        {VK_SUBOPTIMAL_KHR, kStandInSemaphore, 1, false, true, nullptr},
        {VK_ERROR_OUT_OF_DATE_KHR, kStandInSemaphore, 0, true, false, nullptr},
        {VK_ERROR_DEVICE_LOST, kStandInSemaphore, 1, false, false,
         "asynchronous vkQueuePresentKHR failed with VkResult -4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        RecordedPresents calls;  // outlives the worker that calls into it
        VulkanPresentWorker worker;
        // Installed before Start so that these handles, which no device knows, cannot reach the
        // real present call.
        worker.SetPresentFunction(calls.Recorder(c.result));
        worker.Start(kWorkerQueue);
        EXPECT_TRUE(worker.Running());
        worker.Queue(kStandInSwapchain, c.semaphore, 3, c.frameSlot);
        // Waiting for the slot is what makes the checks below reliable: without it they could run
        // before the worker has presented.
        worker.WaitForFramePresent(c.frameSlot);
        const std::vector<RecordedPresent> seen = calls.Calls();
        ASSERT_EQ(seen.size(), 1u) << "the slot's wait returned before its present";
        EXPECT_EQ(seen[0].queue, kWorkerQueue);
        EXPECT_EQ(seen[0].waitSemaphoreCount, c.semaphore != VK_NULL_HANDLE ? 1u : 0u);
        EXPECT_EQ(seen[0].waitSemaphore, c.semaphore);
        EXPECT_EQ(seen[0].swapchain, kStandInSwapchain);
        EXPECT_EQ(seen[0].image, 3u);
        EXPECT_EQ(worker.TakeOutOfDate(), c.outOfDate);
        EXPECT_EQ(worker.TakeSuboptimal(), c.suboptimal);
        // The first take cleared the flag, so one bad present cannot trigger a second reaction.
        EXPECT_FALSE(worker.TakeOutOfDate());
        EXPECT_FALSE(worker.TakeSuboptimal());
        if (c.thrown == nullptr) {
            EXPECT_NO_THROW(worker.ThrowDeferredPresentError());
        } else {
            // Caught by hand because the message is compared as well as the type.
            try {
                worker.ThrowDeferredPresentError();
                ADD_FAILURE() << "the stored error was not thrown";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), c.thrown);
            }
            EXPECT_NO_THROW(worker.ThrowDeferredPresentError()) << "an error is thrown once";
        }
        EXPECT_TRUE(worker.Running()) << "the worker must survive a failed present";
        worker.Stop();
        EXPECT_FALSE(worker.Running());
    }
}

TEST(VulkanPresentWorker, AnInlinePresentUsesTheQueueItIsGivenAndStoresNothing) {
    RecordedPresents calls;
    VulkanPresentWorker worker;
    worker.SetPresentFunction(calls.Recorder(VK_ERROR_DEVICE_LOST));
    const VkQueue inlineQueue = StandInHandle<VkQueue>(0x77);
    // The result goes straight back to the caller, with no worker started. A null semaphore must
    // lead to a wait count of 0, not to a wait on a null handle.
    EXPECT_EQ(worker.Present(inlineQueue, kStandInSwapchain, VK_NULL_HANDLE, 1), VK_ERROR_DEVICE_LOST);
    const std::vector<RecordedPresent> seen = calls.Calls();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].queue, inlineQueue);
    EXPECT_EQ(seen[0].waitSemaphoreCount, 0u);
    EXPECT_FALSE(worker.Running());
    EXPECT_NO_THROW(worker.ThrowDeferredPresentError()) << "the caller handles an inline present's result";
}

TEST(VulkanPresentWorker, AResetForgetsUnpresentedRequestsTheStoredErrorAndTheFlags) {
    RecordedPresents calls;
    VulkanPresentWorker worker;
    worker.SetPresentFunction(calls.Recorder(VK_ERROR_SURFACE_LOST_KHR));
    worker.Start(kWorkerQueue);
    worker.Queue(kStandInSwapchain, kStandInSemaphore, 0, 0);
    // Makes sure the failed present of image 0 has left its error before the worker stops, so the
    // reset has an error to forget.
    worker.WaitForAllPresents();
    worker.Stop();
    worker.Queue(kStandInSwapchain, kStandInSemaphore, 1, 1);  // queued with no worker: never presented
    worker.MarkSuboptimal();
    worker.Reset();
    EXPECT_FALSE(worker.TakeSuboptimal());
    EXPECT_NO_THROW(worker.ThrowDeferredPresentError());
    // No worker is running here, so a request still counted as pending could never complete and
    // this wait would not return.
    worker.WaitForFramePresent(1);  // the forgotten request no longer holds the slot
    // The new callback succeeds but records into the same list, so the calls from before and after
    // the reset can be compared together.
    worker.SetPresentFunction(calls.Recorder(VK_SUCCESS));
    worker.Start(kWorkerQueue);
    worker.Queue(kStandInSwapchain, kStandInSemaphore, 2, 0);
    worker.WaitForAllPresents();
    worker.Stop();
    std::vector<std::uint32_t> images;
    for (const RecordedPresent& call : calls.Calls()) {
        images.push_back(call.image);
    }
    // Image 0 was presented before the reset and image 2 after it. Had the reset kept the queued
    // request, the restarted worker would have presented image 1 as well.
    EXPECT_EQ(images, (std::vector<std::uint32_t>{0, 2}));
}

}  // namespace
}  // namespace wexor::test
