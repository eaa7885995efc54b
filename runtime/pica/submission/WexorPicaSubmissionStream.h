#pragma once

// One drained batch of the submission queue, visited in the order the guest's GPU would have done the work:
// display transfers and completions that belong after draws an earlier pass drained come first (a
// completion there is late: the console would already have raised it); then each draw with the memory fills
// ordered before it ahead of it, and its completions and display transfers after it; then the fills ordered
// after every draw. A completion or transfer that names no draw of the batch and no earlier one is refused.
//
// The batch is taken from the queue under its one lock, so the draws and the work ordered against them agree,
// into storage this object keeps between takes, so a refresh's drain passes allocate nothing once warm.

#include <cstdint>
#include <stdexcept>

#include "runtime/pica/submission/WexorPicaSubmissionBatch.h"

namespace WexorNativeGame {

class WexorNativePicaSubmissionQueue;

class WexorPicaSubmissionStream {
public:
    static constexpr const char* kUnmatchedCompletion = "native PICA completion did not match a submitted draw";
    static constexpr const char* kUnmatchedTransfer = "native PICA display transfer did not match a submitted draw";

    // Everything pending, taken under the queue's lock; false when the queue held nothing.
    bool Take(WexorNativePicaSubmissionQueue& queue);
    // The batch of the last Take; draws may be changed in place by the visitor.
    WexorPicaSubmissionBatch& Batch() { return batch_; }
    const WexorPicaSubmissionBatch& Batch() const { return batch_; }
    // Forgets the batch (a restored session drains nothing of the old one), keeping the storage.
    void Clear();

    // Visits the batch in stream order. `lastDrainedDraw` is the submission id of the last draw drained by
    // an earlier visit; it advances past each visited draw before that draw's transfers are visited. The
    // visitor has OnMemoryFill, OnDraw, OnCompletion, OnLateCompletion and OnDisplayTransfer; whatever it
    // throws ends the visit. Throws std::runtime_error with kUnmatchedCompletion once every draw is visited
    // and a completion is left, and with kUnmatchedTransfer after the remaining fills when a transfer is.
    template <class Visitor>
    void Visit(std::uint64_t& lastDrainedDraw, Visitor& visitor);

private:
    WexorPicaSubmissionBatch batch_;
};

template <class Visitor>
void WexorPicaSubmissionStream::Visit(std::uint64_t& lastDrainedDraw, Visitor& visitor) {
    const auto& transfers = batch_.display_transfers;
    const auto& completions = batch_.completions;
    const auto& fills = batch_.memory_fills;
    std::size_t transfer = 0;
    while (transfer < transfers.size() && transfers[transfer].after_draw_submission_id <= lastDrainedDraw) {
        visitor.OnDisplayTransfer(transfers[transfer++]);
    }
    std::size_t completion = 0;
    while (completion < completions.size() && completions[completion].after_draw_submission_id <= lastDrainedDraw) {
        visitor.OnLateCompletion(completions[completion++]);
    }
    std::size_t fill = 0;
    for (WexorPicaDrawSubmission& draw : batch_.draws) {
        const std::uint64_t id = draw.submission_id;
        while (fill < fills.size() && fills[fill].before_draw_submission_id <= id) {
            visitor.OnMemoryFill(fills[fill++]);
        }
        visitor.OnDraw(draw);
        while (completion < completions.size() && completions[completion].after_draw_submission_id == id) {
            visitor.OnCompletion(completions[completion++]);
        }
        lastDrainedDraw = id;
        while (transfer < transfers.size() && transfers[transfer].after_draw_submission_id == id) {
            visitor.OnDisplayTransfer(transfers[transfer++]);
        }
    }
    if (completion != completions.size()) {
        throw std::runtime_error(kUnmatchedCompletion);
    }
    while (fill < fills.size()) {
        visitor.OnMemoryFill(fills[fill++]);
    }
    if (transfer != transfers.size()) {
        throw std::runtime_error(kUnmatchedTransfer);
    }
}

}  // namespace WexorNativeGame
