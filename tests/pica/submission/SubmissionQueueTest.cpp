// The submission queue's numbering, pending queues, runtime profile and the guard against callbacks that
// call back into it, over real guest memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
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

// What a draw captured, as the plan builder reads it.
struct Captured {
    WexorPicaResourceKind kind;
    std::uint8_t slot;
    std::uint32_t address;
    std::uint32_t firstVertex;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Captured&) const = default;
};

std::vector<std::vector<Captured>> CapturedBy(std::span<const WexorPicaDrawSubmission> draws) {
    std::vector<std::vector<Captured>> out;
    for (const WexorPicaDrawSubmission& draw : draws) {
        std::vector<Captured>& resources = out.emplace_back();
        for (const WexorPicaResourceSnapshot& snapshot : draw.resources) {
            resources.push_back({snapshot.kind, snapshot.slot, snapshot.physical_address, snapshot.first_vertex_index,
                                 std::vector<std::uint8_t>(snapshot.Bytes().begin(), snapshot.Bytes().end())});
        }
    }
    return out;
}

TEST(PicaSubmissionQueue, DrawsAfterAKeptBatchCaptureWhatAFreshQueueCaptures) {
    // A batch taken into kept storage hands its draws' resource lists to the draws that follow; each list
    // must come back holding only its own draw's snapshots, whatever the draw before it held. The rounds
    // swap indexed and non-indexed draws between positions and grow, so lists meet draws of every size.
    Fixture fixture;
    std::vector<std::uint8_t> vertices(0x200);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        vertices[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    ASSERT_TRUE(fixture.WritePhysical(kVertices, vertices));
    const auto plain = [](std::uint32_t count) { return GoodDraw(count); };
    const auto indexed = [](std::uint32_t count) {
        auto b = LoaderDraw(kVertices, 8, 0, count);
        b.SetIndexArray(0x40, false);
        return b.Packet();
    };
    const std::vector<std::vector<WexorPicaDrawPacket>> rounds = {
        {indexed(6), plain(4), indexed(3)},
        {plain(2), indexed(4), plain(5), indexed(2)},
        {indexed(1)},
        {plain(3), plain(1), indexed(5), indexed(6), plain(2)},
    };
    WexorNativePicaSubmissionQueue kept(fixture.View(), false);
    WexorPicaSubmissionBatch batch;
    for (std::size_t r = 0; r < rounds.size(); ++r) {
        SCOPED_TRACE("round " + std::to_string(r));
        WexorNativePicaSubmissionQueue fresh(fixture.View(), false);
        for (const WexorPicaDrawPacket& packet : rounds[r]) {
            ASSERT_TRUE(kept.SubmitDrawPacket(packet, nullptr));
            ASSERT_TRUE(fresh.SubmitDrawPacket(packet, nullptr));
        }
        kept.TakePendingBatch(batch);
        const std::vector<std::vector<Captured>> expected = CapturedBy(fresh.TakePendingBatch().draws);
        ASSERT_EQ(expected.size(), rounds[r].size());
        EXPECT_EQ(CapturedBy(batch.draws), expected);
    }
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
