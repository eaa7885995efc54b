// The placement steps' threads: every item runs, the caller takes item 0, the first exception arrives
// after all of them; the worker count from the hardware thread count and its override; and the chunked
// parallel sort against std::sort.
#include "frelk/wexor/grass/placement/GrassParallelWork.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/GrassWorkerThreads.h"
#include "frelk/wexor/grass/placement/GrassParallelSort.h"

namespace Frelk::Wexor {
namespace {

TEST(GrassParallelWorkTest, ExceptionArrivesAfterEveryIndexRan) {
    // The counters are atomic because items may run on different threads. All eight start at 0,
    // and an exact count of 1 later rules out both skipped and repeated items.
    std::vector<std::atomic<int>> ran(8);
    std::atomic<bool> zeroOnCaller{false};
    const std::thread::id caller = std::this_thread::get_id();
    try {
        RunGrassParallelWork(8, [&](std::size_t i) {
            if (i == 0) {
                // Only item 0 writes this flag, which starts false, so it ends true only if item 0
                // ran on the thread that made the call.
                zeroOnCaller = std::this_thread::get_id() == caller;
            }
            // Counted before the throw, so that item 5 is also seen to have run.
            ran[i].fetch_add(1);
            if (i == 5) {
                throw std::runtime_error("item 5");
            }
        });
        // Reached only if the call returns normally. FAIL leaves the test at once, so the counters
        // below are not checked in that case.
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "item 5");
    }
    for (std::size_t i = 0; i < ran.size(); ++i) {
        EXPECT_EQ(ran[i].load(), 1) << i;
    }
    EXPECT_TRUE(zeroOnCaller.load());
}

TEST(GrassParallelWorkTest, OneOfSeveralExceptionsIsRethrown) {
    std::atomic<int> ran{0};
    try {
        RunGrassParallelWork(6, [&](std::size_t i) {
            ++ran;
            // Item 0 belongs to the calling thread and item 4 may run elsewhere. Either message is
            // accepted, since the order of the two throws depends on scheduling, but exactly one
            // arrives and all six items still run.
            if (i == 0 || i == 4) {
                throw std::invalid_argument(std::to_string(i));
            }
        });
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        const std::string what = error.what();
        EXPECT_TRUE(what == "0" || what == "4") << what;
    }
    EXPECT_EQ(ran.load(), 6);
}

TEST(GrassParallelWorkTest, ZeroAndOneItems) {
    // A plain int is enough: the body runs at most once per call, and the thread check below ties
    // the single item to the caller.
    int calls = 0;
    RunGrassParallelWork(0, [&](std::size_t) { ++calls; });
    EXPECT_EQ(calls, 0);
    std::thread::id where;
    RunGrassParallelWork(1, [&](std::size_t i) {
        EXPECT_EQ(i, 0u);
        where = std::this_thread::get_id();
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(where, std::this_thread::get_id());
    EXPECT_THROW(RunGrassParallelWork(1, [](std::size_t) { throw std::runtime_error("single"); }), std::runtime_error);
}

TEST(GrassWorkerThreadsTest, StepWorkerCount) {
    struct Case {
        unsigned hardware;
        std::uint64_t items;
        unsigned expected;
    };
    // The step count switches at 65536 items: 65535 still gives 1. From there it is the hardware
    // count, held between 1 and 16, so 64 threads give 16, 3 give 3 and 0 gives 1.
    const std::vector<Case> cases{
        {16, 0, 1}, {16, 65535, 1}, {16, 65536, 16}, {64, 65536, 16}, {3, 1000000, 3}, {0, 1000000, 1}, {1, 65536, 1},
    };
    for (const Case& c : cases) {
        // The override lasts until the end of this loop pass, so both checks below must stay
        // inside its scope.
        const ScopedGrassHardwareThreadCount scoped(c.hardware);
        // An override of 0 reads back as 0; it is the step count that turns it into 1.
        EXPECT_EQ(GrassHardwareThreadCount(), c.hardware);
        EXPECT_EQ(GrassStepWorkerCount(c.items), c.expected) << c.hardware << " threads, " << c.items << " items";
    }
}

TEST(GrassWorkerThreadsTest, OverridesNestAndRestore) {
    // Read before any override exists, as the value that must be back once both scopes have
    // closed.
    const unsigned machine = GrassHardwareThreadCount();
    {
        const ScopedGrassHardwareThreadCount outer(16);
        {
            const ScopedGrassHardwareThreadCount inner(2);
            EXPECT_EQ(GrassHardwareThreadCount(), 2u);
        }
        EXPECT_EQ(GrassHardwareThreadCount(), 16u);
    }
    EXPECT_EQ(GrassHardwareThreadCount(), machine);
}

struct Item {
    int key;
    std::uint32_t index;
    bool operator==(const Item&) const = default;
};

TEST(GrassParallelSortTest, MatchesStdSortForEveryWorkerCount) {
    std::mt19937 random(208);
    // The index breaks ties between equal keys, so no two items compare as equal and only one
    // sorted order exists. Without it, two correct sorts could differ and the comparison with
    // std::sort would prove nothing.
    const auto before = [](const Item& a, const Item& b) { return a.key != b.key ? a.key < b.key : a.index < b.index; };
    // The sizes cover empty and single inputs, one below and one above 4096, one above three times
    // 4096, and a large one that is no multiple of it.
    for (std::size_t n : {0u, 1u, 4095u, 4097u, 12289u, 70001u}) {
        std::uniform_int_distribution<int> keys(-50, 50);  // many equal keys: the index decides
        std::vector<Item> input(n);
        for (std::size_t i = 0; i < n; ++i) {
            input[i] = {keys(random), static_cast<std::uint32_t>(i)};
        }
        // The indices were given out in ascending order, so without the shuffle equal keys would
        // already stand in their final order.
        std::shuffle(input.begin(), input.end(), random);
        std::vector<Item> expected = input;
        std::sort(expected.begin(), expected.end(), before);
        // A worker count of 0 must still give a fully sorted result.
        for (unsigned workers : {0u, 1u, 2u, 3u, 16u}) {
            // Sorting is in place, so each worker count needs a fresh copy of the unsorted input.
            std::vector<Item> sorted = input;
            SortInParallel(sorted, before, workers);
            EXPECT_EQ(sorted, expected) << n << " items, " << workers << " workers";
        }
    }
}

}  // namespace
}  // namespace Frelk::Wexor
