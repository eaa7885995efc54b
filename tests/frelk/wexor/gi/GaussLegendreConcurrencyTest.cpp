// The process-wide rule cache from eight threads at once: every thread gets the same rule objects, and
// (under the tsan preset) no data race.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "frelk/wexor/gi/reference/GaussLegendre.h"

namespace {

using Frelk::Renderer::DiffuseGi::GaussLegendre;
using Frelk::Renderer::DiffuseGi::GaussLegendreRule;

TEST(GaussLegendreConcurrency, ThreadsAskingAtOnceGetTheSameRules) {
    constexpr int kThreads = 8;
    constexpr int kOrders = 40;
    std::vector<const GaussLegendreRule*> seen(kThreads * kOrders);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&seen, t] {
            for (int n = 0; n < kOrders; ++n) {
                // Each thread walks the orders from another end, so first requests race.
                const int order = t % 2 == 0 ? 70 + n : 70 + kOrders - 1 - n;
                seen[t * kOrders + (order - 70)] = &GaussLegendre(static_cast<std::uint32_t>(order));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 1; t < kThreads; ++t) {
        for (int n = 0; n < kOrders; ++n) {
            EXPECT_EQ(seen[t * kOrders + n], seen[n]) << "thread " << t << " order " << 70 + n;
        }
    }
    EXPECT_EQ(seen[5]->nodes.size(), 75u);
}

}  // namespace
