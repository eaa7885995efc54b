#pragma once

// A fixed set of worker threads taking tasks by priority (higher first, then in submission order).
// A paused pool runs no new task. Destruction finishes the running tasks and, unless the pool is
// paused, the queued ones; tasks still queued are then dropped and their futures report a broken
// promise.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <type_traits>
#include <vector>

namespace Vuri {

class PriorityThreadPool {
public:
    explicit PriorityThreadPool(std::uint32_t threadCount);
    ~PriorityThreadPool();
    PriorityThreadPool(const PriorityThreadPool&) = delete;
    PriorityThreadPool& operator=(const PriorityThreadPool&) = delete;

    template <typename F>
    auto Submit(std::int16_t priority, F&& task) -> std::future<std::invoke_result_t<F>> {
        using Result = std::invoke_result_t<F>;
        auto packaged = std::make_shared<std::packaged_task<Result()>>(std::forward<F>(task));
        std::future<Result> future = packaged->get_future();
        Enqueue(priority, [packaged] { (*packaged)(); });
        return future;
    }

    void Pause();
    void Resume();
    bool IsPaused();
    // Blocks until no task runs and, unless the pool is paused, none is queued.
    void Wait();
    std::uint32_t GetThreadCount() const;
    // True on the pool's own worker threads.
    bool IsWorkerThread() const;

private:
    struct Task {
        std::int16_t priority;
        std::uint64_t sequence;
        std::function<void()> run;
    };
    struct Later {
        bool operator()(const Task& a, const Task& b) const {
            return a.priority != b.priority ? a.priority < b.priority : a.sequence > b.sequence;
        }
    };

    void Enqueue(std::int16_t priority, std::function<void()> run);
    void Work();

    std::mutex mMutex;
    std::condition_variable mTaskAvailable;
    std::condition_variable mIdle;
    std::priority_queue<Task, std::vector<Task>, Later> mTasks;
    std::uint64_t mNextSequence = 0;
    std::uint32_t mRunning = 0;
    bool mPaused = false;
    bool mStopping = false;
    std::vector<std::thread> mThreads;
};

}  // namespace Vuri
