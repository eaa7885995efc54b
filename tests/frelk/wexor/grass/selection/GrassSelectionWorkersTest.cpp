// The selection workers on the real pool: results independent of the worker count, the job rules, the
// candidate cache's hits, misses and replacement, and the cached path against the exact selection.
#include "frelk/wexor/grass/selection/GrassSelectionWorkers.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/wexor/grass/support/GrassSelectionFixtures.h"

namespace Frelk::Wexor {
namespace {

using namespace GrassSelectionFixtures;

// The envelope is reset to its type's own defaults, so the tests don't depend on what the options
// start with.
GrassSelectionWorkers::Options WorkerOptions(std::uint32_t workers, bool cache = true, bool verify = false) {
    GrassSelectionWorkers::Options options;
    options.workers = workers;
    options.candidateCache = cache;
    options.verify = verify;
    options.envelope = {};
    return options;
}

// More than 8,192 clusters, most of them in view, so every split path runs.
const GrassWorldPlacement& LargePlacement() {
    // Built once, on first use, and shared read-only by the tests. The 330 x 330 lattice has
    // 108,900 anchors, and cells of 6 at spacing 3 take about four each, so roughly 27,000
    // clusters result.
    static const GrassWorldPlacement placement = Lattice(330, 3.0f, 6.0f);
    return placement;
}

// Runs build, exact selection and refinement with one and with twelve workers, then ties the two
// routes together: refining the candidates must end in the same list as selecting directly.
TEST(GrassSelectionWorkersTest, OneAndTwelveWorkersGiveTheSameLists) {
    const GrassWorldPlacement& placement = LargePlacement();
    ASSERT_GT(placement.clusters.size(), 8192u);
    const GrassLodPolicy policy = Policy(3000.0f, 1.0f, 1.0f);
    const Camera camera = PerspectiveCamera({495, 700, -150}, {495, 0, 495}, 1.4);
    GrassSelectionWorkers one(WorkerOptions(1));
    GrassSelectionWorkers twelve(WorkerOptions(12));
    EXPECT_EQ(one.WorkerCount(), 1u);
    EXPECT_EQ(twelve.WorkerCount(), 12u);

    // The envelope is made from the same camera that the refinement below uses, so the candidates
    // have to be valid for it.
    const GrassCandidateEnvelope envelope = MakeGrassCandidateEnvelope(camera.matrix, camera.eye, 96.0f, 0.04f, 2.0f);
    std::vector<GrassClusterCandidate> candidatesOne;
    std::vector<GrassClusterCandidate> candidatesTwelve;
    const GrassClusterSelectionStats buildOne =
        one.BuildCandidates(placement, envelope, policy, 1.2f, true, candidatesOne);
    const GrassClusterSelectionStats buildTwelve =
        twelve.BuildCandidates(placement, envelope, policy, 1.2f, true, candidatesTwelve);
    // The refinement takes the candidate list as its input, so that list has to be large as well,
    // not only the placement.
    ASSERT_GT(candidatesOne.size(), 8192u);
    // Vector equality covers the order too, so merging the right chunks in the wrong sequence
    // would fail.
    EXPECT_EQ(candidatesOne, candidatesTwelve);
    EXPECT_EQ(buildOne.candidateInstances, buildTwelve.candidateInstances);
    EXPECT_EQ(buildOne.selectedClusters, buildTwelve.selectedClusters);

    std::vector<GrassClusterWork> exactOne;
    std::vector<GrassClusterWork> exactTwelve;
    const GrassClusterSelectionStats selectOne =
        one.SelectExactClusterWork(placement, camera.matrix, camera.eye, policy, 1.2f, true, exactOne);
    const GrassClusterSelectionStats selectTwelve =
        twelve.SelectExactClusterWork(placement, camera.matrix, camera.eye, policy, 1.2f, true, exactTwelve);
    EXPECT_EQ(exactOne, exactTwelve);
    EXPECT_EQ(selectOne.candidateInstances, selectTwelve.candidateInstances);
    // Equal lists could still share a wrong order, so the ascending cluster order is checked on
    // its own.
    EXPECT_TRUE(
        std::is_sorted(exactTwelve.begin(), exactTwelve.end(),
                       [](const GrassClusterWork& a, const GrassClusterWork& b) { return a.cluster < b.cluster; }));

    std::vector<GrassClusterWork> refinedOne;
    std::vector<GrassClusterWork> refinedTwelve;
    std::uint64_t instancesOne = 0;
    std::uint64_t instancesTwelve = 0;
    // A false result means that the candidates don't fit the camera, and comparing the lists would
    // then be pointless, so the test stops here.
    ASSERT_TRUE(one.RefineCandidates(placement, candidatesOne, camera.matrix, camera.eye, policy, 1.2f, true,
                                     refinedOne, instancesOne));
    ASSERT_TRUE(twelve.RefineCandidates(placement, candidatesTwelve, camera.matrix, camera.eye, policy, 1.2f, true,
                                        refinedTwelve, instancesTwelve));
    EXPECT_EQ(refinedOne, refinedTwelve);
    // The envelope may admit clusters that this exact camera rejects; the refinement must have
    // removed them all for the lists to match.
    EXPECT_EQ(refinedTwelve, exactOne);
    EXPECT_EQ(instancesOne, instancesTwelve);
    EXPECT_EQ(instancesTwelve, selectOne.candidateInstances);
}

// A stale candidate in a late chunk fails the merged refinement as it fails the serial one.
TEST(GrassSelectionWorkersTest, SplitRefinementReportsAStaleCandidate) {
    const GrassWorldPlacement& placement = LargePlacement();
    const GrassLodPolicy policy = Policy(3000.0f, 1.0f, 1.0f);
    const Camera camera = PerspectiveCamera({495, 700, -150}, {495, 0, 495}, 1.4);
    GrassSelectionWorkers twelve(WorkerOptions(12));
    const GrassCandidateEnvelope envelope = MakeGrassCandidateEnvelope(camera.matrix, camera.eye, 96.0f, 0.04f, 2.0f);
    std::vector<GrassClusterCandidate> candidates;
    twelve.BuildCandidates(placement, envelope, policy, 1.2f, true, candidates);
    ASSERT_GT(candidates.size(), 8192u);
    GrassClusterCandidate& late = candidates[candidates.size() - 10];
    const GrassWorldCluster& cluster = placement.clusters[late.cluster];
    // The end is one past the last anchor, so it must lie beyond firstInstance + 1 or the cut
    // below would shorten nothing.
    ASSERT_GT(late.end, cluster.firstInstance + 1) << "needs a cluster with two passing anchors";
    // The candidate now covers a single anchor. With a first instance of 40 and an end of 44, for
    // example, the end becomes 41 and anchors 41 to 43 are no longer covered.
    late.end = cluster.firstInstance + 1;
    std::vector<GrassClusterWork> work;
    std::uint64_t instances = 0;
    EXPECT_FALSE(
        twelve.RefineCandidates(placement, candidates, camera.matrix, camera.eye, policy, 1.2f, true, work, instances));
    // The serial function gets the same altered list, which shows that the failure comes from the
    // data and not from the splitting.
    EXPECT_FALSE(RefineGrassClusterCandidates(placement, candidates, camera.matrix, camera.eye, policy, 1.2f, true,
                                              work, instances));
}

// Jobs 1 and 3 fail while the others are held back until job 1 has failed, so the call has both an
// early failure and unfinished work to deal with.
TEST(GrassSelectionWorkersTest, RunJobsWaitsForEveryJobBeforeRethrowing) {
    GrassSelectionWorkers workers(WorkerOptions(4));
    constexpr std::uint32_t kJobs = 12;
    std::atomic<bool> thrown{false};
    std::vector<std::atomic<bool>> finished(kJobs);
    std::uint64_t jobs = 0;
    double total = 0.0;
    double longest = 0.0;
    try {
        workers.RunJobs(
            kJobs,
            [&](std::uint32_t i) {
                if (i == 1) {
                    // The flag must be set before the throw, since the waiting jobs would
                    // otherwise spin for ever.
                    thrown = true;
                    throw std::runtime_error("one");
                }
                // This job waits for nothing, so it may fail before job 1 does. Job 1's error must
                // still win; a logic_error would not match the handler below.
                if (i == 3) {
                    throw std::logic_error("three");
                }
                // Job 0 waits here for job 1, so the jobs have to overlap: running them one after
                // another would hang at the first.
                while (!thrown) {
                    std::this_thread::yield();
                }
                // Still running when the first failure is known: the call must wait for this.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                // Set as the last step, so true means that the job ran to its end and not merely
                // that it started.
                finished[i] = true;
            },
            jobs, total, longest);
        FAIL() << "the failure is rethrown";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "one") << "the first failing job in submission order";
    }
    for (std::uint32_t i = 0; i < kJobs; ++i) {
        // The two failing jobs throw before reaching the flag, so theirs stay false.
        if (i != 1 && i != 3) {
            EXPECT_TRUE(finished[i]) << i;
        }
    }

    // A single job runs on the calling thread; every job of a larger call runs exactly once.
    const std::thread::id caller = std::this_thread::get_id();
    // A default id belongs to no thread, so the comparison also fails if the job never runs.
    std::thread::id ranOn;
    workers.RunJobs(
        1, [&](std::uint32_t) { ranOn = std::this_thread::get_id(); }, jobs, total, longest);
    EXPECT_EQ(ranOn, caller);
    // Counters rather than flags, because a flag would hide a job that ran twice. The same workers
    // are used after the failed call, so they must have stayed usable.
    std::vector<std::atomic<int>> runs(100);
    workers.RunJobs(
        100, [&](std::uint32_t i) { ++runs[i]; }, jobs, total, longest);
    for (std::uint32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(runs[i].load(), 1) << i;
    }
}

// Fills the cache to its 16 entries, checks which one is replaced, then varies one input at a time
// to see what counts as a hit. The steps build on each other's use order and can't be rearranged
// freely.
TEST(GrassSelectionWorkersTest, CandidateCacheHitsMissesAndReplacement) {
    const GrassWorldPlacement placement = Lattice(40, 5.0f, 20.0f);
    const Camera camera = PerspectiveCamera({100, 60, -80}, {100, 0, 100});
    GrassSelectionWorkers workers(WorkerOptions(2));
    const auto acquire = [&](const GrassLodPolicy& policy, float radiusScale = 1.0f, bool frustum = true,
                             const Camera& at = Camera{}) {
        // A default Camera has a zero matrix, so zeros at both elements select the shared camera.
        // The moved and turned cameras look partly along z, which makes element 11 nonzero.
        const Camera& used = at.matrix[15] == 0.0f && at.matrix[11] == 0.0f ? camera : at;
        std::uint32_t visited = 0;
        const GrassSelectionWorkers::CandidateCacheEntry& entry =
            workers.AcquireCandidates(placement, used.matrix, used.eye, policy, radiusScale, frustum, visited);
        // An empty list would make hits and misses meaningless, so the camera must see part of the
        // lattice.
        EXPECT_FALSE(entry.candidates.empty());
        // The address identifies the cache slot, which means that the comparison below relies on
        // entries staying in place while the cache grows.
        return std::pair{&entry, visited > 0};  // built when the walk visited nodes
    };
    std::vector<const GrassSelectionWorkers::CandidateCacheEntry*> entries;
    // Draw distances 300 to 315 give sixteen different policies, so each call has to build.
    for (int i = 0; i < 16; ++i) {
        const auto [entry, built] = acquire(Policy(300.0f + static_cast<float>(i)));
        EXPECT_TRUE(built) << i;
        entries.push_back(entry);
    }
    EXPECT_EQ(workers.CandidateCache().size(), 16u);
    // This hit makes 300 recent again and leaves 301 as the oldest entry, which is why the next
    // miss takes slot 1 and not slot 0.
    EXPECT_FALSE(acquire(Policy(300.0f)).second) << "combination 0 hits and becomes the newest";
    const auto [seventeenth, built] = acquire(Policy(400.0f));
    EXPECT_TRUE(built);
    EXPECT_EQ(seventeenth, entries[1]) << "the least recently used entry is replaced";
    EXPECT_EQ(workers.CandidateCache().size(), 16u);
    EXPECT_FALSE(acquire(Policy(300.0f)).second);
    // Building 301 again replaces another entry, now 302, as 300 and 400 were used more recently.
    EXPECT_TRUE(acquire(Policy(301.0f)).second) << "the replaced combination is gone";

    const GrassLodPolicy policy = Policy(300.0f);
    EXPECT_TRUE(acquire(policy, 1.5f).second) << "another blade radius scale";
    EXPECT_TRUE(acquire(policy, 1.0f, false).second) << "another frustum culling";
    // The length is the root of 3600 + 400 + 4900, about 94.3, just under the 96 that the other
    // tests pass for their envelopes. Eye and target shift together, so the view direction stays
    // the same.
    const Eigen::Vector3d shift(60, 20, -70);  // 94 units
    const Camera moved = PerspectiveCamera(Eigen::Vector3d(100, 60, -80) + shift, Eigen::Vector3d(100, 0, 100) + shift);
    // Matrix and eye both differ from the stored camera's, so a hit shows that the match goes by
    // the envelope and not by equal cameras.
    EXPECT_FALSE(acquire(policy, 1.0f, true, moved).second) << "moved without turning";
    // The eye stays and the target moves 80 along x, which turns the view by about 23 degrees.
    const Camera turned = PerspectiveCamera({100, 60, -80}, {180, 0, 100});
    EXPECT_TRUE(acquire(policy, 1.0f, true, turned).second) << "turned";

    // A rejected entry never matches again.
    std::uint32_t visited = 0;
    auto& entry = workers.AcquireCandidates(placement, camera.matrix, camera.eye, policy, 1.0f, true, visited);
    // The reference is used at once, since a later acquire could give its slot to another
    // combination.
    workers.RejectCandidates(entry);
    // Policy and camera are unchanged, so only the rejection can explain this build.
    EXPECT_TRUE(acquire(policy).second);
}

// The cached path over a camera moving one unit per frame, with rebuilds whenever it leaves an envelope
// and when the placement changes, equals the exact selection; verification agrees and writes nothing.
TEST(GrassSelectionWorkersTest, CachedSelectionEqualsTheExactSelection) {
    const GrassWorldPlacement first = Lattice(80, 4.0f, 16.0f, {0, 0, 0}, 3);
    // The anchors are the same as in the first placement and only the version differs, so the
    // cache has to notice the version itself.
    const GrassWorldPlacement second = Lattice(80, 4.0f, 16.0f, {0, 0, 0}, 4);
    const GrassLodPolicy policy = Policy(260.0f, 2.0f);
    GrassSelectionWorkers cached(WorkerOptions(3, true, true));
    GrassSelectionWorkers exact(WorkerOptions(3, false));
    // Capturing must start before the first selection, so that a mismatch line from any frame is
    // caught.
    testing::internal::CaptureStderr();
    std::uint32_t rebuilds = 0;
    for (int frame = 0; frame < 240; ++frame) {
        const GrassWorldPlacement& placement = frame < 200 ? first : second;
        // Each frame moves the eye by about 1.12 units, some 267 in all, which is more than two
        // envelope distances of 96.
        const Eigen::Vector3d eye(20.0 + frame, 40.0, -60.0 + 0.5 * frame);
        // The target keeps a fixed offset from the eye, so the view never turns and only the
        // movement can leave an envelope.
        const Camera camera = PerspectiveCamera(eye, eye + Eigen::Vector3d(30, -35, 100));
        const GrassClusterSelectionStats stats =
            cached.SelectClusterWork(placement, camera.matrix, camera.eye, policy, 1.3f, true);
        const GrassClusterSelectionStats reference =
            exact.SelectClusterWork(placement, camera.matrix, camera.eye, policy, 1.3f, true);
        ASSERT_EQ(cached.FrameWork(), exact.FrameWork()) << frame;
        EXPECT_EQ(stats.candidateInstances, reference.candidateInstances) << frame;
        EXPECT_EQ(stats.selectedClusters, cached.FrameWork().size());
        // The comparison adds 0 or 1: a reused candidate list visits no nodes, a rebuild does.
        rebuilds += stats.visitedNodes > 0;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // One verification per frame, so frames that rebuild are verified as well as those that reuse.
    EXPECT_EQ(cached.Verifications(), 240u);
    EXPECT_EQ(cached.VerificationMismatches(), 0u);
    EXPECT_EQ(exact.Verifications(), 0u);
    EXPECT_GE(rebuilds, 3u) << "the camera leaves envelopes and the placement changes";
    EXPECT_LT(rebuilds, 30u) << "most frames reuse the candidates";
}

// The line gives both list lengths, the first position where the lists differ and the cluster each
// holds there. A list that has already ended reports cluster 0, so that 0 doesn't have to mean a
// real cluster.
TEST(GrassSelectionWorkersTest, VerifyMismatchLine) {
    const std::vector<GrassClusterWork> base{{1, 10, false}, {4, 20, true}, {9, 30, false}};
    struct Case {
        std::string name;
        std::vector<GrassClusterWork> cached;
        bool sameInstances;
        std::string expected;
    };
    // In the shorter case, position 1 holds cluster 4 in the exact list and nothing in the cached
    // one, hence 4 and 0. When only the anchor counts differ, no position does, so first is the
    // length 3 and both clusters are 0. The partial flag case shows the same cluster on both
    // sides, as the flag itself isn't printed.
    const std::vector<Case> cases{
        {"equal", base, true, ""},
        {"second differs",
         {{1, 10, false}, {5, 20, true}, {9, 30, false}},
         false,
         "[grass-candidates] verify mismatch=3 source=abc exact=3 cached=3 first=1 exact_cluster=4 cached_cluster=5\n"},
        {"partial flag differs",
         {{1, 10, true}, {4, 20, true}, {9, 30, false}},
         true,
         "[grass-candidates] verify mismatch=3 source=abc exact=3 cached=3 first=0 exact_cluster=1 cached_cluster=1\n"},
        {"cached shorter",
         {{1, 10, false}},
         false,
         "[grass-candidates] verify mismatch=3 source=abc exact=3 cached=1 first=1 exact_cluster=4 cached_cluster=0\n"},
        {"only the anchor counts differ", base, false,
         "[grass-candidates] verify mismatch=3 source=abc exact=3 cached=3 first=3 exact_cluster=0 cached_cluster=0\n"},
    };
    for (const Case& c : cases) {
        // The exact list comes before the cached one; swapping them would swap the reported
        // lengths and clusters.
        EXPECT_EQ(GrassVerifyMismatchLine(3, 0xABC, base, c.cached, c.sameInstances), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace Frelk::Wexor
