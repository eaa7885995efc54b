// The queue under its one lock: the guest's thread submits draws while another thread reads the profile
// and the skip counts, asks whether the queue is quiescent and takes batches; GPU-side texture copies are
// registered and sampled while another thread reports guest writes to them. Also run under ThreadSanitizer
// (tsan preset).

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "tests/pica/submission/support/SubmissionDraws.h"
#include "tests/pica/support/PicaCaptureMemoryFixture.h"

namespace {

using namespace WexorNativeGame;
using Fixture = wexor::test::PicaCaptureMemoryFixture;
using wexor::test::ColorTargetDraw;
using wexor::test::ConnectGuestWriteObservation;
using wexor::test::LoaderDraw;

TEST(PicaSubmissionConcurrency, DrawsSubmittedWhileAnotherThreadTakesBatchesArriveOnceAndInOrder) {
    constexpr int kDraws = 1500;
    constexpr std::uint32_t kVertices = Fixture::kHeapPhysical + 0x5000;
    Fixture fixture;
    WexorNativePicaSubmissionQueue queue(fixture.View(), false);
    queue.SetRuntimeProfilingEnabled(true);
    const WexorPicaDrawPacket draw = LoaderDraw(kVertices, 16, 0, 32).Packet();
    auto undecodable_state = LoaderDraw(kVertices, 16, 0, 32);
    undecodable_state.SetCullMode(3);
    const WexorPicaDrawPacket undecodable = undecodable_state.Packet();

    std::atomic<bool> done{false};
    std::vector<std::uint64_t> taken;
    std::thread renderer([&] {
        std::uint64_t last_calls = 0;
        while (true) {
            const bool finished = done.load();
            const std::uint64_t calls = queue.RuntimeProfile().draw_calls;
            EXPECT_GE(calls, last_calls);
            last_calls = calls;
            queue.SkipCounts();
            queue.IsQuiescent();
            WexorPicaSubmissionBatch batch = queue.TakePendingBatch();
            for (const WexorPicaDrawSubmission& submission : batch.draws) {
                taken.push_back(submission.submission_id);
            }
            if (finished) {
                break;
            }
        }
    });

    // The guest's side: stores into the vertex data now and then, so captures also refresh the cache.
    for (int i = 0; i < kDraws; ++i) {
        if (i % 7 == 0) {
            const std::uint8_t store[] = {static_cast<std::uint8_t>(i)};
            ASSERT_TRUE(fixture.WriteGuest(Fixture::HeapGuest(kVertices) + (i % 512), store));
        }
        queue.SubmitDrawPacket(i % 5 == 4 ? undecodable : draw, nullptr);
    }
    done.store(true);
    renderer.join();

    const std::uint64_t accepted = kDraws - kDraws / 5;
    ASSERT_EQ(taken.size(), accepted);
    for (std::size_t i = 0; i < taken.size(); ++i) {
        ASSERT_EQ(taken[i], i + 1);
    }
    EXPECT_EQ(queue.RuntimeProfile().draw_calls, static_cast<std::uint64_t>(kDraws));
    EXPECT_EQ(queue.SkipCounts().undecodable_states, static_cast<std::uint64_t>(kDraws / 5));
    EXPECT_TRUE(queue.IsQuiescent());
}

// The guest memory's write observer may report writes on the thread that wrote; the copies they touch
// give their bytes back while draws on the main thread register copies and sample them.
TEST(PicaSubmissionConcurrency, GuestWritesReportedFromAnotherThreadWhileCopiesAreMadeAndSampled) {
    constexpr int kRounds = 400;
    constexpr std::uint32_t kVertices = Fixture::kHeapPhysical + 0x5000;
    constexpr std::uint32_t kTexture = Fixture::kHeapPhysical + 0x10000;
    constexpr std::uint32_t kTextureBytes = 8 * 8 * 4;
    Fixture fixture;
    WexorNativePicaSubmissionQueue queue(fixture.View(), true);
    ConnectGuestWriteObservation(fixture, queue);
    auto textured = LoaderDraw(kVertices, 16, 0, 3);
    textured.SetTexture(0, 8, 8, kTexture, 0);
    const WexorPicaDrawPacket sample = textured.Packet();
    const WexorPicaDrawPacket render = ColorTargetDraw(kVertices, Fixture::kVramPhysical).Packet();

    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::uint32_t offset = 0;
        std::vector<WexorNativePicaSubmissionQueue::CopyReference> live;
        while (!done.load()) {
            queue.NotifyGuestWrite(Fixture::HeapGuest(kTexture) + offset, 16);
            offset = (offset + 48) % kTextureBytes;
            live.clear();
            queue.CollectLiveCopyReferences(live);
        }
    });

    std::uint64_t referenced = 0;
    for (int round = 0; round < kRounds; ++round) {
        queue.SubmitDrawPacket(render, nullptr);
        const std::uint32_t offset = 16 * static_cast<std::uint32_t>(round % 12);
        const WexorPicaDisplayTransfer copy{Fixture::kVramGuest, Fixture::HeapGuest(kTexture) + offset, 0, 0, 0, 64};
        bool deferred = false;
        std::string error;
        ASSERT_TRUE(queue.SubmitDisplayTransfer(copy, &deferred, &error, nullptr)) << error;
        ASSERT_TRUE(deferred);
        queue.SubmitDrawPacket(sample, nullptr);
        for (const WexorPicaDrawSubmission& draw : queue.TakePendingDraws()) {
            for (const WexorPicaResourceSnapshot& snapshot : draw.resources) {
                referenced += snapshot.copy_references.size();
            }
        }
    }
    done.store(true);
    writer.join();
    EXPECT_EQ(queue.SkipCounts(), WexorPicaDrawSkipCounts{});
    EXPECT_EQ(queue.TakePendingDisplayTransfers().size(), static_cast<std::size_t>(kRounds));
    // Writes of 16 bytes cannot take every 64-byte copy before the next draw samples it.
    EXPECT_GT(referenced, 0u);
}

}  // namespace
