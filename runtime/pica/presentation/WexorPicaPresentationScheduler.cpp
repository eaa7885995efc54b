// The presentation scheduler: capture into visual frames, executions over view samples, display snapshots
// presented again, dependency flushes, counters, timings and savestate restore.

#include "runtime/pica/presentation/WexorPicaPresentationScheduler.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <limits>
#include <utility>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/pica/plan/StaticShadowActorCatalog.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawBridge.h"

namespace WexorNativeGame {

namespace {

using Frelk::RendererDuomar::PicaCompositionDrawReference;
using Frelk::RendererDuomar::PicaCompositionPurpose;
using Frelk::RendererDuomar::PicaPresentationMode;
using Frelk::RendererDuomar::PicaRenderBackend;
using Kind = WexorPicaPresentationExecutionKind;

constexpr std::string_view kNoHostFrame = "PICA presentation execution began without a host frame";
constexpr std::string_view kIncompleteSample = "PICA presentation sample is incomplete";
constexpr std::string_view kDrawTwice = "PICA draw would execute more than once in one presentation";
constexpr std::string_view kFlushCannotPresent = "PICA dependency flush cannot present a scanout";
constexpr std::string_view kNoSnapshot = "PICA display snapshot has not been executed";

// Adds the seconds a step took to its total, on every way out of the step. The clock is read only when
// timing was on as the step began.
class StepTimer {
public:
    // A null total_ records that timing was off at the start, so the destructor needs no second
    // look at the switch. The referenced total must outlive the timer.
    StepTimer(bool enabled, double& total) : total_(enabled ? &total : nullptr) {
        if (total_ != nullptr) {
            start_ = std::chrono::steady_clock::now();
        }
    }
    ~StepTimer() {
        if (total_ != nullptr) {
            const auto elapsed = std::chrono::steady_clock::now() - start_;
            *total_ += static_cast<double>(std::chrono::nanoseconds(elapsed).count()) / 1e9;
        }
    }
    // A copied timer would add the same interval to the total twice.
    StepTimer(const StepTimer&) = delete;
    StepTimer& operator=(const StepTimer&) = delete;

private:
    double* total_;
    std::chrono::steady_clock::time_point start_{};
};

// Clears the totals reached through the table of member pointers and leaves the timing switch
// alone, so Reset can call it while timing stays on.
void ZeroTotals(WexorPicaPresentationSchedulerTimings& timings) {
    for (const auto& total : kWexorPicaPresentationSchedulerTotals) {
        timings.*total.seconds = 0.0;
    }
}

// Presentation kinds show the picture; the others only render the game's own targets.
bool PresentsPicture(Kind kind) {
    return kind == Kind::CurrentFrame || kind == Kind::Interpolated || kind == Kind::Repeated;
}

// Describes one draw for the composition sequence. The namespace is part of the target, so equal
// guest addresses drawn for two namespaces still give different references.
PicaCompositionDrawReference BuildReference(const WexorPicaVulkanDrawPlan& plan, std::uint64_t namespaceId) {
    const WexorPicaDecodedDrawState& state = plan.drawState;
    PicaCompositionDrawReference reference;
    reference.drawId = plan.submissionId;
    reference.target = {namespaceId,
                        state.color_physical_address,
                        state.depth_physical_address,
                        state.width,
                        state.height,
                        static_cast<std::uint8_t>(state.color_format),
                        static_cast<std::uint8_t>(state.depth_format)};
    Frelk::RendererDuomar::CopyPicaCompositionTags(plan, reference);
    reference.staticShadowActor = IsWexorPicaStaticShadowActor(plan.nativeActorGeometry, plan.nativeActorIdentity);
    return reference;
}

// The completion id tells apart two transfers between the same pair of addresses. Sizes, formats
// and flags are not compared.
bool SameTransfer(const WexorPicaDisplayTransferSubmission& a, const WexorPicaDisplayTransferSubmission& b) {
    return a.completion_id == b.completion_id && a.input_physical_address == b.input_physical_address &&
           a.output_physical_address == b.output_physical_address;
}

// Shared by Present and PresentExisting. It differs from the call in ExecuteSnapshot by asking for
// presentation (true) and by not completing a raw copy, which only a dependency flush does.
bool SubmitPresentingTransfer(PicaRenderBackend& backend, const WexorPicaDisplayTransferSubmission& transfer,
                              std::uint64_t namespaceId, std::string* error) {
    return SubmitWexorPicaVulkanDisplayTransfer(backend, transfer, true, error, namespaceId, false,
                                                PicaPresentationMode::Default);
}

}  // namespace

// What the steps of one Execute call share. It holds references to the caller's backend and
// sample, so it must not outlive that call. Steps that may set topSnapshotExecuted take it
// non-const.
struct WexorPicaPresentationScheduler::Execution {
    PicaRenderBackend& backend;
    const WexorPicaVisualFrameViewSample& sample;
    std::uint64_t namespaceId;
    Kind kind;
    bool present;
    // Set once one of the sample's own transfers was its presentation transfer.
    bool topSnapshotExecuted = false;
};

// Yields a successor that is never 0: 1 gives 2, while both 0 and the largest 64-bit value give 1.
std::uint64_t NextWexorPicaCompositionSequenceId(std::uint64_t current) {
    if (current == 0 || current == std::numeric_limits<std::uint64_t>::max()) {
        return 1;
    }
    return current + 1;
}

void WexorPicaPresentationScheduler::Capture(WexorPicaVulkanDrawPlan&& plan) {
    // The slot is appended before the move reads the plan, so the argument must not be a draw that
    // the accumulator already holds.
    CaptureInPlace() = std::move(plan);
}

void WexorPicaPresentationScheduler::Capture(const WexorPicaVulkanDrawPlan& plan) {
    // Copied before anything is appended: the plan may be one the scheduler already holds.
    WexorPicaVulkanDrawPlan copy = plan;
    CaptureInPlace() = std::move(copy);
}

// Counts and appends an empty draw that the caller then fills through the reference. A caller that
// cannot fill it undoes both effects with WithdrawCapture.
WexorPicaVulkanDrawPlan& WexorPicaPresentationScheduler::CaptureInPlace() {
    ++stats_.produced_guest_draws;
    return accumulator_.AppendDraw();
}

// Takes back the last appended draw, so it must run before another draw is captured; otherwise the
// wrong one is removed.
void WexorPicaPresentationScheduler::WithdrawCapture() {
    --stats_.produced_guest_draws;
    accumulator_.RemoveLastDraw();
}

void WexorPicaPresentationScheduler::Capture(WexorPicaMemoryFillSubmission fill) {
    ++stats_.captured_memory_fills;
    accumulator_.Append(std::move(fill));
}

void WexorPicaPresentationScheduler::Capture(WexorPicaDisplayTransferSubmission transfer) {
    ++stats_.captured_display_transfers;
    accumulator_.Append(std::move(transfer));
}

std::optional<WexorPicaVisualFrame> WexorPicaPresentationScheduler::FinishFrame(
    const WexorPicaDisplayTransferSubmission& scanout) {
    // Handed-back lists go to the accumulator first, so that it has their storage at hand before
    // it closes the frame.
    RecycleHandedBackDraws();
    std::optional<WexorPicaVisualFrame> frame = accumulator_.Finish(scanout);
    if (frame) {
        ++stats_.completed_visual_frames;
    }
    return frame;
}

std::vector<WexorPicaVisualFrame> WexorPicaPresentationScheduler::FinishFrames(
    const WexorPicaDisplayTransferSubmission& scanout, std::span<const std::uint32_t> scanoutAddresses,
    std::span<const WexorPicaViewportState> viewports) {
    RecycleHandedBackDraws();
    std::vector<WexorPicaVisualFrame> frames = accumulator_.FinishFrames(scanout, scanoutAddresses, viewports);
    // Three frames add 3 to the completed count and 2 to the superseded one. The test for an empty
    // result also keeps size() - 1 from wrapping around.
    if (!frames.empty()) {
        stats_.completed_visual_frames += frames.size();
        stats_.superseded_visual_frames += frames.size() - 1;
    }
    return frames;
}

// Takes a used list of plans back for reuse of its storage. Only handedBack_ is touched here,
// under its mutex; the accumulator, which has no lock, receives the list later in
// RecycleHandedBackDraws.
void WexorPicaPresentationScheduler::RecycleDraws(std::vector<WexorPicaVulkanDrawPlan>&& plans) {
    // Declared before the lock, so that a list pushed out is destroyed once the lock is released.
    std::vector<WexorPicaVulkanDrawPlan> dropped;
    const std::lock_guard lock(handedBackMutex_);
    auto& lists = handedBack_.lists;
    // When the slots are full, the oldest list makes room. With three slots holding A, B and C, a
    // new D moves A into dropped, shifts B and C down and lands in the third slot.
    if (handedBack_.count == lists.size()) {
        dropped = std::move(lists.front());
        std::move(lists.begin() + 1, lists.end(), lists.begin());
        --handedBack_.count;
    }
    lists[handedBack_.count++] = std::move(plans);
}

// Swaps the whole record for an empty one, so the lock is held only for the exchange. Whatever the
// caller then does with the lists, including destroying them, happens outside it.
WexorPicaPresentationScheduler::HandedBackDraws WexorPicaPresentationScheduler::TakeHandedBackDraws() {
    const std::lock_guard lock(handedBackMutex_);
    return std::exchange(handedBack_, {});
}

// Works on the accumulator without a lock, so it must run where the accumulator is otherwise used.
// Only the first taken.count entries hold lists.
void WexorPicaPresentationScheduler::RecycleHandedBackDraws() {
    HandedBackDraws taken = TakeHandedBackDraws();
    for (std::size_t i = 0; i < taken.count; ++i) {
        accumulator_.Recycle(std::move(taken.lists[i]));
    }
}

void WexorPicaPresentationScheduler::BeginPresentation(std::uint64_t hostFrameId) {
    // A repeated call for the same host frame must keep the executed ids; clearing them would let
    // a draw run a second time within that presentation.
    if (presentation_ == hostFrameId) {
        return;
    }
    presentation_ = hostFrameId;
    for (auto& [namespaceId, draws] : executedDraws_) {
        // The vectors are emptied but stay in the map, so their storage serves the next host
        // frame.
        draws.clear();
    }
}

// Being const, this leaves the pending work in place. A dependency flush that succeeds retires it
// through CompleteDependencyWork in Complete.
bool WexorPicaPresentationScheduler::ViewDependencyWork(WexorPicaVisualFrameViewSample& sample) const {
    return accumulator_.ViewDependencyWork(sample);
}

// Runs one sample: check the draws, publish their sequence, prepare them if a picture is shown,
// submit everything in guest order, then finish the scanout. The first failing step ends it. Draw
// ids accepted by the check stay recorded even if a later step fails, so the same sample is
// refused when executed again in that host frame.
bool WexorPicaPresentationScheduler::Execute(PicaRenderBackend& backend, const WexorPicaVisualFrameViewSample& sample,
                                             std::uint64_t namespaceId, Kind kind, bool present, std::string* error) {
    StepTimer timer(timings_.timing_enabled, timings_.execute_seconds);
    // The host frame is unset until BeginPresentation, and again after Reset or a successful
    // RestoreState.
    if (!presentation_) {
        return Fail(error, kNoHostFrame);
    }
    // Fills alone cannot be what the guest waits for.
    if (kind == Kind::DependencyFlush && sample.draws.empty() && sample.displayTransfers.empty()) {
        return Fail(error, kIncompleteSample);
    }
    Execution execution{backend, sample, namespaceId, kind, present};
    // The order matters: ValidateDraws rules out null plans, which PublishSequence dereferences,
    // and PublishSequence fills references_, which PrepareDraws reads.
    if (!ValidateDraws(execution, error) || !PublishSequence(execution, error)) {
        return false;
    }
    if (PresentsPicture(kind) && !PrepareDraws(execution, error)) {
        return false;
    }
    // The list counters move only once the checks, publication and any preparation have succeeded;
    // a failure while submitting still leaves the list counted.
    ++stats_.execution_lists;
    ++WexorPicaPresentationListCounter(stats_, kind);
    stats_.interpolated_draws += sample.interpolatedDraws;
    return RunInGuestOrder(execution, error) && Complete(execution, error);
}

bool WexorPicaPresentationScheduler::ValidateDraws(const Execution& execution, std::string* error) {
    StepTimer timer(timings_.timing_enabled, timings_.validation_seconds);
    const std::vector<WexorPicaVisualDrawView>& views = execution.sample.draws;
    // Ids are kept per namespace, so one draw may run once in each. The first use of a namespace
    // creates its empty vector.
    std::vector<std::uint64_t>& executed = executedDraws_[execution.namespaceId];
    // The sample's ids, sorted, are checked against themselves and against the namespace's sorted ids
    // before any is kept, so a failure keeps nothing of this sample. Sorted vectors that keep their
    // storage across host frames cost no allocation per draw, as a node per id would.
    sampleIds_.clear();
    bool repeated = false;
    for (const WexorPicaVisualDrawView& view : views) {
        // A null plan is refused on the same path as a repeat, which lets the later steps
        // dereference every plan without a test.
        if (view.plan == nullptr) {
            repeated = true;
            break;
        }
        sampleIds_.push_back(view.plan->submissionId);
    }
    // A sample lists its draws in submission order, so the ids mostly rise already; ids that rise strictly
    // are sorted and repeat none, which one pass shows. Any other order is sorted first.
    if (!repeated &&
        std::adjacent_find(sampleIds_.begin(), sampleIds_.end(), std::greater_equal<>()) != sampleIds_.end()) {
        // Ids 4, 9, 7 arrive here, become 4, 7, 9 and pass; ids 4, 7, 7 arrive here too, and the
        // second search finds their repeat.
        std::sort(sampleIds_.begin(), sampleIds_.end());
        repeated = std::adjacent_find(sampleIds_.begin(), sampleIds_.end()) != sampleIds_.end();
    }
    // Walks both sorted lists in step, advancing the one with the smaller id. For sample ids 5, 8
    // and executed ids 3, 8 it skips 3, then 5, and meets 8 in both, which is a repeat.
    for (std::size_t i = 0, j = 0; !repeated && i < sampleIds_.size() && j < executed.size();) {
        if (sampleIds_[i] < executed[j]) {
            ++i;
        } else if (executed[j] < sampleIds_[i]) {
            ++j;
        } else {
            repeated = true;
        }
    }
    if (repeated) {
        ++stats_.duplicate_draw_attempts;
        return Fail(error, kDrawTwice);
    }
    // The merged result must be sorted again, because the next call's walk relies on it. A merge
    // cannot write into its own input, so it goes through mergedIds_.
    if (executed.empty()) {
        executed.assign(sampleIds_.begin(), sampleIds_.end());
    } else {
        mergedIds_.clear();
        std::merge(executed.begin(), executed.end(), sampleIds_.begin(), sampleIds_.end(),
                   std::back_inserter(mergedIds_));
        // The swap hands the old storage to mergedIds_, where the next merge reuses it.
        executed.swap(mergedIds_);
    }
    return true;
}

// Builds one reference for each view, at the same index, and announces them to the backend before
// any of the draws is submitted.
bool WexorPicaPresentationScheduler::PublishSequence(const Execution& execution, std::string* error) {
    const std::vector<WexorPicaVisualDrawView>& views = execution.sample.draws;
    stats_.selected_draws += views.size();
    references_.clear();
    references_.reserve(views.size());
    for (const WexorPicaVisualDrawView& view : views) {
        references_.push_back(BuildReference(*view.plan, execution.namespaceId));
    }

    // Started only here, so building the references does not count as publication time.
    StepTimer timer(timings_.timing_enabled, timings_.composition_publication_seconds);
    Frelk::RendererDuomar::PicaCompositionSequenceView sequence;
    sequence.schema = Frelk::RendererDuomar::kPicaCompositionSequenceSchema;
    sequence.sequenceId = nextSequenceId_;
    // The id advances before the backend answers, so a refused publication still uses up its
    // number.
    nextSequenceId_ = NextWexorPicaCompositionSequenceId(nextSequenceId_);
    // The sequence only points into references_, which therefore must not change during the call.
    sequence.draws = references_.data();
    sequence.drawCount = references_.size();
    sequence.purpose = PresentsPicture(execution.kind) ? PicaCompositionPurpose::Presentation
                                                       : PicaCompositionPurpose::DependencyFlush;
    if (!execution.backend.PublishPicaCompositionSequence(sequence, error)) {
        ++stats_.composition_publication_failures;
        return false;
    }
    ++stats_.composition_sequences_published;
    stats_.composition_draw_references_published += references_.size();
    return true;
}

bool WexorPicaPresentationScheduler::PrepareDraws(const Execution& execution, std::string* error) {
    StepTimer timer(timings_.timing_enabled, timings_.draw_preparation_seconds);
    const std::vector<WexorPicaVisualDrawView>& views = execution.sample.draws;
    for (std::size_t i = 0; i < views.size(); ++i) {
        // references_[i] belongs to views[i], since PublishSequence filled the list from the same
        // views. The backend can decline the preparation of a single draw without failing the
        // execution.
        if (!execution.backend.WantsPicaSequenceDrawPreparation(references_[i])) {
            continue;
        }
        const WexorPicaVulkanDrawOverrides overrides = views[i].Overrides();
        // A failure here ends the execution before any fill, draw or transfer of the sample has
        // been submitted.
        if (!PrepareWexorPicaVulkanSequenceDraw(execution.backend, *views[i].plan, error, execution.namespaceId,
                                                &overrides)) {
            return false;
        }
        ++stats_.prepared_draws;
    }
    return true;
}

// Merges fills, draws and transfers by submission id. For draws 10 and 20, fills before 20 and 25,
// and transfers after 10 and 20, the order is draw 10, transfer 10, fill 20, draw 20, transfer 20,
// fill 25. Both indices only rise, so nothing runs twice.
bool WexorPicaPresentationScheduler::RunInGuestOrder(Execution& execution, std::string* error) {
    const auto fills = execution.sample.memoryFills;
    const auto transfers = execution.sample.displayTransfers;
    std::size_t nextFill = 0;
    std::size_t nextTransfer = 0;
    // Runs the transfers from the next one on while they come after draws the predicate accepts.
    const auto runTransfersWhile = [&](auto afterDrawAccepted) {
        // Stops at the first transfer that is not accepted, so the list must be ordered by its
        // draw ids; a later entry with a smaller id would wait behind it.
        for (; nextTransfer < transfers.size() && afterDrawAccepted(transfers[nextTransfer].after_draw_submission_id);
             ++nextTransfer) {
            if (!ExecuteSnapshot(execution, transfers[nextTransfer], error)) {
                return false;
            }
        }
        return true;
    };
    const auto runFillsWhile = [&](auto beforeDrawAccepted) {
        // A failed fill ends the run with nextFill still on it; the error message comes from the
        // backend call.
        for (; nextFill < fills.size() && beforeDrawAccepted(fills[nextFill].before_draw_submission_id); ++nextFill) {
            if (!SubmitFill(execution, fills[nextFill], error)) {
                return false;
            }
        }
        return true;
    };
    const auto any = [](std::uint64_t) { return true; };

    const std::vector<WexorPicaVisualDrawView>& views = execution.sample.draws;
    for (std::size_t i = 0; i < views.size(); ++i) {
        // While this draw is in the backend, the next views and their plans come in by stages, each
        // reading only what the stage before asked for a draw earlier: a view's flags four draws ahead,
        // its plan three ahead, the records the plan points at two ahead, the byte vectors those records
        // share one ahead.
        if (i + 4 < views.size()) {
            views[i + 4].PrefetchReplacementFlags();
        }
        if (i + 3 < views.size()) {
            PrefetchWexorPicaVulkanDrawPlan(*views[i + 3].plan);
        }
        if (i + 2 < views.size()) {
            PrefetchWexorPicaVulkanDrawPlanRecords(*views[i + 2].plan, views[i + 1].plan);
        }
        if (i + 1 < views.size()) {
            PrefetchWexorPicaVulkanDrawPlanPayloads(*views[i + 1].plan);
        }
        const WexorPicaVisualDrawView& view = views[i];
        const std::uint64_t draw = view.plan->submissionId;
        // The strict comparison catches transfers that follow a draw absent from this sample: with
        // draws 10 and 20, a transfer after 15 runs before 20. A transfer after this very draw
        // must wait until the draw is submitted, hence the second run with equality.
        if (!runTransfersWhile([draw](std::uint64_t after) { return after < draw; }) ||
            !runFillsWhile([draw](std::uint64_t before) { return before <= draw; }) ||
            !SubmitDraw(execution, view, error) ||
            !runTransfersWhile([draw](std::uint64_t after) { return after == draw; })) {
            return false;
        }
    }
    // Takes what is left: work placed beyond the last draw, or the whole of a sample without
    // draws. In that case the fills run before the transfers, whatever their ids.
    return runFillsWhile(any) && runTransfersWhile(any);
}

bool WexorPicaPresentationScheduler::SubmitDraw(const Execution& execution, const WexorPicaVisualDrawView& view,
                                                std::string* error) {
    // The overrides are local and passed by pointer, so they hold only for this submission.
    // viewScratch_ is lent to each draw in turn and released by Reset.
    const WexorPicaVulkanDrawOverrides overrides = view.Overrides();
    if (!timings_.timing_enabled) {
        if (!SubmitWexorPicaVulkanDrawPlan(execution.backend, *view.plan, error, execution.namespaceId, &overrides,
                                           nullptr, &viewScratch_)) {
            return false;
        }
        ++stats_.executed_draws;
        return true;
    }
    // The bridge's laps cover the whole call, so their sum is the call's time without two more clock reads
    // per draw.
    WexorPicaVulkanDrawBridgeTiming bridge;
    const bool submitted = SubmitWexorPicaVulkanDrawPlan(execution.backend, *view.plan, error, execution.namespaceId,
                                                         &overrides, &bridge, &viewScratch_);
    // The seconds are added before the result is looked at, so a failed submission still counts as
    // time spent but not as an executed draw.
    timings_.draw_submission_seconds += bridge.uniformSeconds + bridge.viewSeconds + bridge.backendSeconds;
    timings_.draw_uniform_packing_seconds += bridge.uniformSeconds;
    timings_.draw_view_construction_seconds += bridge.viewSeconds;
    timings_.draw_backend_submission_seconds += bridge.backendSeconds;
    if (!submitted) {
        return false;
    }
    ++stats_.executed_draws;
    return true;
}

bool WexorPicaPresentationScheduler::SubmitFill(const Execution& execution, const WexorPicaMemoryFillSubmission& fill,
                                                std::string* error) {
    StepTimer timer(timings_.timing_enabled, timings_.memory_fill_seconds);
    if (!SubmitWexorPicaVulkanMemoryFill(execution.backend, fill, error, execution.namespaceId)) {
        return false;
    }
    ++stats_.memory_fills_executed;
    return true;
}

// Performs a transfer without presenting it and remembers it as the snapshot of its output
// address. RunInGuestOrder uses it for the sample's own transfers, Complete for a scanout that was
// not among them.
bool WexorPicaPresentationScheduler::ExecuteSnapshot(Execution& execution,
                                                     const WexorPicaDisplayTransferSubmission& transfer,
                                                     std::string* error) {
    StepTimer timer(timings_.timing_enabled, timings_.snapshot_transfer_seconds);
    // Only a dependency flush raises a pending texture copy's interrupt: that is the work the guest waits for.
    const bool rawCopyCompletion = execution.kind == Kind::DependencyFlush &&
                                   transfer.transfer.texture_copy_bytes != 0 && transfer.signal_interrupt;
    if (!SubmitWexorPicaVulkanDisplayTransfer(execution.backend, transfer, false, error, execution.namespaceId,
                                              rawCopyCompletion, PicaPresentationMode::Default)) {
        return false;
    }
    // Recorded only after the backend accepted the transfer. A later one to the same output
    // replaces it: once completion 9 follows 7 there, HasSnapshot no longer finds 7.
    snapshots_[MakeSnapshotTarget(transfer, execution.namespaceId)] = transfer.completion_id;
    ++stats_.display_snapshots_executed;
    // Lets Complete skip a second copy of the scanout.
    if (SameTransfer(transfer, execution.sample.scanout)) {
        execution.topSnapshotExecuted = true;
    }
    return true;
}

bool WexorPicaPresentationScheduler::Complete(Execution& execution, std::string* error) {
    if (execution.kind == Kind::DependencyFlush) {
        // On this refusal the accumulator's pending work stays pending, because
        // CompleteDependencyWork is not reached.
        if (execution.present) {
            return Fail(error, kFlushCannotPresent);
        }
        // Reached only after every fill, draw and transfer of the flush was submitted, so a failed
        // flush does not retire its work.
        accumulator_.CompleteDependencyWork();
        return true;
    }
    if (execution.topSnapshotExecuted) {
        ++stats_.redundant_top_snapshot_copies_avoided;
    } else if (!ExecuteSnapshot(execution, execution.sample.scanout, error)) {
        return false;
    }
    // Without presentation the snapshot is still recorded, and PresentExisting can show it later.
    return !execution.present || Present(execution, error);
}

// Complete calls this once the scanout's snapshot exists, so it needs no lookup of its own.
bool WexorPicaPresentationScheduler::Present(const Execution& execution, std::string* error) {
    StepTimer timer(timings_.timing_enabled, timings_.present_transfer_seconds);
    if (!SubmitPresentingTransfer(execution.backend, execution.sample.scanout, execution.namespaceId, error)) {
        return false;
    }
    ++stats_.presented_transfers;
    return true;
}

// Shows an earlier snapshot again without drawing. It consults neither the host frame nor the
// executed ids, so the same transfer may be presented repeatedly while its snapshot is the latest
// for that output.
bool WexorPicaPresentationScheduler::PresentExisting(PicaRenderBackend& backend,
                                                     const WexorPicaDisplayTransferSubmission& transfer,
                                                     std::uint64_t namespaceId, std::string* error) {
    StepTimer timer(timings_.timing_enabled, timings_.present_existing_seconds);
    if (!HasSnapshot(transfer, namespaceId)) {
        return Fail(error, kNoSnapshot);
    }
    if (!SubmitPresentingTransfer(backend, transfer, namespaceId, error)) {
        return false;
    }
    ++stats_.presented_transfers;
    ++stats_.reused_snapshots;
    return true;
}

bool WexorPicaPresentationScheduler::HasSnapshot(const WexorPicaDisplayTransferSubmission& transfer,
                                                 std::uint64_t namespaceId) const {
    const auto snapshot = snapshots_.find(MakeSnapshotTarget(transfer, namespaceId));
    // The address alone is not enough: the completion id must match too, or a newer picture at
    // that address would be taken for the requested one.
    return snapshot != snapshots_.end() && snapshot->second == transfer.completion_id;
}

WexorPicaSnapshotTarget WexorPicaPresentationScheduler::MakeSnapshotTarget(
    const WexorPicaDisplayTransferSubmission& transfer, std::uint64_t namespaceId) {
    // The input address is left out of the key, so transfers from different sources to one output
    // share an entry and the latest wins.
    return {namespaceId, transfer.output_physical_address};
}

void WexorPicaPresentationScheduler::SetTimingEnabled(bool enabled) {
    // Setting the current value again keeps the totals. A real change clears them in both
    // directions, so they have to be read before timing is switched off.
    if (timings_.timing_enabled == enabled) {
        return;
    }
    ZeroTotals(timings_);
    timings_.timing_enabled = enabled;
}

// Drops captured work, handed-back lists, executed ids and snapshots. The counters and the next
// sequence id carry on, so sequence numbers do not start over, and PresentExisting fails until a
// transfer has been executed again.
void WexorPicaPresentationScheduler::Reset() {
    accumulator_ = WexorPicaVisualFrameAccumulator{};
    TakeHandedBackDraws();  // destroyed here, once the lock is released
    presentation_.reset();
    executedDraws_.clear();
    references_.clear();
    snapshots_.clear();
    viewScratch_.Release();
    ZeroTotals(timings_);
    ++stats_.resets;
}

// Saves the accumulator's state and the snapshot table. The host frame and its executed ids are
// left out, since they belong to the running presentation.
WexorPicaPresentationSchedulerState WexorPicaPresentationScheduler::CaptureState() const {
    WexorPicaPresentationSchedulerState state;
    state.accumulator = accumulator_.CaptureState();
    state.presentedSnapshots = snapshots_;
    return state;
}

bool WexorPicaPresentationScheduler::RestoreState(WexorPicaPresentationSchedulerState state) {
    // The accumulator is restored first because it alone can refuse; in that case the snapshots,
    // host frame and executed ids here stay as they were.
    if (!accumulator_.RestoreState(std::move(state.accumulator))) {
        return false;
    }
    snapshots_ = std::move(state.presentedSnapshots);
    // The restored state may bring back submission ids that already ran, so the executed ids go,
    // and BeginPresentation must be called before the next Execute.
    presentation_.reset();
    executedDraws_.clear();
    return true;
}

}  // namespace WexorNativeGame
