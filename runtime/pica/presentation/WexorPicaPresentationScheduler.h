#pragma once

// Stands between the window session and a PICA render backend. On the capture side it hands every draw
// plan, memory fill and display transfer of a guest refresh to the visual frame accumulator and finishes
// visual frames when the top screen's scanout arrives. On the execution side it runs one view sample at
// a time on the backend: it publishes the sample's composition sequence, prepares the draws the backend
// asks for, submits draws, fills and transfers in guest order, records each executed display transfer as
// a snapshot that a later host frame can present again, and presents the sample's scanout when asked.
//
// It promises that no draw runs twice under one target namespace within one presentation (one host
// frame): namespace 1 holds the game's own render targets, namespace 2 the presented picture. Every
// failure is false with a message in *error (which may be null); work done before a failure stays done
// and nothing is rolled back. The scheduler takes no lock but for the plan lists handed back: capture
// runs on the main thread, execution on the thread that runs render commands, and its caller never runs
// the two at once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "frelk/interfaces/PicaRenderBackend.h"
#include "runtime/pica/decoding/WexorPicaViewportState.h"
#include "runtime/pica/frames/WexorPicaVisualFrame.h"
#include "runtime/pica/frames/WexorPicaVisualFrameAccumulator.h"
#include "runtime/pica/frames/WexorPicaVisualFrameViewSample.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawBridge.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"
#include "runtime/pica/presentation/WexorPicaPresentationSchedulerState.h"
#include "runtime/pica/presentation/WexorPicaPresentationSchedulerStats.h"
#include "runtime/pica/submission/WexorPicaGpuWorkSubmission.h"

namespace WexorNativeGame {

// The composition sequence identity that follows current: identities run 1, 2, 3, ... and never 0.
std::uint64_t NextWexorPicaCompositionSequenceId(std::uint64_t current);

class WexorPicaPresentationScheduler {
public:
    void Capture(WexorPicaVulkanDrawPlan&& plan);
    void Capture(const WexorPicaVulkanDrawPlan& plan);
    // Captures a default plan for the caller to build in place (see the accumulator's AppendDraw); the
    // reference holds until the scheduler next changes. WithdrawCapture, before any other change, takes
    // that plan back as if it had never been captured.
    WexorPicaVulkanDrawPlan& CaptureInPlace();
    void WithdrawCapture();
    void Capture(WexorPicaMemoryFillSubmission fill);
    void Capture(WexorPicaDisplayTransferSubmission transfer);

    // The newest frame the scanout ends, if any.
    std::optional<WexorPicaVisualFrame> FinishFrame(const WexorPicaDisplayTransferSubmission& scanout);
    // Every frame the scanout ends, oldest first; all but the newest count as superseded.
    std::vector<WexorPicaVisualFrame> FinishFrames(const WexorPicaDisplayTransferSubmission& scanout,
                                                   std::span<const std::uint32_t> scanoutAddresses,
                                                   std::span<const WexorPicaViewportState> viewports);
    // Hands back the plans of a finished frame nothing reads any more, from any thread: the next finish on
    // the capture side recycles their room into the plans it captures (see the accumulator's Recycle), so
    // that the frees and the allocations of those lists stay on the thread that builds them. Of lists
    // handed back before that finish the newest two are kept; an older one is destroyed here.
    void RecycleDraws(std::vector<WexorPicaVulkanDrawPlan>&& plans);

    // Starts the presentation of a host frame; a new id forgets which draws ran, the same id changes nothing.
    void BeginPresentation(std::uint64_t hostFrameId);
    // Fills the sample with the pending work the guest waits for; false when there is none.
    bool ViewDependencyWork(WexorPicaVisualFrameViewSample& sample) const;

    // Runs the sample on the backend under the namespace. Refuses to run without a presentation, a
    // dependency flush with neither draws nor transfers, and a sample in which a draw would run a second
    // time in this presentation and namespace; a dependency flush that was asked to present fails after
    // its work has run.
    bool Execute(Frelk::RendererDuomar::PicaRenderBackend& backend, const WexorPicaVisualFrameViewSample& sample,
                 std::uint64_t namespaceId, WexorPicaPresentationExecutionKind kind, bool present, std::string* error);
    // Presents a display transfer again from its snapshot; fails when that very transfer (same completion
    // id) has not been executed at its snapshot target.
    bool PresentExisting(Frelk::RendererDuomar::PicaRenderBackend& backend,
                         const WexorPicaDisplayTransferSubmission& transfer, std::uint64_t namespaceId,
                         std::string* error);
    bool HasSnapshot(const WexorPicaDisplayTransferSubmission& transfer, std::uint64_t namespaceId) const;
    static WexorPicaSnapshotTarget MakeSnapshotTarget(const WexorPicaDisplayTransferSubmission& transfer,
                                                      std::uint64_t namespaceId);

    // A change of the flag zeroes every total; the same value changes nothing.
    void SetTimingEnabled(bool enabled);
    // Drops pending work, snapshots, the executed draws and the presentation; zeroes the timing totals but
    // keeps the flag; counts a reset. Other counters and the composition sequence identities carry on.
    void Reset();

    WexorPicaPresentationSchedulerState CaptureState() const;
    // Restores the accumulator and the snapshots and leaves no presentation current; false, changing
    // nothing, when the state's next visual frame sequence is 0.
    bool RestoreState(WexorPicaPresentationSchedulerState state);

    std::size_t PendingDrawCount() const { return accumulator_.PendingDrawCount(); }
    bool HasPendingRawCopyCompletion() const { return accumulator_.HasPendingRawCopyCompletion(); }
    const WexorPicaPresentationSchedulerStats& Stats() const { return stats_; }
    const WexorPicaPresentationSchedulerTimings& Timings() const { return timings_; }

private:
    struct Execution;

    bool ValidateDraws(const Execution& execution, std::string* error);
    bool PublishSequence(const Execution& execution, std::string* error);
    bool PrepareDraws(const Execution& execution, std::string* error);
    bool RunInGuestOrder(Execution& execution, std::string* error);
    bool SubmitDraw(const Execution& execution, const WexorPicaVisualDrawView& view, std::string* error);
    bool SubmitFill(const Execution& execution, const WexorPicaMemoryFillSubmission& fill, std::string* error);
    bool ExecuteSnapshot(Execution& execution, const WexorPicaDisplayTransferSubmission& transfer, std::string* error);
    bool Complete(Execution& execution, std::string* error);
    bool Present(const Execution& execution, std::string* error);

    // The lists handed back and not yet recycled, oldest first, taken out from behind the lock.
    struct HandedBackDraws {
        std::array<std::vector<WexorPicaVulkanDrawPlan>, 2> lists;
        std::size_t count = 0;
    };
    HandedBackDraws TakeHandedBackDraws();
    // Gives the lists handed back since the last finish to the accumulator.
    void RecycleHandedBackDraws();

    WexorPicaVisualFrameAccumulator accumulator_;
    // The plan lists handed back and not yet recycled, oldest first: the one part another thread touches.
    std::mutex handedBackMutex_;
    HandedBackDraws handedBack_;
    WexorPicaPresentationSchedulerStats stats_;
    WexorPicaPresentationSchedulerTimings timings_;
    std::optional<std::uint64_t> presentation_;
    std::uint64_t nextSequenceId_ = 1;
    // The submission ids each namespace executed in the current host frame, ascending.
    std::map<std::uint64_t, std::vector<std::uint64_t>> executedDraws_;
    std::vector<std::uint64_t> sampleIds_;  // scratch of ValidateDraws
    std::vector<std::uint64_t> mergedIds_;  // scratch of ValidateDraws
    std::vector<Frelk::RendererDuomar::PicaCompositionDrawReference> references_;
    WexorPicaPresentedSnapshots snapshots_;
    // What consecutive draws share: the view with the light binding the last submitted draw carried, kept
    // by the next draw with the same one, and the uniform blocks last packed from held records.
    WexorPicaVulkanDrawViewScratch viewScratch_;
};

}  // namespace WexorNativeGame
