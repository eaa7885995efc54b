#pragma once
// Runs preparation work (shader programs, background pipeline creations) on a fixed set of workers in
// submission order, and lets the render thread wait for the one task it needs: a task that has not started
// yet is taken out of the queue and run on the waiting thread instead of waiting behind the others.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Frelk::RendererDuomar {

class PicaPreparationQueue;

class PicaPreparationTask {
public:
    static constexpr std::uint8_t kQueued = 0;
    static constexpr std::uint8_t kRunning = 1;
    static constexpr std::uint8_t kDone = 2;

    explicit PicaPreparationTask(std::function<void()> work) : work_(std::move(work)) {}

    std::uint8_t State() const { return state_.load(std::memory_order_acquire); }
    bool Done() const { return State() == kDone; }

private:
    friend class PicaPreparationQueue;

    // Calls the work, reporting (never propagating) what it throws, then destroys it so that everything
    // it captured is released before a waiter sees the task done.
    void Run();

    std::function<void()> work_;
    std::atomic<std::uint8_t> state_{kQueued};
};

class PicaPreparationQueue {
public:
    // Starts `workers` threads; with none, every task runs inside Submit.
    explicit PicaPreparationQueue(std::uint32_t workers);
    // Runs everything still queued, then stops and joins the workers.
    ~PicaPreparationQueue();
    PicaPreparationQueue(const PicaPreparationQueue&) = delete;
    PicaPreparationQueue& operator=(const PicaPreparationQueue&) = delete;

    std::shared_ptr<PicaPreparationTask> Submit(std::function<void()> work);
    // Returns when the task is done; a task still queued runs here at once.
    void Complete(PicaPreparationTask& task);
    // Returns when nothing is queued and nothing runs; queued tasks run on the calling thread.
    void Drain();
    // Queued plus running tasks.
    std::uint64_t Pending() const;
    std::uint32_t WorkerCount() const { return static_cast<std::uint32_t>(workers_.size()); }

private:
    void WorkerLoop();
    // Runs a task taken out of the queue on this thread; called and returns with the lock held.
    void RunTaken(std::unique_lock<std::mutex>& lock, PicaPreparationTask& task);

    mutable std::mutex mutex_;
    std::condition_variable workSignal_;
    std::condition_variable doneSignal_;
    std::deque<std::shared_ptr<PicaPreparationTask>> queue_;
    std::uint64_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace Frelk::RendererDuomar
