// The drained batch visited in stream order: fills before their draw, completions and transfers after it,
// late work first, unmatched work refused; and the batch taken from a real queue into kept storage.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/pica/submission/WexorPicaSubmissionStream.h"
#include "tests/pica/submission/support/SubmissionDraws.h"
#include "tests/pica/support/PicaCaptureMemoryFixture.h"

namespace {

using namespace WexorNativeGame;

// Runs submission batches through a stream and compares the calls it makes with expected lists.
// The visitor turns each callback into a short text of kind and id, so one vector comparison
// checks both which work was visited and in what order. The small builders set only the ids that
// ordering depends on, and the first test feeds them in as a table of batches. The second test
// fills a batch from a real queue instead and follows the address of its draw list across takes.
struct RecordingVisitor {
    std::vector<std::string> visits;
    void OnMemoryFill(const WexorPicaMemoryFillSubmission& fill) {
        visits.push_back("fill " + std::to_string(fill.completion_id));
    }
    void OnDraw(WexorPicaDrawSubmission& draw) { visits.push_back("draw " + std::to_string(draw.submission_id)); }
    void OnCompletion(const WexorPicaCompletionSubmission& completion) {
        visits.push_back("completion " + std::to_string(completion.completion_id));
    }
    void OnLateCompletion(const WexorPicaCompletionSubmission& completion) {
        visits.push_back("late completion " + std::to_string(completion.completion_id));
    }
    void OnDisplayTransfer(const WexorPicaDisplayTransferSubmission& transfer) {
        visits.push_back("transfer " + std::to_string(transfer.completion_id));
    }
};

// The packet stays default-constructed because these tests look only at the submission id.
WexorPicaDrawSubmission Draw(std::uint64_t id) {
    return WexorPicaDrawSubmission(id, WexorPicaDrawPacket{});
}

WexorPicaCompletionSubmission Completion(std::uint64_t id, std::uint64_t afterDraw) {
    WexorPicaCompletionSubmission completion;
    completion.completion_id = id;
    completion.after_draw_submission_id = afterDraw;
    return completion;
}

WexorPicaDisplayTransferSubmission Transfer(std::uint64_t id, std::uint64_t afterDraw) {
    WexorPicaDisplayTransferSubmission transfer;
    transfer.completion_id = id;
    transfer.after_draw_submission_id = afterDraw;
    return transfer;
}

// A fill names the draw it has to precede, while completions and transfers name the draw they
// follow. Fill(11, 5) therefore comes before draw 5, and Completion(21, 5) after it.
WexorPicaMemoryFillSubmission Fill(std::uint64_t id, std::uint64_t beforeDraw) {
    WexorPicaMemoryFillSubmission fill;
    fill.completion_id = id;
    fill.before_draw_submission_id = beforeDraw;
    return fill;
}

// One row of the table: the last drained draw id and the batch going in, then the visits, the
// updated id and the refusal text coming out. An empty refusal means the visit has to finish
// without throwing.
struct StreamCase {
    const char* name;
    std::uint64_t lastDrainedBefore;
    WexorPicaSubmissionBatch batch;
    std::vector<std::string> visits;
    std::uint64_t lastDrainedAfter;
    std::optional<std::string> refusal;
};

TEST(PicaSubmissionStream, VisitsTheBatchInStreamOrder) {
    const std::vector<StreamCase> cases = {
        {"a fill before two draws, a completion and a transfer after the first",
         0,
         {{Draw(5), Draw(6)}, {Completion(21, 5)}, {Transfer(31, 5)}, {Fill(11, 5)}},
         {"fill 11", "draw 5", "completion 21", "transfer 31", "draw 6"},
         6,
         std::nullopt},
        {"a fill ordered after every draw comes after them",
         0,
         {{Draw(5), Draw(6)}, {}, {}, {Fill(11, 5), Fill(12, 9)}},
         {"fill 11", "draw 5", "draw 6", "fill 12"},
         6,
         std::nullopt},
        {"work after an earlier pass's draws comes first: transfers, then late completions",
         4,
         {{Draw(5)}, {Completion(20, 3), Completion(21, 5)}, {Transfer(30, 4), Transfer(31, 5)}, {}},
         {"transfer 30", "late completion 20", "draw 5", "completion 21", "transfer 31"},
         5,
         std::nullopt},
        {"a batch without draws still raises late completions and keeps the last drained draw",
         7,
         {{}, {Completion(20, 7)}, {Transfer(30, 6)}, {Fill(10, 8)}},
         {"transfer 30", "late completion 20", "fill 10"},
         7,
         std::nullopt},
        {"a completion after a draw not in the batch is refused once every draw is visited",
         0,
         {{Draw(5)}, {Completion(21, 9)}, {}, {Fill(12, 9)}},
         {"draw 5"},
         5,
         std::string(WexorPicaSubmissionStream::kUnmatchedCompletion)},
        {"a transfer after a draw not in the batch is refused after the remaining fills",
         0,
         {{Draw(5)}, {}, {Transfer(31, 9)}, {Fill(12, 9)}},
         {"draw 5", "fill 12"},
         5,
         std::string(WexorPicaSubmissionStream::kUnmatchedTransfer)},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        WexorPicaSubmissionStream stream;
        // The rows are const and OnDraw receives a mutable draw, so the stream works on its own
        // copy of the batch.
        stream.Batch() = c.batch;
        RecordingVisitor visitor;
        // Visit reads this id and updates it. Work that follows a draw at or below it counts as
        // late: with 4 going in, a completion after draw 3 is raised before draw 5.
        std::uint64_t lastDrained = c.lastDrainedBefore;
        std::optional<std::string> refusal;
        try {
            stream.Visit(lastDrained, visitor);
        } catch (const std::runtime_error& error) {
            // The visits and the drained id are still checked after a refusal, since both keep the
            // progress made before the throw. In the unmatched completion row, draw 5 is recorded
            // and the id is 5, but fill 12 is not reached.
            refusal = error.what();
        }
        EXPECT_EQ(visitor.visits, c.visits);
        EXPECT_EQ(lastDrained, c.lastDrainedAfter);
        EXPECT_EQ(refusal, c.refusal);
    }
}

TEST(PicaSubmissionStream, TakesEverythingPendingIntoKeptStorage) {
    wexor::test::PicaCaptureMemoryFixture fixture;
    WexorNativePicaSubmissionQueue queue(fixture.View(), false);
    const std::uint32_t vertices = wexor::test::PicaCaptureMemoryFixture::kHeapPhysical + 0x1000;
    WexorPicaSubmissionStream stream;
    EXPECT_FALSE(stream.Take(queue));

    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(queue.SubmitDrawPacket(wexor::test::LoaderDraw(vertices, 8, 0, 4).Packet(), nullptr));
    }
    ASSERT_TRUE(stream.Take(queue));
    EXPECT_EQ(stream.Batch().draws.size(), 3u);
    // Taking the batch alone leaves the queue quiescent; the draws need not be visited first.
    EXPECT_TRUE(queue.IsQuiescent());
    // Only the address is kept, for comparison after the third take. The draws behind it are gone
    // by then, so it must not be dereferenced.
    const WexorPicaDrawSubmission* storage = stream.Batch().draws.data();

    // Each take gives the queue the stream's emptied storage, so once both hold a list the two trade it back
    // and forth: the third take returns the first one's storage, and the draws of the second.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(queue.SubmitDrawPacket(wexor::test::LoaderDraw(vertices, 8, 0, 4).Packet(), nullptr));
    }
    ASSERT_TRUE(stream.Take(queue));
    ASSERT_EQ(stream.Batch().draws.size(), 2u);
    // Ids run on across takes: the first batch used 1 to 3, so the second starts at 4.
    EXPECT_EQ(stream.Batch().draws.front().submission_id, 4u);
    ASSERT_TRUE(queue.SubmitDrawPacket(wexor::test::LoaderDraw(vertices, 8, 0, 4).Packet(), nullptr));
    ASSERT_TRUE(stream.Take(queue));
    ASSERT_EQ(stream.Batch().draws.size(), 1u);
    EXPECT_EQ(stream.Batch().draws.data(), storage);
    EXPECT_FALSE(stream.Take(queue));
    // A take that finds nothing still clears the batch, so the draw from the previous take cannot
    // be visited twice.
    EXPECT_TRUE(stream.Batch().draws.empty());
}

}  // namespace
