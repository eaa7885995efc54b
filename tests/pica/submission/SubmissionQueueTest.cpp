// The submission queue's numbering, pending queues, runtime profile and the guard against callbacks that
// call back into it, over real guest memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "tests/pica/submission/support/SubmissionDraws.h"
#include "tests/pica/support/PicaCaptureMemoryFixture.h"

namespace {

using namespace WexorNativeGame;
using Fixture = wexor::test::PicaCaptureMemoryFixture;
using wexor::test::LoaderDraw;

constexpr std::uint32_t kVertices = Fixture::kHeapPhysical + 0x1000;

WexorPicaDrawPacket GoodDraw(std::uint32_t count = 4) {
    return LoaderDraw(kVertices, 8, 0, count).Packet();
}

WexorPicaDrawPacket UndecodableDraw() {
    auto b = LoaderDraw(kVertices, 8, 0, 4);
    b.SetCullMode(3);
    return b.Packet();
}

std::vector<std::uint64_t> Ids(std::span<const WexorPicaDrawSubmission> draws) {
    std::vector<std::uint64_t> ids;
    for (const auto& draw : draws)
        ids.push_back(draw.submission_id);
    return ids;
}

TEST(PicaSubmissionQueue, ANewQueueHoldsNothing) {
    Fixture fixture;
    WexorNativePicaSubmissionQueue queue(fixture.View(), false);
    EXPECT_TRUE(queue.IsQuiescent());
    EXPECT_TRUE(queue.TakePendingDraws().empty());
    const WexorPicaSubmissionBatch batch = queue.TakePendingBatch();
    EXPECT_TRUE(batch.draws.empty() && batch.completions.empty() && batch.display_transfers.empty() &&
                batch.memory_fills.empty());
    EXPECT_FALSE(queue.HasGuestWriteObservation());
    EXPECT_EQ(queue.RuntimeProfile(), WexorPicaSubmissionRuntimeProfile{});
    EXPECT_EQ(queue.SkipCounts(), WexorPicaDrawSkipCounts{});
}

// Skipped draws consume no id, at the start, in the middle and in a row; the caller always hears success.
TEST(PicaSubmissionQueue, AcceptedDrawsAreNumberedWithoutGaps) {
    Fixture fixture;
    WexorNativePicaSubmissionQueue queue(fixture.View(), false);
    const WexorPicaDrawPacket order[] = {UndecodableDraw(), GoodDraw(), UndecodableDraw(),
                                         UndecodableDraw(), GoodDraw(), GoodDraw()};
    std::string error = "untouched";
    for (const auto& packet : order) {
        EXPECT_TRUE(queue.SubmitDrawPacket(packet, &error));
    }
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(Ids(queue.PendingDraws()), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(queue.SkipCounts().undecodable_states, 3u);
    EXPECT_FALSE(queue.IsQuiescent());

    // Numbering goes on across takes.
    EXPECT_EQ(Ids(queue.TakePendingBatch().draws), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_TRUE(queue.IsQuiescent());
    queue.SubmitDrawPacket(GoodDraw(), nullptr);
    EXPECT_EQ(Ids(queue.TakePendingDraws()), (std::vector<std::uint64_t>{4}));
}

TEST(PicaSubmissionQueue, TakingDrawsIntoAVectorHandsItsStorageToTheQueue) {
    Fixture fixture;
    WexorNativePicaSubmissionQueue queue(fixture.View(), false);
    queue.SubmitDrawPacket(GoodDraw(), nullptr);

    std::vector<WexorPicaDrawSubmission> out;
    out.reserve(32);
    out.emplace_back(99, GoodDraw());  // a previous refresh's draw, destroyed by the take
    const WexorPicaDrawSubmission* recycled = out.data();

    queue.TakePendingDraws(out);
    EXPECT_EQ(Ids(out), (std::vector<std::uint64_t>{1}));
    EXPECT_TRUE(queue.IsQuiescent());

    queue.SubmitDrawPacket(GoodDraw(), nullptr);
    ASSERT_EQ(queue.PendingDraws().size(), 1u);
    EXPECT_EQ(queue.PendingDraws().data(), recycled);
    EXPECT_EQ(queue.PendingDraws()[0].submission_id, 2u);
}

TEST(PicaSubmissionQueue, ProfileCountsOnlyWhileProfilingIsOn) {
    Fixture fixture;
    WexorNativePicaSubmissionQueue queue(fixture.View(), false);
    queue.SubmitDrawPacket(GoodDraw(), nullptr);
    EXPECT_EQ(queue.RuntimeProfile(), WexorPicaSubmissionRuntimeProfile{});

    queue.SetRuntimeProfilingEnabled(true);
    queue.SubmitDrawPacket(GoodDraw(), nullptr);         // the cached 32 bytes again
    queue.SubmitDrawPacket(UndecodableDraw(), nullptr);  // counted as a call, nothing else
    queue.SubmitDrawPacket(GoodDraw(8), nullptr);        // 64 bytes, a new range
    queue.SetRuntimeProfilingEnabled(false);
    queue.SubmitDrawPacket(GoodDraw(16), nullptr);

    const WexorPicaSubmissionRuntimeProfile profile = queue.RuntimeProfile();
    EXPECT_EQ(profile.draw_calls, 3u);
    EXPECT_EQ(profile.vertex_bytes, 32u + 64u);
    EXPECT_EQ(profile.index_bytes, 0u);
    EXPECT_EQ(profile.texture_bytes, 0u);
    EXPECT_EQ(profile.geometry_snapshot_cache_hits, 1u);
    EXPECT_EQ(profile.geometry_snapshot_cache_misses, 1u);
    EXPECT_EQ(profile.geometry_snapshot_copied_bytes, 64u);
    EXPECT_EQ(profile.geometry_snapshot_version_hits + profile.geometry_snapshot_version_misses, 2u);
    EXPECT_GT(profile.total_ns, 0u);
    EXPECT_GE(profile.total_ns, profile.decode_ns + profile.vertex_capture_ns);
}

// Pending completions, transfers and fills hold the queue busy until taken; the copy ledger does not.
TEST(PicaSubmissionQueue, PendingGpuWorkKeepsTheQueueBusyUntilTaken) {
    Fixture fixture;
    WexorNativePicaSubmissionQueue queue(fixture.View(), true);
    queue.BindGuestWriteObservation(
        [&fixture](std::uint32_t guest, std::uint64_t size) { return fixture.ObserveWrites(guest, size); });
    const WexorNativePicaSubmissionQueue::RawCopySpan copied{kVertices + 0x1000, 0x10};
    ASSERT_TRUE(queue.RegisterRawCopyProducer(1, 0, std::span(&copied, 1), nullptr));
    EXPECT_TRUE(queue.IsQuiescent());

    ASSERT_TRUE(queue.SubmitInterruptAfterGpuWork(WexorPicaInterruptId::CommandList, nullptr));
    const WexorPicaMemoryFillCommand fills[2] = {{Fixture::kHeapGuest, Fixture::kHeapGuest + 0x10, 0, 1}, {}};
    ASSERT_TRUE(queue.SubmitMemoryFill(fills[0], nullptr, nullptr));
    EXPECT_FALSE(queue.IsQuiescent());
    const WexorPicaSubmissionBatch batch = queue.TakePendingBatch();
    EXPECT_EQ(batch.completions.size(), 1u);
    EXPECT_EQ(batch.memory_fills.size(), 1u);
    EXPECT_TRUE(queue.IsQuiescent());
}

// A callback that calls back into the queue while it holds its lock would deadlock; builds with
// assertions stop there instead.
TEST(PicaSubmissionQueueDeathTest, ACallbackCallingBackIntoTheQueueFailsAnAssertion) {
#ifdef NDEBUG
    GTEST_SKIP() << "re-entry is checked only in builds with assertions";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Fixture fixture;
            WexorNativePicaSubmissionQueue* self = nullptr;
            WexorNativePicaSubmissionQueue queue(fixture.View(), false);
            self = &queue;
            queue.BindGuestWriteObservation([&](std::uint32_t, std::uint64_t) { return self->IsQuiescent(); });
            // A range of the heap that is also seen through "heap_alias" asks for observation.
            queue.SubmitDrawPacket(LoaderDraw(Fixture::kAliasPhysical, 8, 0, 4).Packet(), nullptr);
        },
        "called back into the queue");
#endif
}

}  // namespace
