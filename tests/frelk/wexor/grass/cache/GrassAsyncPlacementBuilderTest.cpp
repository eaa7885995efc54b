// The builder on real worker threads and real placement files: what it refuses, how requests of one key
// meet, the shadow entry, the settle delay before a store, Clear during a build, eviction and the disk
// tier's reference check.
#include "frelk/wexor/grass/cache/GrassAsyncPlacementBuilder.h"

#include <atomic>
#include <functional>

#include <gtest/gtest.h>

#include "tests/frelk/wexor/grass/cache/support/GrassPlacementBuildFixtures.h"
#include "tests/frelk/wexor/grass/cache/support/GrassPlacementFileFixtures.h"

namespace Frelk::Wexor {
namespace {

using namespace GrassPlacementBuildFixtures;
using Result = GrassAsyncPlacementResult;

// Requests placements through ResolveOrQueue, waits on the returned Result, and reads the counters
// to tell which route answered: a ready entry, a pending build, the disk tier or a new build.
// SetSeams is called before the first request, to hold a build at a chosen moment or to steer the
// clock. Tests of the disk tier likewise call SetCacheDirectory first, and a second builder on the
// same folder stands for the next run. The last test needs no builder and checks which request
// fields the persistent key depends on.
bool NothingCounted(const GrassAsyncPlacementStats& s) {
    return s.ready_hits == 0 && s.misses == 0 && s.pending_hits == 0 && s.builds == 0 && s.failures == 0 &&
           s.disk_hits == 0 && s.disk_misses == 0 && s.disk_rejects == 0 && s.disk_stores == 0 && s.entries == 0 &&
           s.pending == 0;
}

// Counts every entry whatever its name, so a temporary left behind by a store would make the
// result differ from the disk_stores count it is compared with.
std::size_t FilesIn(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

TEST(GrassAsyncPlacementBuilderTest, IncompleteRequestsAreRefusedUncounted) {
    struct Case {
        const char* missing;
        std::function<void(GrassAsyncPlacementRequest&)> spoil;
    };
    // Each row spoils one part of an otherwise complete request. Two indices, for instance, are
    // not empty but hold no whole triangle. The mask row drops only the mask data; the
    // missing-mask test below shows that a request naming a mask texture instead is accepted and
    // fails later, in its build.
    const Case cases[] = {
        {"budget", [](GrassAsyncPlacementRequest& r) { r.budget = 0; }},
        {"vertices", [](GrassAsyncPlacementRequest& r) { r.vertices.reset(); }},
        {"vertex data",
         [](GrassAsyncPlacementRequest& r) { r.vertices = std::make_shared<const std::vector<GrassSourceVertex>>(); }},
        {"a whole triangle",
         [](GrassAsyncPlacementRequest& r) {
             r.indices = std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{0, 1});
         }},
        {"world", [](GrassAsyncPlacementRequest& r) { r.world = 0; }},
        {"geometry", [](GrassAsyncPlacementRequest& r) { r.geometry = 0; }},
        {"mask source", [](GrassAsyncPlacementRequest& r) { r.mask.reset(); }},
    };
    // One builder serves all rows, so its counters add up: a refusal that was counted would fail
    // its own row and the rows after it.
    GrassAsyncPlacementBuilder builder(32, 1, 1ull << 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        GrassAsyncPlacementRequest request = GridRequest(7);
        c.spoil(request);
        const Result result = builder.ResolveOrQueue(request);
        EXPECT_EQ(result.status, Result::kNone);
        EXPECT_FALSE(result.queued);
        EXPECT_TRUE(NothingCounted(builder.Stats()));
    }
}

TEST(GrassAsyncPlacementBuilderTest, OneKeyTwiceInAFrameQueuesOnceAndThenHitsThePendingBuild) {
    // The latch holds the build back until Open, so the second request is certain to find it
    // pending; a quick build could otherwise finish first and turn the pending hit into a ready
    // hit. It is declared before the builder and therefore destroyed after it, when no worker can
    // use the seams any more.
    BuildLatch latch;
    GrassAsyncPlacementBuilder builder(32, 1, 1ull << 30);
    builder.SetSeams(latch.Seams());
    Result first = builder.ResolveOrQueue(GridRequest(7, 40));
    Result second = builder.ResolveOrQueue(GridRequest(7, 40));
    EXPECT_EQ(first.status, Result::kPending);
    EXPECT_TRUE(first.queued);
    EXPECT_EQ(second.status, Result::kPending);
    EXPECT_FALSE(second.queued);
    EXPECT_EQ(builder.Stats().misses, 1u);
    EXPECT_EQ(builder.Stats().pending_hits, 1u);
    EXPECT_EQ(builder.Stats().pending, 1u);
    latch.Open();
    // Waiting updates the Result it is called on, so each of the two has to be waited on before
    // its status and placement can be read.
    first.WaitUntilReady();
    second.WaitUntilReady();
    ASSERT_EQ(first.status, Result::kReady);
    ASSERT_EQ(second.status, Result::kReady);
    // This compares pointers: both requests share the one built placement instead of holding equal
    // copies.
    EXPECT_EQ(first.placement, second.placement);
    EXPECT_FALSE(first.placement->instances.empty());
    EXPECT_EQ(first.placement->world, 7u);
    EXPECT_EQ(first.placement->frame, 40u);
    EXPECT_FALSE(first.future.valid());
    // A later frame does not make a new key, so this is answered from the ready entry and the
    // build count stays at one.
    const Result third = builder.ResolveOrQueue(GridRequest(7, 41));
    EXPECT_EQ(third.status, Result::kReady);
    EXPECT_EQ(builder.Stats().ready_hits, 1u);
    EXPECT_EQ(builder.Stats().builds, 1u);
}

TEST(GrassAsyncPlacementBuilderTest, TheShadowEntryServesARequestWithoutShadowButNotTheReverse) {
    {
        // The first direction has its own scope and builder, so the second starts with no entries
        // and its miss count stands alone.
        GrassAsyncPlacementBuilder builder(32, 1, 1ull << 30);
        GrassAsyncPlacementRequest shadowed = GridRequest(7);
        shadowed.shadow = 1;
        Result built = builder.ResolveOrQueue(shadowed);
        built.WaitUntilReady();
        ASSERT_EQ(built.status, Result::kReady);
        EXPECT_FALSE(built.placement->shadowGridReferences.empty());
        const Result plain = builder.ResolveOrQueue(GridRequest(7));
        EXPECT_EQ(plain.status, Result::kReady);
        // The plain request gets the very object built for the shadowed one, shadow references
        // included.
        EXPECT_EQ(plain.placement, built.placement);
        EXPECT_EQ(builder.Stats().misses, 1u);
    }
    // In reverse order the ready entry was built without shadow data, so the shadowed request
    // cannot use it and queues a second build, giving two misses.
    GrassAsyncPlacementBuilder builder(32, 1, 1ull << 30);
    Result plain = builder.ResolveOrQueue(GridRequest(7));
    plain.WaitUntilReady();
    GrassAsyncPlacementRequest shadowed = GridRequest(7);
    shadowed.shadow = 1;
    Result built = builder.ResolveOrQueue(shadowed);
    EXPECT_TRUE(built.queued);
    built.WaitUntilReady();
    EXPECT_EQ(builder.Stats().misses, 2u);
}

TEST(GrassAsyncPlacementBuilderTest, AFreshPlacementIsStoredOnceWhenAskedForAgainAfterTheSettleDelay) {
    GrassPlacementFileFixtures::ScratchFolder folder;
    // The clock seam reads this variable by reference, so it must outlive the builder. It is
    // atomic because worker threads may read the clock while the test moves it.
    std::atomic<std::int64_t> now{1000};
    GrassAsyncPlacementBuilder builder(32, 1, 1ull << 30);
    builder.SetSeams({[&] { return now.load(); }, {}});
    builder.SetCacheDirectory(folder.Path());
    Result built = builder.ResolveOrQueue(GridRequest(7));
    built.WaitUntilReady();
    ASSERT_EQ(built.status, Result::kReady);
    EXPECT_EQ(builder.Stats().disk_misses, 1u);
    struct Step {
        std::int64_t after;
        std::uint64_t stores;
    };
    // The placement became ready at clock 1000. At 1900001000 it is too young to store; at
    // 2000001000 exactly 2000000000 have passed, which is enough. The request at the first step
    // does not restart the delay, or the second would see only 100000000 elapsed. The last two
    // steps show that one store is all a placement gets.
    for (const Step step : {Step{1900000000, 0}, Step{2000000000, 1}, Step{2100000000, 1}, Step{9000000000, 1}}) {
        SCOPED_TRACE(step.after);
        now = 1000 + step.after;
        EXPECT_EQ(builder.ResolveOrQueue(GridRequest(7)).status, Result::kReady);
        // A ready answer does not tell whether the store it set off has finished, so the counter
        // and the folder are read only once the workers are idle.
        builder.WaitForIdle();
        EXPECT_EQ(builder.Stats().disk_stores, step.stores);
        EXPECT_EQ(FilesIn(folder.Path()), step.stores);
    }
    // The stored file serves a builder of the next run: a disk hit, no build.
    GrassAsyncPlacementBuilder next(32, 1, 1ull << 30);
    next.SetCacheDirectory(folder.Path());
    Result loaded = next.ResolveOrQueue(GridRequest(7, 90));
    loaded.WaitUntilReady();
    ASSERT_EQ(loaded.status, Result::kReady);
    EXPECT_EQ(next.Stats().disk_hits, 1u);
    EXPECT_EQ(next.Stats().builds, 0u);
    // Files load with world, version and frame at zero, so the builder has to fill in all three.
    // The frame is 90, from the request that loaded it, not that of the request that built it.
    EXPECT_EQ(loaded.placement->world, 7u);
    EXPECT_EQ(loaded.placement->frame, 90u);
    EXPECT_EQ(loaded.placement->version, built.placement->version);
    EXPECT_TRUE(GrassPlacementFileFixtures::SameContent(*loaded.placement, *built.placement));
}

TEST(GrassAsyncPlacementBuilderTest, ClearDuringABuildFailsItsWaitersAndForgetsEverything) {
    BuildLatch latch;
    GrassAsyncPlacementBuilder builder(32, 1, 1ull << 30);
    builder.SetSeams(latch.Seams());
    Result running = builder.ResolveOrQueue(GridRequest(7));
    Result queued = builder.ResolveOrQueue(GridRequest(8));
    // The only worker must be inside the build of world 7 before Clear runs. Otherwise both
    // requests might still be queued, and the case of a build already running would go untested.
    latch.WaitEntered(1);
    builder.Clear();
    // Clear returns while the latch is still closed, so it does not wait for the running build.
    EXPECT_EQ(builder.Stats().entries, 0u);
    latch.Open();
    running.WaitUntilReady();
    queued.WaitUntilReady();
    EXPECT_EQ(running.status, Result::kFailed);
    EXPECT_EQ(queued.status, Result::kFailed);  // its promise broke
    // The abandoned build has to end completely before the counters are read. It must add neither
    // a count nor an entry to the cleared builder.
    builder.WaitForIdle();
    EXPECT_TRUE(NothingCounted(builder.Stats()));
    Result again = builder.ResolveOrQueue(GridRequest(7));
    EXPECT_TRUE(again.queued);
    again.WaitUntilReady();
    EXPECT_EQ(again.status, Result::kReady);
}

TEST(GrassAsyncPlacementBuilderTest, TheThirtyThirdReadyEntryEvictsTheOldestOtherThanItself) {
    GrassAsyncPlacementBuilder builder(32, 2, 1ull << 30);
    // Waiting in each round completes the builds one by one, with world 1 at frame 101 and world
    // 32 at frame 132. That fills the bound of 32 without evicting anything.
    for (std::uint64_t world = 1; world <= 32; ++world) {
        Result result = builder.ResolveOrQueue(GridRequest(world, 100 + world));
        result.WaitUntilReady();
        ASSERT_EQ(result.status, Result::kReady);
    }
    // Asked for at the oldest frame of all, it still stays: it is the one just completed.
    Result newest = builder.ResolveOrQueue(GridRequest(33, 1));
    newest.WaitUntilReady();
    builder.WaitForIdle();
    EXPECT_EQ(builder.Stats().entries, 32u);
    EXPECT_GT(builder.Stats().resident_bytes, 0u);
    // The survivors are asked for first. The request for world 1 queues a new build, whose
    // completion could evict another entry and disturb these two checks.
    EXPECT_EQ(builder.ResolveOrQueue(GridRequest(33, 200)).status, Result::kReady);
    EXPECT_EQ(builder.ResolveOrQueue(GridRequest(2, 200)).status, Result::kReady);
    Result evicted = builder.ResolveOrQueue(GridRequest(1, 200));
    EXPECT_TRUE(evicted.queued);
    evicted.WaitUntilReady();
}

TEST(GrassAsyncPlacementBuilderTest, ADiskPlacementReferencingVerticesPastTheCountIsRebuilt) {
    GrassPlacementFileFixtures::ScratchFolder folder;
    const GrassAsyncPlacementRequest request = GridRequest(7);
    GrassWorldPlacement planted = GrassPlacementFileFixtures::FullPlacement();
    const std::uint64_t count = request.vertices->size();
    // The packed reference holds vertex 0 in its low bits, vertex 1 from bit 16 and the third
    // vertex from bit 32. Valid indices end at count - 1, so count is the first one out of range.
    planted.instances[1].sourceReference = (count << 32) | (1ull << 16);  // third vertex at the count
    // The store succeeds because the file's own check does not know how many vertices the request
    // has; only the builder can compare the two. The extra parentheses keep the commas inside the
    // braces from splitting the macro's arguments.
    ASSERT_TRUE((GrassPersistentPlacementCache{folder.Path(), 1ull << 30, 128}.Store(
        GrassPlacementPersistentKey(request), planted)));

    GrassAsyncPlacementBuilder builder(32, 1, 1ull << 30);
    builder.SetCacheDirectory(folder.Path());
    Result result = builder.ResolveOrQueue(request);
    result.WaitUntilReady();
    ASSERT_EQ(result.status, Result::kReady);
    EXPECT_FALSE(GrassPlacementFileFixtures::SameContent(*result.placement, planted));
    const GrassAsyncPlacementStats stats = builder.Stats();
    // A file turned down by the reference check counts as a reject and also as a miss, and the
    // request then goes on to an ordinary build.
    EXPECT_EQ(stats.disk_rejects, 1u);
    EXPECT_EQ(stats.disk_misses, 1u);
    EXPECT_EQ(stats.disk_hits, 0u);
    EXPECT_EQ(stats.builds, 1u);

    // One index lower it is used as it is.
    planted.instances[1].sourceReference = ((count - 1) << 32) | (1ull << 16);
    ASSERT_TRUE((GrassPersistentPlacementCache{folder.Path(), 1ull << 30, 128}.Store(
        GrassPlacementPersistentKey(request), planted)));
    GrassAsyncPlacementBuilder next(32, 1, 1ull << 30);
    next.SetCacheDirectory(folder.Path());
    Result loaded = next.ResolveOrQueue(request);
    loaded.WaitUntilReady();
    ASSERT_EQ(loaded.status, Result::kReady);
    EXPECT_TRUE(GrassPlacementFileFixtures::SameContent(*loaded.placement, planted));
    EXPECT_EQ(next.Stats().disk_hits, 1u);
}

TEST(GrassAsyncPlacementBuilderTest, AMissingMaskFailsTheBuildAndKeepsAnsweringFailed) {
    GrassAsyncPlacementBuilder builder(32, 1, 1ull << 30);
    GrassAsyncPlacementRequest request = GridRequest(7);
    request.mask.reset();
    // Naming a texture is enough for the request to be accepted, so the lack of mask data only
    // shows once the build runs.
    request.mask_texture = 0xDEADBEEFull;  // a texture nobody observed
    Result result = builder.ResolveOrQueue(request);
    result.WaitUntilReady();
    EXPECT_EQ(result.status, Result::kFailed);
    // The failed entry stays and answers at once. The counters below confirm that nothing was
    // built again, and that a failed build counts both as a build and as a failure.
    EXPECT_EQ(builder.ResolveOrQueue(request).status, Result::kFailed);
    EXPECT_EQ(builder.Stats().failures, 1u);
    EXPECT_EQ(builder.Stats().builds, 1u);
}

TEST(GrassPlacementPersistentKeyTest, ChangesWithEachBuildInputAndNotWithTheFrame) {
    const GrassAsyncPlacementRequest base = GridRequest(7);
    const GrassPlacementDiskKey key = GrassPlacementPersistentKey(base);
    struct Case {
        const char* input;
        bool changes;
        std::function<void(GrassAsyncPlacementRequest&)> change;
    };
    // The key follows the data a build reads. World and frame only label the result, so a file
    // stored under one world can serve another with the same inputs. The vertex and mask rows edit
    // a copy, because the request's data is const and shared with the base request.
    const Case cases[] = {
        {"frame", false, [](GrassAsyncPlacementRequest& r) { r.frame = 99; }},
        {"world", false, [](GrassAsyncPlacementRequest& r) { r.world = 99; }},
        {"geometry", true, [](GrassAsyncPlacementRequest& r) { r.geometry ^= 1; }},
        {"budget", true, [](GrassAsyncPlacementRequest& r) { r.budget += 1; }},
        {"shadow", true, [](GrassAsyncPlacementRequest& r) { r.shadow = 1; }},
        {"a vertex", true,
         [](GrassAsyncPlacementRequest& r) {
             auto vertices = *r.vertices;
             vertices[0].position[1] = 0.5f;
             r.vertices = std::make_shared<const std::vector<GrassSourceVertex>>(vertices);
         }},
        {"a mask value", true,
         [](GrassAsyncPlacementRequest& r) {
             GrassScalarMask mask = *r.mask;
             mask.values[3] = 1;
             r.mask = std::make_shared<const GrassScalarMask>(mask);
         }},
        {"the rule", true, [](GrassAsyncPlacementRequest& r) { r.rule.MaximumSlopeDegrees = 10.0f; }},
        {"the model matrix", true, [](GrassAsyncPlacementRequest& r) { r.model_matrix[3] = 5.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        GrassAsyncPlacementRequest changed = base;
        c.change(changed);
        EXPECT_EQ(GrassPlacementPersistentKey(changed) != key, c.changes);
    }
}

}  // namespace
}  // namespace Frelk::Wexor
