// The selection jobs on the real pool, also run under ThreadSanitizer: jobs write only their own slots,
// and the split candidate build reads the placement from every worker at once.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/selection/GrassSelectionWorkers.h"
#include "tests/frelk/wexor/grass/support/GrassSelectionFixtures.h"

namespace Frelk::Wexor {
namespace {

using namespace GrassSelectionFixtures;

TEST(GrassSelectionWorkersConcurrencyTest, JobsWriteTheirOwnSlots) {
    GrassSelectionWorkers::Options options;
    options.workers = 6;
    GrassSelectionWorkers workers(options);
    std::vector<std::uint64_t> sums(64, 0);
    std::uint64_t jobs = 0;
    double total = 0.0;
    double longest = 0.0;
    for (int round = 0; round < 20; ++round) {
        workers.RunJobs(
            static_cast<std::uint32_t>(sums.size()),
            [&](std::uint32_t i) {
                for (std::uint64_t k = 0; k <= i; ++k) {
                    sums[i] += k;
                }
            },
            jobs, total, longest);
    }
    for (std::uint64_t i = 0; i < sums.size(); ++i) {
        EXPECT_EQ(sums[i], 20 * (i * (i + 1) / 2)) << i;
    }
}

// The instance fill's shape: a few jobs take chunks off a counter on the caller's stack, with work so
// short that most pool threads start after every chunk is gone. Those late tasks must skip cleanly: the
// next round reuses the same stack slots, so a task touching the counter or the job after the call has
// returned races with it (ThreadSanitizer reports it). Every chunk is still done exactly once, and the
// calling thread takes its share.
TEST(GrassSelectionWorkersConcurrencyTest, LateWorkersSkipOnceEveryChunkIsTaken) {
    GrassSelectionWorkers::Options options;
    options.workers = 12;
    GrassSelectionWorkers workers(options);
    const std::thread::id caller = std::this_thread::get_id();
    std::uint64_t jobs = 0;
    double total = 0.0;
    double longest = 0.0;
    constexpr std::size_t kChunks = 24;
    std::vector<std::uint32_t> done(kChunks, 0);
    int callerRounds = 0;
    for (int round = 0; round < 300; ++round) {
        std::atomic<std::size_t> nextChunk{0};
        std::atomic<bool> callerWorked{false};
        const auto count = static_cast<std::uint32_t>(2 + round % 11);
        workers.RunJobs(
            count,
            [&](std::uint32_t) {
                for (std::size_t c = nextChunk.fetch_add(1, std::memory_order_relaxed); c < kChunks;
                     c = nextChunk.fetch_add(1, std::memory_order_relaxed)) {
                    ++done[c];  // one writer per chunk
                    if (std::this_thread::get_id() == caller) {
                        callerWorked.store(true, std::memory_order_relaxed);
                    }
                }
            },
            jobs, total, longest);
        callerRounds += callerWorked.load() ? 1 : 0;
    }
    for (std::size_t c = 0; c < kChunks; ++c) {
        EXPECT_EQ(done[c], 300u) << c;
    }
    EXPECT_GT(callerRounds, 0) << "the calling thread works chunks too";
}

TEST(GrassSelectionWorkersConcurrencyTest, SplitCandidateBuildEqualsTheSerialWalk) {
    const GrassWorldPlacement placement = Lattice(200, 3.0f, 4.0f);
    ASSERT_GT(placement.clusters.size(), GrassSelectionWorkers::kParallelClusters);
    const GrassLodPolicy policy = Policy(2000.0f, 1.0f, 1.0f);
    const Camera camera = PerspectiveCamera({300, 500, -100}, {300, 0, 300}, 1.4);
    const GrassCandidateEnvelope envelope = MakeGrassCandidateEnvelope(camera.matrix, camera.eye, 96.0f, 0.04f, 2.0f);
    GrassSelectionWorkers::Options options;
    options.workers = 8;
    GrassSelectionWorkers workers(options);
    std::vector<GrassClusterCandidate> parallel;
    workers.BuildCandidates(placement, envelope, policy, 1.0f, true, parallel);
    std::vector<GrassClusterCandidate> serial;
    SelectGrassClusterCandidates(placement, envelope, policy, 1.0f, true, 0, serial);
    OrderGrassClusters(serial);
    EXPECT_EQ(parallel, serial);
    std::vector<GrassClusterWork> work;
    std::vector<GrassClusterWork> exact;
    workers.SelectExactClusterWork(placement, camera.matrix, camera.eye, policy, 1.0f, true, work);
    SelectGrassClusterWork(placement, camera.matrix, camera.eye, policy, 1.0f, true, exact);
    EXPECT_EQ(work, exact);
}

}  // namespace
}  // namespace Frelk::Wexor
