// The render command stream: inline runs, the worker thread, its queue and the errors it carries back.

#include "app/session/NativeRenderCommandStream.h"

#include <utility>

namespace WexorNativeGame {

namespace {

// Once per thread, shared by every stream. Both are set to false, not restored, when a command ends.
thread_local bool tInCommand = false;
thread_local bool tSynchronous = false;

// Runs a command with the thread's flags set, clearing them also when it throws.
void RunFlagged(const std::function<void()>& command, bool synchronous) {
    tInCommand = true;
    tSynchronous = synchronous;
    try {
        command();
    } catch (...) {
        tInCommand = false;
        tSynchronous = false;
        throw;
    }
    tInCommand = false;
    tSynchronous = false;
}

}  // namespace

NativeRenderCommandStream::NativeRenderCommandStream(Mode mode, unsigned long capacity)
    : mode_(mode), capacity_(capacity == 0 ? 1 : capacity) {}

NativeRenderCommandStream::~NativeRenderCommandStream() {
    StopWorker();
}

void NativeRenderCommandStream::Submit(std::function<void()> command, bool bounded) {
    Enqueue(std::move(command), bounded, false);
}

void NativeRenderCommandStream::Enqueue(std::function<void()> command, bool bounded, bool synchronous) {
    if (mode_ == Mode::Inline) {
        RunFlagged(command, true);
        std::lock_guard lock(mutex_);
        ++executed_;
        ++submitted_;
        return;
    }
    StartWorker();
    std::unique_lock lock(mutex_);
    RethrowPendingFailureLocked(lock);
    if (bounded) {
        progress_.wait(lock, [this] { return pending_failure_ || outstanding_ < capacity_; });
        RethrowPendingFailureLocked(lock);
        ++outstanding_;
    }
    queue_.push_back(Entry{std::move(command), bounded, synchronous});
    ++submitted_;
    work_.notify_one();
}

void NativeRenderCommandStream::Run(std::function<void()> command) {
    Drain();
    RunFlagged(command, true);
    std::lock_guard lock(mutex_);
    ++executed_;
    ++submitted_;
}

void NativeRenderCommandStream::Drain() {
    std::unique_lock lock(mutex_);
    if (mode_ == Mode::Worker && worker_.joinable()) {
        progress_.wait(lock, [this] { return pending_failure_ || (queue_.empty() && !busy_); });
    }
    // Without a worker there is nothing to wait for, but a failure left by a stopped worker is still
    // reported to the next caller.
    RethrowPendingFailureLocked(lock);
}

void NativeRenderCommandStream::SetMode(Mode mode) {
    Drain();
    if (mode == mode_) {
        return;
    }
    if (mode == Mode::Inline) {
        StopWorker();
    }
    mode_ = mode;
}

void NativeRenderCommandStream::StopWorker() {
    {
        std::lock_guard lock(mutex_);
        if (!worker_.joinable()) {
            return;
        }
        stop_ = true;
    }
    work_.notify_all();
    worker_.join();
}

bool NativeRenderCommandStream::InCommand() const {
    return tInCommand;
}

bool NativeRenderCommandStream::InSynchronousCommand() const {
    return tInCommand && tSynchronous;
}

std::uint64_t NativeRenderCommandStream::ExecutedCommands() const {
    std::lock_guard lock(mutex_);
    return executed_;
}

void NativeRenderCommandStream::StartWorker() {
    std::lock_guard lock(mutex_);
    if (worker_.joinable()) {
        return;
    }
    stop_ = false;
    worker_ = std::thread([this] { WorkerLoop(); });
}

void NativeRenderCommandStream::WorkerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) {
            return;  // stopped, and everything queued has run
        }
        Entry entry = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();

        std::exception_ptr failure;
        try {
            RunFlagged(entry.command, entry.synchronous);
        } catch (...) {
            failure = std::current_exception();
        }
        // The closure may own a whole frame's data: free it before taking the lock again.
        entry.command = nullptr;

        std::deque<Entry> discarded;
        lock.lock();
        busy_ = false;
        if (entry.bounded && outstanding_ > 0) {
            --outstanding_;
        }
        if (failure) {
            pending_failure_ = failure;
            discarded.swap(queue_);
            outstanding_ = 0;
        } else {
            ++executed_;
        }
        progress_.notify_all();
        if (!discarded.empty()) {
            lock.unlock();
            discarded.clear();
            lock.lock();
        }
    }
}

void NativeRenderCommandStream::RethrowPendingFailureLocked(std::unique_lock<std::mutex>& lock) {
    if (!pending_failure_) {
        return;
    }
    std::exception_ptr failure = std::exchange(pending_failure_, nullptr);
    std::deque<Entry> discarded;
    discarded.swap(queue_);
    outstanding_ = 0;
    executed_ = submitted_;
    lock.unlock();
    std::rethrow_exception(failure);
}

}  // namespace WexorNativeGame
