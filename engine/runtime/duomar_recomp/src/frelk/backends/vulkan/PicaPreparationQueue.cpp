// The preparation queue: FIFO workers, inline completion of a queued task, and failures that never take a
// worker (or a waiter) down.

#include "frelk/backends/vulkan/PicaPreparationQueue.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace Frelk::RendererDuomar {

// Exceptions end here with a line on stderr, so a failed task still becomes done and its waiters
// return normally.
void PicaPreparationTask::Run() {
    try {
        work_();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "KESTROWE_PREPARATION_TASK_FAILED %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "KESTROWE_PREPARATION_TASK_FAILED unknown\n");
    }
    // Releases what the callable captured now, because a caller may hold the task much longer.
    work_ = nullptr;
}

PicaPreparationQueue::PicaPreparationQueue(std::uint32_t workers) {
    workers_.reserve(workers);
    try {
        for (std::uint32_t i = 0; i < workers; ++i) {
            workers_.emplace_back([this] { WorkerLoop(); });
        }
    } catch (...) {
        // The workers already started must not outlive the half-made queue.
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        workSignal_.notify_all();
        for (std::thread& worker : workers_) {
            worker.join();
        }
        throw;
    }
}

PicaPreparationQueue::~PicaPreparationQueue() {
    // Runs or waits for everything submitted before the workers are told to stop.
    Drain();
    {
        // The flag changes under the mutex, so a worker that has just tested its wait condition
        // cannot miss the wake-up.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workSignal_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

std::shared_ptr<PicaPreparationTask> PicaPreparationQueue::Submit(std::function<void()> work) {
    auto task = std::make_shared<PicaPreparationTask>(std::move(work));
    // Without workers the task runs inside Submit and is already done when it is returned.
    if (workers_.empty()) {
        task->state_.store(PicaPreparationTask::kRunning);
        task->Run();
        task->state_.store(PicaPreparationTask::kDone);
        return task;
    }
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(task);
    }
    workSignal_.notify_one();
    return task;
}

// Expects the lock held and the task already out of the queue, and returns with the lock held
// again. It is free during the work, so a task may itself submit others.
void PicaPreparationQueue::RunTaken(std::unique_lock<std::mutex>& lock, PicaPreparationTask& task) {
    task.state_.store(PicaPreparationTask::kRunning);
    // Keeps a task that has left the queue visible to Drain and Pending until it ends.
    ++running_;
    lock.unlock();
    task.Run();
    lock.lock();
    --running_;
    // Stored under the mutex and before the signal, so a waiter cannot check too early and then
    // sleep through it.
    task.state_.store(PicaPreparationTask::kDone);
    // Every waiter shares this signal and re-checks its own task.
    doneSignal_.notify_all();
}

// Runs the task on the calling thread if it is still queued, and otherwise waits for the thread
// that took it. A task must not complete itself, as it would wait for its own end.
void PicaPreparationQueue::Complete(PicaPreparationTask& task) {
    if (task.Done()) {
        return;
    }
    std::unique_lock lock(mutex_);
    const auto found =
        std::find_if(queue_.begin(), queue_.end(),
                     [&task](const std::shared_ptr<PicaPreparationTask>& queued) { return queued.get() == &task; });
    if (found != queue_.end()) {
        // Keep the task alive while it runs here, whatever the caller holds.
        std::shared_ptr<PicaPreparationTask> taken = std::move(*found);
        queue_.erase(found);
        RunTaken(lock, *taken);
        return;
    }
    doneSignal_.wait(lock, [&task] { return task.Done(); });
}

// The caller helps to empty the queue instead of only waiting. It must not be called from a task,
// which running_ counts until it returns.
void PicaPreparationQueue::Drain() {
    std::unique_lock lock(mutex_);
    while (true) {
        if (!queue_.empty()) {
            std::shared_ptr<PicaPreparationTask> task = std::move(queue_.front());
            queue_.pop_front();
            RunTaken(lock, *task);
            continue;
        }
        if (running_ == 0) {
            return;
        }
        // A running task may have submitted more work, so the loop looks at the queue again after
        // each wake-up.
        doneSignal_.wait(lock, [this] { return !queue_.empty() || running_ == 0; });
    }
}

std::uint64_t PicaPreparationQueue::Pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size() + running_;
}

void PicaPreparationQueue::WorkerLoop() {
    std::unique_lock lock(mutex_);
    while (true) {
        workSignal_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // An empty queue after the wait means stopping_ is set; tasks still queued at that point
        // are run first.
        if (queue_.empty()) {
            return;
        }
        std::shared_ptr<PicaPreparationTask> task = std::move(queue_.front());
        queue_.pop_front();
        RunTaken(lock, *task);
    }
}

}  // namespace Frelk::RendererDuomar
