// The builder under concurrent use as the renderer uses it: the frame thread requesting and waiting,
// another thread clearing and reading statistics, two busy workers. Also run under ThreadSanitizer.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/cache/GrassAsyncPlacementBuilder.h"
#include "tests/frelk/wexor/grass/cache/support/GrassPlacementBuildFixtures.h"

namespace Frelk::Wexor {
namespace {

using Result = GrassAsyncPlacementResult;

TEST(GrassAsyncPlacementBuilderConcurrencyTest, RequestsWaitsClearsAndStatisticsInterleave) {
    GrassAsyncPlacementBuilder builder(8, 2, 1ull << 30);
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    std::thread frame([&] {
        for (std::uint64_t frameNumber = 1; frameNumber <= 60; ++frameNumber) {
            for (std::uint64_t world = 1; world <= 4; ++world) {
                Result result = builder.ResolveOrQueue(GrassPlacementBuildFixtures::GridRequest(world, frameNumber));
                result.WaitUntilReady();
                // A Clear can drop or empty any build; whatever comes back is final and never pending.
                EXPECT_NE(result.status, Result::kPending);
                EXPECT_EQ(result.status == Result::kReady, result.placement != nullptr);
                answered += 1;
            }
        }
        done = true;
    });
    std::thread other([&] {
        while (!done) {
            const GrassAsyncPlacementStats stats = builder.Stats();
            EXPECT_LE(stats.pending, stats.entries);
            builder.Clear();
            std::this_thread::yield();
        }
    });
    frame.join();
    other.join();
    builder.WaitForIdle();
    EXPECT_EQ(answered.load(), 240);
    EXPECT_EQ(builder.Stats().pending, 0u);
}

}  // namespace
}  // namespace Frelk::Wexor
