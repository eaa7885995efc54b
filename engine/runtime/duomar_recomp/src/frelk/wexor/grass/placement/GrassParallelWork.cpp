// Short-lived threads for one placement step, with the first exception carried to the caller.

#include "frelk/wexor/grass/placement/GrassParallelWork.h"

#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace Frelk::Wexor {

void RunGrassParallelWork(std::size_t count, const std::function<void(std::size_t)>& work) {
    if (count == 0) {
        return;
    }
    if (count == 1) {
        work(0);
        return;
    }
    std::mutex mutex;
    std::exception_ptr stored;
    const auto runGuarded = [&](std::size_t index) {
        try {
            work(index);
        } catch (...) {
            const std::lock_guard lock(mutex);
            if (!stored) {
                stored = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    try {
        threads.reserve(count - 1);
    } catch (...) {
        // Without room for the handles every item still runs, one after another below.
    }
    for (std::size_t index = 1; index < count; ++index) {
        try {
            threads.emplace_back(runGuarded, index);
        } catch (...) {
            runGuarded(index);
        }
    }
    runGuarded(0);
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (stored) {
        std::rethrow_exception(stored);
    }
}

}  // namespace Frelk::Wexor
