#pragma once

// Carries render work from the main thread, which owns the guest, to the renderer. A command is a
// closure. In the Inline mode it runs on the submitting thread before Submit returns; in the Worker mode
// it is queued and run by the stream's own worker thread, one at a time in submission order.
//
// Bounded commands count against the capacity while queued or running, so a submitter blocks until
// there is room: this is how the main thread stays at most one host frame ahead of the renderer.
//
// The first exception of a queued command is captured and rethrown once, as the same object, to the
// next thread that calls Submit (in the Worker mode), Drain, Run or SetMode; every command queued behind
// it is discarded unrun and the executed count is made equal to the submitted count. A failure nobody
// reported is dropped when the stream is destroyed. The destructor stops the worker after it has run
// every queued command.
//
// Drain, Run and SetMode wait for the worker to go idle and must not be called from inside a command
// running on the worker. SetMode, StopWorker and destruction belong to the thread that owns the stream;
// other threads may submit. Code that may run inside a command asks InCommand and, to refuse touching guest
// state from an asynchronous command, InSynchronousCommand.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace WexorNativeGame {

class NativeRenderCommandStream {
public:
    enum class Mode : std::uint8_t {
        Inline = 0,
        Worker = 1,
    };

    struct Entry {
        std::function<void()> command;
        bool bounded = false;      // counts against the capacity while queued or running
        bool synchronous = false;  // the worker's synchronous flag while the command runs
    };

    // A capacity of 0 is taken as 1. Starts no thread.
    NativeRenderCommandStream(Mode mode, unsigned long capacity);
    ~NativeRenderCommandStream();

    NativeRenderCommandStream(const NativeRenderCommandStream&) = delete;
    NativeRenderCommandStream& operator=(const NativeRenderCommandStream&) = delete;

    // Runs or queues the command as an asynchronous one. May throw an earlier queued command's failure.
    void Submit(std::function<void()> command, bool bounded);
    // The one path behind Submit.
    void Enqueue(std::function<void()> command, bool bounded, bool synchronous);
    // Runs the command synchronously on the calling thread after every queued command has finished. An
    // exception of the command propagates unchanged and moves no counter; an empty command throws
    // std::bad_function_call.
    void Run(std::function<void()> command);
    // Waits until every queued command has run, then reports a pending failure.
    void Drain();
    // Drains, then switches; switching to Inline stops and joins the worker. The worker of the Worker
    // mode starts with the first queued command.
    void SetMode(Mode mode);
    // Lets the worker run what is queued, then joins it.
    void StopWorker();

    bool InCommand() const;
    bool InSynchronousCommand() const;
    Mode CurrentMode() const { return mode_.load(); }
    std::uint64_t ExecutedCommands() const;

private:
    void StartWorker();
    void WorkerLoop();
    // Reports a pending failure: drops the queue, releases the lock and rethrows. Returns with the lock
    // held when there is none.
    void RethrowPendingFailureLocked(std::unique_lock<std::mutex>& lock);

    std::atomic<Mode> mode_;  // read without the lock by Submit
    std::uint64_t capacity_;
    std::thread worker_;
    mutable std::mutex mutex_;
    std::condition_variable work_;      // the worker waits for entries or a stop request
    std::condition_variable progress_;  // submitters wait for room, Drain for completion
    std::deque<Entry> queue_;
    std::uint64_t outstanding_ = 0;  // bounded entries queued or running
    bool busy_ = false;
    bool stop_ = false;
    std::exception_ptr pending_failure_;
    std::uint64_t executed_ = 0;
    std::uint64_t submitted_ = 0;
};

}  // namespace WexorNativeGame
