// The visual frame accumulator: pending work appended in issue order, frames ended by a scanout, the
// dependency work of pending texture copies, and its savestate form.

#include "runtime/pica/frames/WexorPicaVisualFrameAccumulator.h"

#include "runtime/pica/identity/WexorPicaVisualDrawIdentity.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>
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

// One past the last element from `begin` on that belongs to the frame.
template <typename T, typename Belongs>
std::size_t RangeEnd(const std::vector<T>& items, std::size_t begin, Belongs belongs) {
    while (begin < items.size() && belongs(items[begin])) {
        ++begin;
    }
    return begin;
}

// Moves [begin, end) out; the whole vector is handed over when the range covers it, as it does for the
// usual frame, so that no plan is moved one by one.
template <typename T>
std::vector<T> TakeRange(std::vector<T>& items, std::size_t begin, std::size_t end) {
    if (begin == end) {
        return {};  // also after the whole vector was handed over
    }
    if (begin == 0 && end == items.size()) {
        return std::exchange(items, {});
    }
    return {std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(begin)),
            std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(end))};
}

// Equal half sizes and corners; depth values do not tell screens apart.
bool MatchesAnyViewport(const WexorPicaViewportState& viewport, std::span<const WexorPicaViewportState> viewports) {
    return std::any_of(viewports.begin(), viewports.end(), [&viewport](const WexorPicaViewportState& other) {
        return viewport.half_width == other.half_width && viewport.half_height == other.half_height &&
               viewport.corner_x == other.corner_x && viewport.corner_y == other.corner_y;
    });
}

// A draw into the scanout's source colour buffer that is not one of the listed backdrops: the game has
// started drawing the next frame there.
bool DrawsIntoScanoutSource(const WexorPicaVulkanDrawPlan& plan, const WexorPicaDisplayTransferSubmission& scanout,
                            std::span<const WexorPicaViewportState> viewports) {
    return plan.drawState.color_physical_address == scanout.input_physical_address &&
           (viewports.empty() || !MatchesAnyViewport(WexorPicaViewportOf(plan.drawState), viewports));
}

struct FrameEnd {
    std::uint64_t limit = 0;  // the last draw id the frame takes
    WexorPicaDisplayTransferSubmission ender;
};

// The transfers that already put an earlier frame of the accumulation on screen, each with draws of its
// own; none when no draw follows the last one, since then they end nothing the scanout does not end.
std::vector<FrameEnd> IntermediateFrameEnds(std::span<const WexorPicaVulkanDrawPlan> draws,
                                            std::span<const WexorPicaDisplayTransferSubmission> transfers,
                                            const WexorPicaDisplayTransferSubmission& scanout,
                                            std::span<const std::uint32_t> scanoutAddresses) {
    std::vector<FrameEnd> ends;
    std::uint64_t previous = 0;
    for (const WexorPicaDisplayTransferSubmission& transfer : transfers) {
        const std::uint64_t after = transfer.after_draw_submission_id;
        if (IsTextureCopy(transfer) || transfer.completion_id == scanout.completion_id ||
            transfer.input_physical_address != scanout.input_physical_address ||
            after >= scanout.after_draw_submission_id ||
            std::find(scanoutAddresses.begin(), scanoutAddresses.end(), transfer.output_physical_address) ==
                scanoutAddresses.end()) {
            continue;
        }
        const bool hasDraws = std::any_of(draws.begin(), draws.end(), [previous, after](const auto& plan) {
            return plan.submissionId > previous && plan.submissionId <= after;
        });
        if (hasDraws) {
            ends.push_back({after, transfer});
            previous = after;
        }
    }
    if (!ends.empty() && (draws.empty() || draws.back().submissionId <= ends.back().limit)) {
        ends.clear();
    }
    return ends;
}

// A backdrop drawn before the first next-frame draw still belongs to the frame being ended.
std::uint64_t WidenedLimit(std::uint64_t limit, std::span<const WexorPicaVulkanDrawPlan> draws,
                           const WexorPicaDisplayTransferSubmission& scanout,
                           std::span<const WexorPicaViewportState> viewports) {
    const auto next = std::find_if(draws.begin(), draws.end(), [&](const WexorPicaVulkanDrawPlan& plan) {
        return plan.submissionId > limit && DrawsIntoScanoutSource(plan, scanout, viewports);
    });
    if (next == draws.end() || next == draws.begin()) {
        return limit;
    }
    return std::max(limit, std::prev(next)->submissionId);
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

// Draws of the next frame the game issued before this scanout reached the screen stay pending, with the
// fills and transfers from the first of them on.
WexorPicaVisualFrameAccumulatorState WexorPicaVisualFrameAccumulator::TakeNextFrameWork(
    const WexorPicaDisplayTransferSubmission& scanout, std::span<const WexorPicaViewportState> viewports) {
    WexorPicaVisualFrameAccumulatorState carried;
    const auto split = std::find_if(draws_.begin(), draws_.end(), [&](const WexorPicaVulkanDrawPlan& plan) {
        return plan.submissionId > scanout.after_draw_submission_id && DrawsIntoScanoutSource(plan, scanout, viewports);
    });
    if (split == draws_.end() || split == draws_.begin()) {
        return carried;
    }
    const std::uint64_t splitId = split->submissionId;
    carried.draws.assign(std::make_move_iterator(split), std::make_move_iterator(draws_.end()));
    draws_.erase(split, draws_.end());
    const auto fill = std::find_if(memoryFills_.begin(), memoryFills_.end(),
                                   [splitId](const auto& f) { return f.before_draw_submission_id >= splitId; });
    carried.memoryFills.assign(fill, memoryFills_.end());
    memoryFills_.erase(fill, memoryFills_.end());
    const auto transfer = std::find_if(displayTransfers_.begin(), displayTransfers_.end(),
                                       [splitId](const auto& t) { return t.after_draw_submission_id >= splitId; });
    carried.displayTransfers.assign(transfer, displayTransfers_.end());
    displayTransfers_.erase(transfer, displayTransfers_.end());
    return carried;
}

std::vector<WexorPicaVisualFrame> WexorPicaVisualFrameAccumulator::FinishFrames(
    const WexorPicaDisplayTransferSubmission& scanout, std::span<const std::uint32_t> scanoutAddresses,
    std::span<const WexorPicaViewportState> viewports) {
    std::vector<WexorPicaVisualFrame> frames;
    if (draws_.empty()) {
        return frames;
    }
    const std::size_t doneEnd = LastTextureCopyEnd(displayTransfers_, false);
    const std::uint64_t doneDrawId = doneEnd != 0 ? displayTransfers_[doneEnd - 1].after_draw_submission_id : 0;

    WexorPicaVisualFrameAccumulatorState carried = TakeNextFrameWork(scanout, viewports);
    std::vector<FrameEnd> ends = IntermediateFrameEnds(draws_, displayTransfers_, scanout, scanoutAddresses);
    if (!viewports.empty()) {
        for (FrameEnd& end : ends) {
            end.limit = WidenedLimit(end.limit, draws_, scanout, viewports);
        }
    }
    ends.push_back({std::numeric_limits<std::uint64_t>::max(), scanout});

    std::size_t draw = 0;
    std::size_t fill = 0;
    std::size_t transfer = 0;
    std::size_t largest = 0;
    for (const FrameEnd& end : ends) {
        const std::uint64_t limit = end.limit;
        WexorPicaVisualFrame& frame = frames.emplace_back();
        frame.sequence = nextSequence_++;
        frame.scanout = end.ender;
        const std::size_t firstTransfer = transfer;
        const std::size_t drawEnd = RangeEnd(draws_, draw, [limit](const auto& p) { return p.submissionId <= limit; });
        const std::size_t fillEnd =
            RangeEnd(memoryFills_, fill, [limit](const auto& f) { return f.before_draw_submission_id <= limit; });
        transfer = RangeEnd(displayTransfers_, transfer,
                            [limit](const auto& t) { return t.after_draw_submission_id <= limit; });
        frame.draws = TakeRange(draws_, draw, drawEnd);
        frame.memoryFills = TakeRange(memoryFills_, fill, fillEnd);
        frame.displayTransfers.assign(displayTransfers_.begin() + static_cast<std::ptrdiff_t>(firstTransfer),
                                      displayTransfers_.begin() + static_cast<std::ptrdiff_t>(transfer));
        draw = drawEnd;
        fill = fillEnd;
        frame.drawIdentities.reserve(frame.draws.size());
        for (const WexorPicaVulkanDrawPlan& plan : frame.draws) {
            frame.drawIdentities.push_back(ComputeWexorPicaVisualDrawIdentity(plan));
        }
        frame.hasDependencyWork = doneEnd != 0;
        frame.dependencyDrawId = doneDrawId;
        frame.dependencyTransferCount = std::min(transfer, doneEnd) - std::min(firstTransfer, doneEnd);
        if (frame.draws.size() > frames[largest].draws.size()) {
            largest = frames.size() - 1;
        }
    }
    // The next frame is usually about as large as the largest one just cut.
    const std::size_t reserve = frames[largest].draws.size();
    draws_ = std::move(carried.draws);
    memoryFills_ = std::move(carried.memoryFills);
    displayTransfers_ = std::move(carried.displayTransfers);
    draws_.reserve(reserve);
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
