// The visual frame accumulator: pending work appended in issue order, frames ended by a scanout, the
// dependency work of pending texture copies, and its savestate form.

#include "runtime/pica/frames/WexorPicaVisualFrameAccumulator.h"

#include <algorithm>
#include <utility>

namespace WexorNativeGame {

namespace {

bool IsTextureCopy(const WexorPicaDisplayTransferSubmission& transfer) {
    return transfer.transfer.texture_copy_bytes != 0;
}

// One past the position of the last texture copy whose interrupt is (pending) or is not (completed)
// still to be raised; 0 when there is none.
std::size_t LastTextureCopyEnd(std::span<const WexorPicaDisplayTransferSubmission> transfers, bool pending) {
    for (std::size_t end = transfers.size(); end > 0; --end) {
        const auto& transfer = transfers[end - 1];
        if (IsTextureCopy(transfer) && transfer.signal_interrupt == pending) {
            return end;
        }
    }
    return 0;
}

}  // namespace

void WexorPicaVisualFrameAccumulator::Append(WexorPicaVulkanDrawPlan plan) {
    draws_.push_back(std::move(plan));
}

void WexorPicaVisualFrameAccumulator::Append(WexorPicaMemoryFillSubmission fill) {
    memoryFills_.push_back(std::move(fill));
}

void WexorPicaVisualFrameAccumulator::Append(WexorPicaDisplayTransferSubmission transfer) {
    displayTransfers_.push_back(std::move(transfer));
}

std::vector<WexorPicaVisualFrame> WexorPicaVisualFrameAccumulator::FinishFrames(
    const WexorPicaDisplayTransferSubmission& scanout, std::span<const std::uint32_t>,
    std::span<const WexorPicaViewportState>) {
    std::vector<WexorPicaVisualFrame> frames;
    if (draws_.empty()) {
        return frames;
    }
    const std::size_t doneEnd = LastTextureCopyEnd(displayTransfers_, false);

    WexorPicaVisualFrame& frame = frames.emplace_back();
    frame.sequence = nextSequence_++;
    frame.scanout = scanout;
    if (doneEnd != 0) {
        frame.hasDependencyWork = true;
        frame.dependencyDrawId = displayTransfers_[doneEnd - 1].after_draw_submission_id;
        frame.dependencyTransferCount = doneEnd;
    }
    frame.draws = std::exchange(draws_, {});
    frame.memoryFills = std::exchange(memoryFills_, {});
    frame.displayTransfers = std::exchange(displayTransfers_, {});
    // The next frame is usually about as large as this one.
    draws_.reserve(frame.draws.size());
    return frames;
}

std::optional<WexorPicaVisualFrame> WexorPicaVisualFrameAccumulator::Finish(
    const WexorPicaDisplayTransferSubmission& scanout) {
    std::vector<WexorPicaVisualFrame> frames = FinishFrames(scanout, {}, {});
    if (frames.empty()) {
        return std::nullopt;
    }
    return std::move(frames.back());
}

bool WexorPicaVisualFrameAccumulator::HasPendingRawCopyCompletion() const {
    return LastTextureCopyEnd(displayTransfers_, true) != 0;
}

bool WexorPicaVisualFrameAccumulator::ViewDependencyWork(WexorPicaVisualFrameViewSample& sample) const {
    const std::size_t pendingEnd = LastTextureCopyEnd(displayTransfers_, true);
    const std::size_t doneEnd = LastTextureCopyEnd(displayTransfers_, false);
    if (doneEnd >= pendingEnd) {
        return false;
    }
    const std::uint64_t lastId = displayTransfers_[pendingEnd - 1].after_draw_submission_id;
    const bool anyDone = doneEnd != 0;
    const std::uint64_t doneId = anyDone ? displayTransfers_[doneEnd - 1].after_draw_submission_id : 0;

    sample = {};
    sample.scanout.signal_interrupt = true;
    for (const WexorPicaVulkanDrawPlan& plan : draws_) {
        if (plan.submissionId <= lastId && (!anyDone || plan.submissionId > doneId)) {
            sample.draws.emplace_back().plan = &plan;
        }
    }
    auto fill = memoryFills_.begin();
    if (anyDone) {
        fill = std::find_if(fill, memoryFills_.end(),
                            [doneId](const auto& f) { return f.before_draw_submission_id > doneId; });
    }
    const auto fillEnd = std::find_if(fill, memoryFills_.end(),
                                      [lastId](const auto& f) { return f.before_draw_submission_id > lastId; });
    sample.memoryFills = {fill, fillEnd};
    sample.displayTransfers = std::span(displayTransfers_).subspan(doneEnd, pendingEnd - doneEnd);
    return true;
}

void WexorPicaVisualFrameAccumulator::CompleteDependencyWork() {
    for (WexorPicaDisplayTransferSubmission& transfer : displayTransfers_) {
        if (IsTextureCopy(transfer)) {
            transfer.signal_interrupt = false;
        }
    }
}

WexorPicaVisualFrameAccumulatorState WexorPicaVisualFrameAccumulator::CaptureState() const {
    return {nextSequence_, draws_, memoryFills_, displayTransfers_};
}

bool WexorPicaVisualFrameAccumulator::RestoreState(WexorPicaVisualFrameAccumulatorState state) {
    if (state.nextSequence == 0) {
        return false;
    }
    nextSequence_ = state.nextSequence;
    draws_ = std::move(state.draws);
    memoryFills_ = std::move(state.memoryFills);
    displayTransfers_ = std::move(state.displayTransfers);
    return true;
}

}  // namespace WexorNativeGame
