// The present worker and the synchronous present without a GPU: presents go through an injected present
// call, and asynchronous presentation is switched on by hand (lavapipe has a single queue). What each
// present result leaves behind, the drain on stop, the per-slot waits, and a stress run with random
// delays for the sanitizers.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Backend = Frelk::GfxRenderingAPIVulkan;

// The images the injected present saw, in order.
struct PresentLog {
    // Guards images, since the present function may run on the worker thread while the test thread
    // reads the log.
    std::mutex mutex;
    std::vector<std::uint32_t> images;
    void Add(std::uint32_t image) {
        std::lock_guard<std::mutex> lock(mutex);
        images.push_back(image);
    }
    // Returns a copy made under the lock, so a caller can compare it while the worker goes on
    // adding.
    std::vector<std::uint32_t> Images() {
        std::lock_guard<std::mutex> lock(mutex);
        return images;
    }
};

// Queues (or performs) the present of the image from the slot as FinishRender does.
void Present(Backend& vulkan, std::uint32_t slot, std::uint32_t image) {
    vulkan.Frame().frameSlot = slot;
    vulkan.Frame().imageIndex = image;
    vulkan.PresentFrame();
}

TEST(PresentWorker, AStopPresentsEveryQueuedRequestBeforeTheWorkerEnds) {
    Backend vulkan(nullptr);
    PresentLog log;
    Probe::SetPresentFunction(vulkan, [&](VkQueue, const VkPresentInfoKHR& info) {
        // The first present lasts until the stop is asked, so the other four are still queued then.
        while (log.Images().empty() && !Probe::PresentWorkerStopRequested(vulkan)) {
            // Only the first present spins here: once image 0 is logged, Images() is no longer
            // empty and later presents pass straight through.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        log.Add(info.pImageIndices[0]);
        return VK_SUCCESS;
    });
    Probe::SetAsynchronousPresentation(vulkan, true);
    // No worker runs yet, so all five requests stay queued. Images 0, 2 and 4 use slot 0, images 1
    // and 3 use slot 1.
    for (std::uint32_t image = 0; image < 5; ++image) {
        Present(vulkan, image % 2, image);
    }
    // Sequence numbers are shared by both slots and start at 1, and each slot keeps its latest:
    // image 4 is request 5 on slot 0, image 3 is request 4 on slot 1.
    EXPECT_EQ(Probe::QueuedSequences(vulkan), (std::array<std::uint64_t, 2>{5, 4}));
    Probe::StartPresentWorker(vulkan);
    Probe::StopPresentWorker(vulkan);
    EXPECT_FALSE(Probe::PresentWorkerRunning(vulkan));
    EXPECT_EQ(log.Images(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Probe::CompletedSequences(vulkan), (std::array<std::uint64_t, 2>{5, 4}));
}

TEST(PresentWorker, PresentResultsSetFlagsOnTheWorkerAndAnErrorWaitsForTheRenderThread) {
    struct Case {
        VkResult result;
        bool outOfDate;
        bool suboptimal;
        std::int32_t error;
    };
    const std::vector<Case> cases = {
        {VK_SUCCESS, false, false, 0},
        {VK_SUBOPTIMAL_KHR, false, true, 0},
        {VK_ERROR_OUT_OF_DATE_KHR, true, false, 0},
        {VK_ERROR_DEVICE_LOST, false, false, -4},
        {VK_ERROR_SURFACE_LOST_KHR, false, false, VK_ERROR_SURFACE_LOST_KHR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        Backend vulkan(nullptr);
        Probe::SetPresentFunction(vulkan, [&](VkQueue, const VkPresentInfoKHR&) { return c.result; });
        Probe::SetAsynchronousPresentation(vulkan, true);
        Probe::StartPresentWorker(vulkan);
        Present(vulkan, 1, 0);
        // The worker records the result on its own thread, so the checks below hold only after
        // this wait.
        vulkan.WaitForAllPresents();
        EXPECT_EQ(Probe::PresentOutOfDate(vulkan), c.outOfDate);
        EXPECT_EQ(Probe::PresentSuboptimal(vulkan), c.suboptimal);
        EXPECT_EQ(Probe::PresentError(vulkan), c.error);
        EXPECT_TRUE(Probe::PresentWorkerRunning(vulkan)) << "the worker must survive a failed present";
        // Out of date and suboptimal only raise flags; just the two results with a stored code
        // throw.
        if (c.error == 0) {
            EXPECT_NO_THROW(vulkan.ThrowDeferredPresentError());
            continue;
        }
        try {
            vulkan.ThrowDeferredPresentError();
            ADD_FAILURE() << "the stored error was not thrown";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "asynchronous vkQueuePresentKHR failed with VkResult " + std::to_string(c.error));
        }
        EXPECT_NO_THROW(vulkan.ThrowDeferredPresentError()) << "an error is thrown once";
    }
}

// Asynchronous presentation is left off and no worker is started, so each present completes inside
// Present() and an error comes out of that call rather than from ThrowDeferredPresentError.
TEST(PresentWorker, SynchronousPresentsMarkTheSwapchainOrThrow) {
    struct Case {
        VkResult result;
        bool dirty;
        bool suboptimal;
        const char* thrown;
    };
    const std::vector<Case> cases = {
        {VK_SUCCESS, false, false, nullptr},
        {VK_SUBOPTIMAL_KHR, false, true, nullptr},
        {VK_ERROR_OUT_OF_DATE_KHR, true, false, nullptr},
        {VK_ERROR_DEVICE_LOST, false, false, "vkQueuePresentKHR failed with VkResult -4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        Backend vulkan(nullptr);
        std::uint32_t presented = 0;
        Probe::SetPresentFunction(vulkan, [&](VkQueue, const VkPresentInfoKHR& info) {
            presented = info.pImageIndices[0];
            return c.result;
        });
        try {
            Present(vulkan, 0, 2);
            // Both ways are checked: a missing throw fails here because thrown is set, and an
            // unexpected one fails in the handler, where thrown is null.
            EXPECT_EQ(c.thrown, nullptr);
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.thrown);
        }
        EXPECT_EQ(presented, 2u);
        EXPECT_EQ(vulkan.Frame().swapchainDirty, c.dirty);
        EXPECT_EQ(Probe::PresentSuboptimal(vulkan), c.suboptimal);
        // A synchronous present takes no sequence number, so it leaves nothing to wait for later.
        EXPECT_EQ(Probe::QueuedSequences(vulkan), (std::array<std::uint64_t, 2>{0, 0}));
    }
}

TEST(PresentWorker, WaitingForASlotReturnsOnceItsPresentCompletedAndAtOnceForSlotTwo) {
    Backend vulkan(nullptr);
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    Probe::SetPresentFunction(vulkan, [&](VkQueue, const VkPresentInfoKHR&) {
        std::unique_lock<std::mutex> lock(mutex);
        // Holds the present until the test opens the gate. The predicate also covers a spurious
        // wake-up and a gate opened before the worker gets here.
        released.wait(lock, [&] { return open; });
        return VK_SUCCESS;
    });
    Probe::SetAsynchronousPresentation(vulkan, true);
    Probe::StartPresentWorker(vulkan);
    Present(vulkan, 0, 0);
    // Only this thread can open the gate, so if either of the next two calls waited for the
    // hanging present, the test would never end.
    vulkan.WaitForFramePresent(2);  // no such slot: never waits, even while a present hangs
    vulkan.WaitForFramePresent(1);  // nothing queued for slot 1
    EXPECT_EQ(Probe::CompletedSequences(vulkan)[0], 0u);
    {
        // Changing open under the mutex keeps the worker from missing the notification between
        // testing the predicate and going to sleep.
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
    }
    released.notify_all();
    vulkan.WaitForFramePresent(0);
    EXPECT_EQ(Probe::CompletedSequences(vulkan)[0], 1u);
}

TEST(PresentWorker, WithoutAsynchronousPresentationNothingWaitsAndNoWorkerStarts) {
    Backend vulkan(nullptr);
    // Asynchronous presentation is off on a new backend, which makes this call do nothing. The
    // waits below have no worker to release them and must return by themselves.
    Probe::StartPresentWorker(vulkan);
    EXPECT_FALSE(Probe::PresentWorkerRunning(vulkan));
    vulkan.WaitForFramePresent(0);
    vulkan.WaitForAllPresents();
}

TEST(PresentWorker, RandomDelaysNeitherLoseNorReorderPresents) {
    Backend vulkan(nullptr);
    PresentLog log;
    // The fixed seed repeats the same series of delays, but thread timing still decides which
    // thread draws which one.
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> delay(0, 200);
    // The test thread and the worker both draw from the generator, which is not thread-safe.
    std::mutex randomMutex;
    const auto sleep = [&] {
        int microseconds = 0;
        {
            std::lock_guard<std::mutex> lock(randomMutex);
            microseconds = delay(random);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
    };
    Probe::SetPresentFunction(vulkan, [&](VkQueue, const VkPresentInfoKHR& info) {
        sleep();
        log.Add(info.pImageIndices[0]);
        return VK_SUCCESS;
    });
    Probe::SetAsynchronousPresentation(vulkan, true);
    Probe::StartPresentWorker(vulkan);
    constexpr std::uint32_t kFrames = 400;
    for (std::uint32_t frame = 0; frame < kFrames; ++frame) {
        const std::uint32_t slot = frame % 2;
        // The render thread reuses a slot only once the present queued two frames earlier is done.
        vulkan.WaitForFramePresent(slot);
        const std::array<std::uint64_t, 2> completed = Probe::CompletedSequences(vulkan);
        // Frame 2 shows the rule: slot 0 last queued request 1 for frame 0, so at least 1 must be
        // completed. On a slot's first use both numbers are 0.
        ASSERT_GE(completed[slot], Probe::QueuedSequences(vulkan)[slot]);
        sleep();
        Present(vulkan, slot, frame);
    }
    vulkan.WaitForAllPresents();
    std::vector<std::uint32_t> expected(kFrames);
    for (std::uint32_t frame = 0; frame < kFrames; ++frame) {
        expected[frame] = frame;
    }
    EXPECT_EQ(log.Images(), expected);
    // Frame n is request n + 1: slot 0 ends with frame 398, request 399, and slot 1 with frame
    // 399, request 400.
    EXPECT_EQ(Probe::CompletedSequences(vulkan), (std::array<std::uint64_t, 2>{kFrames - 1, kFrames}));
}

}  // namespace
}  // namespace wexor::test
