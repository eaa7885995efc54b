// The priority thread pool: workers, the ordered queue, pausing and shutdown.

#include "vuri/resource/PriorityThreadPool.h"

namespace Vuri {

namespace {

// Runs queued functions on a fixed set of worker threads. One mutex guards the queue, the flags
// and the running count; mTaskAvailable wakes workers and mIdle wakes callers of Wait. Each worker
// records its pool in this thread-local pointer, which is how IsWorkerThread recognizes it.
thread_local const PriorityThreadPool* tCurrentPool = nullptr;

}  // namespace

PriorityThreadPool::PriorityThreadPool(std::uint32_t threadCount) {
    // A pool without threads would never run a task, so zero becomes one.
    const std::uint32_t count = threadCount == 0 ? 1 : threadCount;
    mThreads.reserve(count);
    for (std::uint32_t i = 0; i < count; i++) {
        mThreads.emplace_back([this] { Work(); });
    }
}

// An unpaused pool finishes its whole queue before the joins return. It must not be destroyed from
// one of its own workers, which would join itself.
PriorityThreadPool::~PriorityThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mTaskAvailable.notify_all();
    for (std::thread& thread : mThreads) {
        thread.join();
    }
    // Whatever is left (a paused pool) is dropped; the futures see a broken promise.
    while (!mTasks.empty()) {
        mTasks.pop();
    }
}

void PriorityThreadPool::Enqueue(std::int16_t priority, std::function<void()> run) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mTasks.push(Task{priority, mNextSequence++, std::move(run)});
    }
    mTaskAvailable.notify_one();
}

void PriorityThreadPool::Work() {
    tCurrentPool = this;
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mTaskAvailable.wait(lock, [this] { return mStopping || (!mPaused && !mTasks.empty()); });
        if (mPaused || mTasks.empty()) {
            // Stopping with nothing this pool may still run.
            break;
        }
        std::function<void()> run = mTasks.top().run;
        mTasks.pop();
        mRunning++;
        // The task runs unlocked so that it can enqueue more work. It must not throw: an exception
        // leaving the thread function ends the process.
        lock.unlock();
        run();
        // Destroys the captures before the task stops counting as running, so Wait cannot return
        // while they are alive.
        run = nullptr;
        lock.lock();
        mRunning--;
        mIdle.notify_all();
    }
    tCurrentPool = nullptr;
}

void PriorityThreadPool::Pause() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPaused = true;
    }
    // Pausing can satisfy Wait although tasks are still queued.
    mIdle.notify_all();
}

void PriorityThreadPool::Resume() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPaused = false;
    }
    mTaskAvailable.notify_all();
}

bool PriorityThreadPool::IsPaused() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPaused;
}

void PriorityThreadPool::Wait() {
    std::unique_lock<std::mutex> lock(mMutex);
    // A task must not call this on its own pool: it counts as running itself, so the count would
    // never reach zero.
    mIdle.wait(lock, [this] { return mRunning == 0 && (mPaused || mTasks.empty()); });
}

std::uint32_t PriorityThreadPool::GetThreadCount() const {
    return static_cast<std::uint32_t>(mThreads.size());
}

bool PriorityThreadPool::IsWorkerThread() const {
    return tCurrentPool == this;
}

}  // namespace Vuri
