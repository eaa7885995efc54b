// The selection jobs on the real pool, also run under ThreadSanitizer: jobs write only their own slots,
// and the split candidate build reads the placement from every worker at once.
#include <atomic>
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
