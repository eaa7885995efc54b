// Two publishers and a reader on the process-wide world debug line runtime at once: every set a reader
// takes is one of the published sets, whole, and stays readable after later publications.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/effects/WorldDebugLineRuntime.h"

namespace Frelk::Wexor {
namespace {

TEST(WorldDebugLineRuntimeConcurrencyTest, ReadersSeeWholePublishedSetsWhilePublishersReplaceThem) {
    WorldDebugLineRuntime& runtime = WorldDebugLineRuntime::Instance();
    runtime.Clear();
    constexpr int kRounds = 2000;
    std::atomic<int> publishersDone{0};
    auto publisher = [&](float width, std::size_t count) {
        for (int i = 0; i < kRounds; ++i) {
            WorldDebugLineSet set;
            set.width = width;
            set.lines.assign(count, WorldDebugLine{{width, 0.0f, 0.0f}, {0.0f, width, 0.0f}, {}});
            if (i % 7 == 6) {
                runtime.Clear();
            } else {
                runtime.Publish(std::move(set));
            }
        }
        publishersDone.fetch_add(1);
    };
    std::thread a(publisher, 1.0f, 3);
    std::thread b(publisher, 5.0f, 11);
    bool consistent = true;
    while (publishersDone.load() < 2) {
        const auto latest = runtime.Latest();
        if (!latest) {
            continue;
        }
        const std::size_t expected = latest->width == 1.0f ? 3u : 11u;
        consistent = consistent && latest->lines.size() == expected;
        for (const WorldDebugLine& line : latest->lines) {
            consistent = consistent && line.from[0] == latest->width && line.to[1] == latest->width;
        }
    }
    a.join();
    b.join();
    EXPECT_TRUE(consistent);
    runtime.Clear();
}

}  // namespace
}  // namespace Frelk::Wexor
