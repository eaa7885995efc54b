// The toon telemetry: the total that Record returns (the draw submission logs its line at exactly 512),
// values past the table, and concurrent recording and snapshots (built under the tsan preset as well).

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "frelk/wexor/shaders/PicaToonTelemetry.h"

namespace Frelk::Wexor {
namespace {

TEST(PicaToonTelemetry, RecordReturnsTheNewTotal) {
    PicaToonTelemetry telemetry;
    for (int i = 0; i < 511; ++i)
        telemetry.Record(static_cast<PicaToonEligibility>(i % 7));
    EXPECT_EQ(telemetry.Record(PicaToonEligibility::Applied), 512u);
    EXPECT_EQ(telemetry.Record(PicaToonEligibility::Unsupported), 513u);
    // A value past the table counts nothing and answers the current total.
    EXPECT_EQ(telemetry.Record(static_cast<PicaToonEligibility>(7)), 513u);
    EXPECT_EQ(telemetry.Record(static_cast<PicaToonEligibility>(255)), 513u);
    const PicaToonTelemetrySnapshot snapshot = telemetry.Snapshot();
    EXPECT_EQ(snapshot.Total(), 513u);
    EXPECT_EQ(snapshot.counters[0], 74u);  // 73 of the 511, then one more
    EXPECT_EQ(snapshot.counters[6], 74u);
    EXPECT_EQ(snapshot.counters[4], 73u);  // Blended is counted when recorded
    EXPECT_EQ(&PicaToonTelemetry::Instance(), &PicaToonTelemetry::Instance());
}

TEST(PicaToonTelemetry, ConcurrentRecordsAndSnapshots) {
    PicaToonTelemetry telemetry;
    constexpr int kThreads = 4;
    constexpr int kRecords = 20000;
    std::atomic<bool> done{false};
    std::atomic<int> snapshots{0};
    std::thread reader([&] {
        std::uint64_t last = 0;
        while (!done.load()) {
            const std::uint64_t total = telemetry.Snapshot().Total();
            EXPECT_GE(total, last);  // the counters only grow
            last = total;
            snapshots.fetch_add(1);
        }
    });
    // The writers start once the reader has taken its first snapshot, so on a loaded machine the reader
    // cannot miss the whole run.
    while (snapshots.load() == 0) {
        std::this_thread::yield();
    }
    std::vector<std::thread> writers;
    std::vector<std::uint64_t> highest(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kRecords; ++i) {
                const std::uint64_t total = telemetry.Record(static_cast<PicaToonEligibility>((t + i) % 7));
                EXPECT_GT(total, highest[t]);
                highest[t] = total;
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    done.store(true);
    reader.join();
    const PicaToonTelemetrySnapshot snapshot = telemetry.Snapshot();
    EXPECT_EQ(snapshot.Total(), std::uint64_t{kThreads} * kRecords);
    EXPECT_EQ(telemetry.Record(PicaToonEligibility::Applied), std::uint64_t{kThreads} * kRecords + 1);
    EXPECT_GT(snapshots.load(), 0);
}

}  // namespace
}  // namespace Frelk::Wexor
