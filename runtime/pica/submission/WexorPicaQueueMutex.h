#pragma once

// The submission queue's one non-recursive lock. The queue calls outside code while holding it (the
// memory view's callbacks, the guest-write observation); should that code call back into the queue, the
// lock would deadlock. Builds with assertions turn that re-entry into an assertion failure that names the
// mistake; other builds carry no extra cost.

#include <cassert>
#include <mutex>

#ifndef NDEBUG
#include <atomic>
#include <thread>
#endif

namespace WexorNativeGame {

class WexorPicaQueueMutex {
public:
    void lock() {
#ifndef NDEBUG
        assert(owner_.load(std::memory_order_relaxed) != std::this_thread::get_id() &&
               "a callback of the PICA submission queue called back into the queue");
#endif
        mutex_.lock();
#ifndef NDEBUG
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
#endif
    }

    void unlock() {
#ifndef NDEBUG
        owner_.store(std::thread::id{}, std::memory_order_relaxed);
#endif
        mutex_.unlock();
    }

private:
    std::mutex mutex_;
#ifndef NDEBUG
    // Only the owning thread ever finds its own id here, so relaxed order suffices.
    std::atomic<std::thread::id> owner_{};
#endif
};

}  // namespace WexorNativeGame
