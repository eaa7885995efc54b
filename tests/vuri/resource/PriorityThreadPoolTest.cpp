// The priority thread pool: ordering, results and exceptions, paused shutdown and the worker count.

#include <future>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "vuri/resource/PriorityThreadPool.h"
#include "vuri/resource/ResourceManager.h"

namespace {

TEST(PriorityThreadPoolTest, HigherPriorityFirstThenSubmissionOrder) {
    Vuri::PriorityThreadPool pool(1);
    // The pool is paused until all seven tasks are queued; otherwise the single worker could take
    // task 0 before the others arrive.
    pool.Pause();
    std::mutex mutex;
    std::vector<int> order;
    const std::int16_t priorities[] = {0, 5, -3, 5, 32767, -32768, 0};
    std::vector<std::future<void>> done;
    for (int i = 0; i < 7; i++) {
        done.push_back(pool.Submit(priorities[i], [&, i] {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
        }));
    }
    pool.Wait();  // returns at once: paused, nothing running
    EXPECT_TRUE(order.empty());
    pool.Resume();
    pool.Wait();
    // Task 4 has 32767, tasks 1 and 3 share 5, tasks 0 and 6 share 0, then come task 2 with -3 and
    // task 5 with -32768. Ties keep their submission order.
    EXPECT_EQ(order, (std::vector<int>{4, 1, 3, 0, 6, 2, 5}));
}

TEST(PriorityThreadPoolTest, ResultsExceptionsAndWorkerIdentity) {
    Vuri::PriorityThreadPool pool(3);
    EXPECT_EQ(pool.GetThreadCount(), 3u);
    EXPECT_FALSE(pool.IsWorkerThread());
    // The same call gave false on the test's thread, so the answer depends on the calling thread.
    auto value = pool.Submit(1, [&pool] { return pool.IsWorkerThread() ? 42 : -1; });
    EXPECT_EQ(value.get(), 42);
    auto failing = pool.Submit(1, []() -> int { throw std::runtime_error("task failed"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
}

TEST(PriorityThreadPoolTest, DestroyingAPausedPoolDropsQueuedTasks) {
    std::future<int> dropped;
    bool ran = false;
    {
        Vuri::PriorityThreadPool pool(2);
        pool.Pause();
        dropped = pool.Submit(0, [&ran] {
            ran = true;
            return 1;
        });
    }
    EXPECT_FALSE(ran);
    // The dropped task takes its unfulfilled promise with it, so get() reports a broken promise
    // instead of blocking for ever.
    EXPECT_THROW(dropped.get(), std::future_error);

    // Unpaused, queued tasks still run before the threads are joined.
    std::future<int> finished;
    {
        Vuri::PriorityThreadPool pool(1);
        for (int i = 0; i < 10; i++) {
            // Each assignment discards the previous future, leaving that of the last task. With
            // one worker and equal priorities it runs last, so 9 shows that the queue was drained.
            finished = pool.Submit(0, [i] { return i; });
        }
    }
    EXPECT_EQ(finished.get(), 9);
}

TEST(PriorityThreadPoolTest, WorkerCountOfTheResourceManager) {
    struct Case {
        std::int32_t hardware;
        std::int32_t reserved;
        std::uint32_t workers;
    };
    // The rows follow hardware - reserved - 1 with a floor of 1: 8 - 1 - 1 = 6, 4 + 2 - 1 = 5, and
    // 4 - 100 - 1 is raised to 1.
    const Case cases[] = {
        {2, 1, 1}, {8, 1, 6}, {1, 0, 1}, {0, 1, 1}, {16, 0, 15}, {4, 100, 1}, {4, -2, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Vuri::ResourceWorkerCount(c.hardware, c.reserved), c.workers) << c.hardware << " " << c.reserved;
    }
}

}  // namespace
