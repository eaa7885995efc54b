// The visual frame accumulator: pending work appended in issue order, frames ended by a scanout, the
// dependency work of pending texture copies, and its savestate form.

#include "runtime/pica/frames/WexorPicaVisualFrameAccumulator.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>
#include <utility>

#include "runtime/pica/memory/WexorPicaPrefetch.h"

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

// Cuts the vector into consecutive pieces: piece i ends before ends[i], and the tail from ends.back() on is
// the last piece, reserved to at least tailReserve. The first piece keeps the vector's own storage and only
// the later ones are moved out, element by element: plans are kilobytes each, and the usual frame, one
// piece with no tail, moves nothing.
template <typename T>
std::vector<std::vector<T>> CutPieces(std::vector<T>& items, const std::vector<std::size_t>& ends,
                                      std::size_t tailReserve) {
    std::vector<std::vector<T>> pieces(ends.size() + 1);
    std::size_t begin = ends.front();
    for (std::size_t i = 1; i <= ends.size(); ++i) {
        const std::size_t end = i < ends.size() ? ends[i] : items.size();
        std::vector<T>& piece = pieces[i];
        if (i == ends.size()) {
            piece.reserve(std::max(tailReserve, end - begin));
        }
        piece.insert(piece.end(), std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(begin)),
                     std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(end)));
        begin = end;
    }
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(ends.front()), items.end());
    pieces.front() = std::move(items);
    items = {};
    return pieces;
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

// The pending draws in issue order, across the accumulator's runs.
using DrawList = std::span<const WexorPicaVulkanDrawPlan* const>;

// Cuts the runs, together one sequence, into consecutive pieces as CutPieces does: piece i ends before
// ends[i] and the tail from ends.back() on is the last piece, reserved to at least tailReserve unless it is
// empty. A piece that begins where a run begins takes the run's storage; only what it needs from further
// runs, or what follows it in its own run, is moved element by element.
std::vector<std::vector<WexorPicaVulkanDrawPlan>> CutRunPieces(std::vector<std::vector<WexorPicaVulkanDrawPlan>>& runs,
                                                               const std::vector<std::size_t>& ends, std::size_t total,
                                                               std::size_t tailReserve) {
    using Plans = std::vector<WexorPicaVulkanDrawPlan>;
    std::vector<Plans> pieces(ends.size() + 1);
    const std::size_t tailReserveOfRest = std::max(tailReserve, total - ends.back());
    std::size_t run = 0;
    std::size_t offset = 0;    // in runs[run]
    std::size_t position = 0;  // in the whole sequence
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const bool tail = i == ends.size();
        const std::size_t begin = position;
        const std::size_t end = tail ? total : ends[i];
        Plans& piece = pieces[i];
        while (position < end) {
            Plans& source = runs[run];
            const std::size_t take = std::min(source.size() - offset, end - position);
            position += take;
            if (piece.empty() && offset == 0 && take == source.size()) {
                piece = std::move(source);
                ++run;
                continue;
            }
            if (piece.empty() && offset == 0) {
                // The rest of the run begins the next piece.
                Plans rest;
                rest.reserve(i + 1 == ends.size() ? std::max(tailReserveOfRest, source.size() - take)
                                                  : source.size() - take);
                rest.insert(rest.end(), std::make_move_iterator(source.begin() + static_cast<std::ptrdiff_t>(take)),
                            std::make_move_iterator(source.end()));
                source.erase(source.begin() + static_cast<std::ptrdiff_t>(take), source.end());
                piece = std::move(source);
                source = std::move(rest);
                continue;
            }
            piece.reserve(std::max(end - begin, tail ? tailReserve : 0));
            const auto first = source.begin() + static_cast<std::ptrdiff_t>(offset);
            piece.insert(piece.end(), std::make_move_iterator(first),
                         std::make_move_iterator(first + static_cast<std::ptrdiff_t>(take)));
            offset += take;
            if (offset == source.size()) {
                ++run;
                offset = 0;
            }
        }
        // An empty tail gets its room from the caller, which may have a recycled list's.
        if (tail && !piece.empty()) {
            piece.reserve(std::max(tailReserve, piece.size()));
        }
    }
    runs.clear();
    return pieces;
}

struct FrameEnd {
    std::uint64_t limit = 0;  // the last draw id the frame takes
    WexorPicaDisplayTransferSubmission ender;
};

// The transfers that already put an earlier frame of the accumulation on screen, each with draws of its
// own; none when no draw follows the last one, since then they end nothing the scanout does not end.
std::vector<FrameEnd> IntermediateFrameEnds(DrawList draws,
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
            return plan->submissionId > previous && plan->submissionId <= after;
        });
        if (hasDraws) {
            ends.push_back({after, transfer});
            previous = after;
        }
    }
    if (!ends.empty() && (draws.empty() || draws.back()->submissionId <= ends.back().limit)) {
        ends.clear();
    }
    return ends;
}

// A backdrop drawn before the first next-frame draw still belongs to the frame being ended.
std::uint64_t WidenedLimit(std::uint64_t limit, DrawList draws, const WexorPicaDisplayTransferSubmission& scanout,
                           std::span<const WexorPicaViewportState> viewports) {
    const auto next = std::find_if(draws.begin(), draws.end(), [&](const WexorPicaVulkanDrawPlan* plan) {
        return plan->submissionId > limit && DrawsIntoScanoutSource(*plan, scanout, viewports);
    });
    if (next == draws.end() || next == draws.begin()) {
        return limit;
    }
    return std::max(limit, (*std::prev(next))->submissionId);
}

// Where the draws of the next frame begin: the first draw after the scanout's last one that draws into its
// source colour buffer and is not one of the listed backdrops. None (the draw count) when there is no such
// draw or it is the first draw, which then carries nothing.
std::size_t NextFrameSplit(DrawList draws, const WexorPicaDisplayTransferSubmission& scanout,
                           std::span<const WexorPicaViewportState> viewports) {
    const auto split = std::find_if(draws.begin(), draws.end(), [&](const WexorPicaVulkanDrawPlan* plan) {
        return plan->submissionId > scanout.after_draw_submission_id &&
               DrawsIntoScanoutSource(*plan, scanout, viewports);
    });
    return split == draws.begin() ? draws.size() : static_cast<std::size_t>(split - draws.begin());
}

// The positions of a frame's work: draws, fills and transfers from where the previous frame's ended.
struct FrameRanges {
    std::vector<std::size_t> drawEnds;
    std::vector<std::size_t> fillEnds;
    std::vector<std::size_t> transferEnds;
};

FrameRanges RangesOf(const std::vector<FrameEnd>& ends, DrawList draws,
                     std::span<const WexorPicaMemoryFillSubmission> fills,
                     std::span<const WexorPicaDisplayTransferSubmission> transfers) {
    FrameRanges ranges;
    std::size_t draw = 0;
    std::size_t fill = 0;
    std::size_t transfer = 0;
    for (const FrameEnd& end : ends) {
        const std::uint64_t limit = end.limit;
        while (draw < draws.size() && draws[draw]->submissionId <= limit) {
            ++draw;
        }
        while (fill < fills.size() && fills[fill].before_draw_submission_id <= limit) {
            ++fill;
        }
        while (transfer < transfers.size() && transfers[transfer].after_draw_submission_id <= limit) {
            ++transfer;
        }
        ranges.drawEnds.push_back(draw);
        ranges.fillEnds.push_back(fill);
        ranges.transferEnds.push_back(transfer);
    }
    return ranges;
}

}  // namespace

std::size_t WexorPicaVisualFrameAccumulator::PendingDrawCount() const {
    std::size_t count = 0;
    for (const std::vector<WexorPicaVulkanDrawPlan>& run : drawRuns_) {
        count += run.size();
    }
    return count;
}

bool WexorPicaVisualFrameAccumulator::MayEndFrame(const WexorPicaDisplayTransferSubmission& transfer) const {
    return !IsTextureCopy(transfer) &&
           (!frameEndOutputsKnown_ || std::find(frameEndOutputs_.begin(), frameEndOutputs_.end(),
                                                transfer.output_physical_address) != frameEndOutputs_.end());
}

void WexorPicaVisualFrameAccumulator::Append(WexorPicaVulkanDrawPlan&& plan) {
    EmplaceDraw() = std::move(plan);
}

void WexorPicaVisualFrameAccumulator::Append(const WexorPicaVulkanDrawPlan& plan) {
    // Copied before anything is appended: the plan may be one of the pending ones.
    WexorPicaVulkanDrawPlan copy = plan;
    EmplaceDraw() = std::move(copy);
}

WexorPicaVulkanDrawPlan& WexorPicaVisualFrameAccumulator::AppendDraw() {
    WexorPicaVulkanDrawPlan& plan = EmplaceDraw();
    if (nextSpare_ < spares_.size()) {
        SpareLists& spare = spares_[nextSpare_++];
        plan.vertexBindings = std::move(spare.vertexBindings);
        plan.textures = std::move(spare.textures);
        lastDrawTookSpare_ = true;
    }
    return plan;
}

// A default plan appended in issue order, without spare lists: an appended plan brings its own.
WexorPicaVulkanDrawPlan& WexorPicaVisualFrameAccumulator::EmplaceDraw() {
    runEndedBeforeLastDraw_ = runEnded_;
    lastDrawOpenedRun_ = drawRuns_.empty() || (runEnded_ && !drawRuns_.back().empty());
    lastDrawTookSpare_ = false;
    if (lastDrawOpenedRun_) {
        // A frame is usually about as large as the one before it.
        drawRuns_.push_back(NewRun(drawRuns_.empty() ? 0 : drawRuns_.back().size()));
    }
    runEnded_ = false;
    std::vector<WexorPicaVulkanDrawPlan>& run = drawRuns_.back();
    WexorPicaVulkanDrawPlan& plan = run.emplace_back(WexorPicaVulkanDrawPlan::MembersOnly{});
    // The plans after this one are constructed over lines a frame's worth of other work has long pushed out
    // of the cache: asked for now, they arrive while plans are built, and the stores do not wait on them one
    // line at a time. Asked for one plan ahead, some of the lines had not arrived when the stores came; three
    // plans ahead gives them the builds of two plans more.
    if (run.size() + 2 < run.capacity()) {
        PrefetchWexorPicaBytes<sizeof(WexorPicaVulkanDrawPlan), WexorPicaPrefetchIntent::Write>(run.data() +
                                                                                                run.size() + 2);
    }
    return plan;
}

WexorPicaVisualFrameAccumulator::SpareLists WexorPicaVisualFrameAccumulator::TakeLists(WexorPicaVulkanDrawPlan& plan) {
    plan.vertexBindings.clear();
    plan.textures.clear();
    return {std::move(plan.vertexBindings), std::move(plan.textures)};
}

void WexorPicaVisualFrameAccumulator::RemoveLastDraw() {
    WexorPicaVulkanDrawPlan& plan = drawRuns_.back().back();
    if (lastDrawTookSpare_) {
        // Given back, so that the next draw takes the lists meant for this place.
        spares_[--nextSpare_] = TakeLists(plan);
    }
    drawRuns_.back().pop_back();
    if (lastDrawOpenedRun_) {
        drawRuns_.pop_back();
    }
    runEnded_ = runEndedBeforeLastDraw_;
    lastDrawOpenedRun_ = false;
    lastDrawTookSpare_ = false;
}

void WexorPicaVisualFrameAccumulator::Recycle(std::vector<WexorPicaVulkanDrawPlan>&& plans) {
    // Lists a later frame did not ask for are dropped: each place takes the lists of the newest frame.
    spares_.resize(plans.size());
    nextSpare_ = 0;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        spares_[i] = TakeLists(plans[i]);
    }
    plans.clear();
    if (plans.capacity() > spareRun_.capacity()) {
        spareRun_ = std::move(plans);
    }
}

std::vector<WexorPicaVulkanDrawPlan> WexorPicaVisualFrameAccumulator::NewRun(std::size_t reserve) {
    std::vector<WexorPicaVulkanDrawPlan> run = std::move(spareRun_);
    spareRun_ = {};
    run.reserve(reserve);
    return run;
}

void WexorPicaVisualFrameAccumulator::Append(WexorPicaMemoryFillSubmission fill) {
    memoryFills_.push_back(std::move(fill));
}

void WexorPicaVisualFrameAccumulator::Append(WexorPicaDisplayTransferSubmission transfer) {
    runEnded_ = runEnded_ || MayEndFrame(transfer);
    displayTransfers_.push_back(std::move(transfer));
}

// Everything is decided on positions first and each record is moved at most once: draws of the next frame
// the game issued before this scanout reached the screen stay pending with the fills and transfers from the
// first of them on, and the rest is cut into frames at the intermediate frame ends.
std::vector<WexorPicaVisualFrame> WexorPicaVisualFrameAccumulator::FinishFrames(
    const WexorPicaDisplayTransferSubmission& scanout, std::span<const std::uint32_t> scanoutAddresses,
    std::span<const WexorPicaViewportState> viewports) {
    std::vector<WexorPicaVisualFrame> frames;
    const std::size_t pendingDraws = PendingDrawCount();
    frameEndOutputs_.assign(scanoutAddresses.begin(), scanoutAddresses.end());
    frameEndOutputs_.push_back(scanout.output_physical_address);
    frameEndOutputsKnown_ = true;
    if (pendingDraws == 0) {
        return frames;
    }
    std::vector<const WexorPicaVulkanDrawPlan*> order;
    order.reserve(pendingDraws);
    for (const std::vector<WexorPicaVulkanDrawPlan>& run : drawRuns_) {
        for (const WexorPicaVulkanDrawPlan& plan : run) {
            order.push_back(&plan);
        }
    }
    const std::size_t doneEnd = LastTextureCopyEnd(displayTransfers_, false);
    const std::uint64_t doneDrawId = doneEnd != 0 ? displayTransfers_[doneEnd - 1].after_draw_submission_id : 0;

    const std::size_t drawCount = NextFrameSplit(order, scanout, viewports);
    std::size_t fillCount = memoryFills_.size();
    std::size_t transferCount = displayTransfers_.size();
    if (drawCount < order.size()) {
        const std::uint64_t splitId = order[drawCount]->submissionId;
        fillCount = static_cast<std::size_t>(
            std::find_if(memoryFills_.begin(), memoryFills_.end(),
                         [splitId](const auto& f) { return f.before_draw_submission_id >= splitId; }) -
            memoryFills_.begin());
        transferCount = static_cast<std::size_t>(
            std::find_if(displayTransfers_.begin(), displayTransfers_.end(),
                         [splitId](const auto& t) { return t.after_draw_submission_id >= splitId; }) -
            displayTransfers_.begin());
    }
    const DrawList draws(order.data(), drawCount);
    const std::span<const WexorPicaDisplayTransferSubmission> transfers(displayTransfers_.data(), transferCount);
    std::vector<FrameEnd> ends = IntermediateFrameEnds(draws, transfers, scanout, scanoutAddresses);
    if (!viewports.empty()) {
        for (FrameEnd& end : ends) {
            end.limit = WidenedLimit(end.limit, draws, scanout, viewports);
        }
    }
    ends.push_back({std::numeric_limits<std::uint64_t>::max(), scanout});
    const FrameRanges ranges = RangesOf(ends, draws, std::span(memoryFills_.data(), fillCount), transfers);

    // The next frame is usually about as large as the largest one just cut (the first of equal ones).
    std::size_t largest = 0;
    for (std::size_t i = 0, begin = 0; i < ends.size(); begin = ranges.drawEnds[i], ++i) {
        largest = std::max(largest, ranges.drawEnds[i] - begin);
    }
    std::vector<std::vector<WexorPicaVulkanDrawPlan>> drawPieces =
        CutRunPieces(drawRuns_, ranges.drawEnds, pendingDraws, largest);
    std::vector<std::vector<WexorPicaMemoryFillSubmission>> fillPieces = CutPieces(memoryFills_, ranges.fillEnds, 0);
    std::vector<std::vector<WexorPicaDisplayTransferSubmission>> transferPieces =
        CutPieces(displayTransfers_, ranges.transferEnds, 0);

    frames.resize(ends.size());
    for (std::size_t i = 0; i < ends.size(); ++i) {
        WexorPicaVisualFrame& frame = frames[i];
        frame.sequence = nextSequence_++;
        frame.scanout = ends[i].ender;
        frame.draws = std::move(drawPieces[i]);
        frame.memoryFills = std::move(fillPieces[i]);
        frame.displayTransfers = std::move(transferPieces[i]);
        frame.drawIdentities = identityMemo_.Compute(frame.draws);
        const std::size_t firstTransfer = i == 0 ? 0 : ranges.transferEnds[i - 1];
        frame.hasDependencyWork = doneEnd != 0;
        frame.dependencyDrawId = doneDrawId;
        frame.dependencyTransferCount = std::min(ranges.transferEnds[i], doneEnd) - std::min(firstTransfer, doneEnd);
    }
    if (drawPieces.back().empty()) {
        drawRuns_.push_back(NewRun(largest));
    } else {
        drawRuns_.push_back(std::move(drawPieces.back()));
    }
    memoryFills_ = std::move(fillPieces.back());
    displayTransfers_ = std::move(transferPieces.back());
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
    for (const std::vector<WexorPicaVulkanDrawPlan>& run : drawRuns_) {
        for (const WexorPicaVulkanDrawPlan& plan : run) {
            if (plan.submissionId <= lastId && (!anyDone || plan.submissionId > doneId)) {
                sample.draws.emplace_back().plan = &plan;
            }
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
    WexorPicaVisualFrameAccumulatorState state{nextSequence_, {}, memoryFills_, displayTransfers_};
    state.draws.reserve(PendingDrawCount());
    for (const std::vector<WexorPicaVulkanDrawPlan>& run : drawRuns_) {
        state.draws.insert(state.draws.end(), run.begin(), run.end());
    }
    return state;
}

bool WexorPicaVisualFrameAccumulator::RestoreState(WexorPicaVisualFrameAccumulatorState state) {
    if (state.nextSequence == 0) {
        return false;
    }
    nextSequence_ = state.nextSequence;
    // The runs Append would have formed, so that the restored frames are handed over as cheaply.
    std::vector<std::size_t> ends;
    std::size_t position = 0;
    runEnded_ = false;
    for (const WexorPicaDisplayTransferSubmission& transfer : state.displayTransfers) {
        if (!MayEndFrame(transfer)) {
            continue;
        }
        while (position < state.draws.size() &&
               state.draws[position].submissionId <= transfer.after_draw_submission_id) {
            ++position;
        }
        if (position == state.draws.size()) {
            runEnded_ = !state.draws.empty();
            break;
        }
        if (position != 0 && (ends.empty() || ends.back() != position)) {
            ends.push_back(position);
        }
    }
    drawRuns_.clear();
    if (ends.empty()) {
        drawRuns_.push_back(std::move(state.draws));
    } else {
        drawRuns_ = CutPieces(state.draws, ends, 0);
    }
    memoryFills_ = std::move(state.memoryFills);
    displayTransfers_ = std::move(state.displayTransfers);
    return true;
}

}  // namespace WexorNativeGame
