// The window session's visual presentation. The main thread selects the top screen's display transfer,
// finishes the visual frames it ends and posts closures; the closures execute and present on whichever
// thread runs render commands. A closure receives copies of everything it needs from the guest, so it
// never reads guest memory, and it alone touches the retained frames, the samples and the render-side
// counters once posted.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/presentation/NativePlayerPlacement.h"
#include "app/presentation/SceneEnvironmentTimeCapture.h"
#include "app/presentation/TopScreenFrontendComposition.h"
#include "app/window/NativeA32WindowSession.h"
#include "frelk/interfaces/NativeFrameTemporalSample.h"
#include "frelk/interfaces/PicaRenderBackend.h"
#include "frelk/interfaces/TitleRenderBackend.h"
#include "frelk/interfaces/TitleSceneViewSubmission.h"
#include "frelk/wexor/grass/GrassInteractionBridge.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "game/hooks/NativeActorInteractions.h"
#include "game/topscreen/runtimes/TopScreenFrontendBackdrop.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/pica/frames/WexorPicaVisualFrameView.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/pica/trace/WexorPicaSemanticTraceWriter.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "vuri/window/gui/FrontendScreenProbe.h"

namespace WexorA32Window {

namespace {

using Frelk::RendererDuomar::PicaFrameTemporalSample;
using Frelk::RendererDuomar::PicaFrameTemporalSampleKind;
using Frelk::RendererDuomar::PicaTextureCopyReference;
using Frelk::Wexor::BuildNativeFrameTemporalSample;
using WexorNativeGame::WexorPicaDisplayTransferSubmission;
using WexorNativeGame::WexorPicaViewportState;
using WexorNativeGame::WexorPicaVisualFrame;
using WexorNativeGame::WexorPicaVisualFrameViewSample;
using Kind = WexorNativeGame::WexorPicaPresentationExecutionKind;
using Clock = std::chrono::steady_clock;

// Snapshot slots: what was executed without being shown, and what was presented.
constexpr std::uint64_t kExecutedSlot = 1;
constexpr std::uint64_t kPresentedSlot = 2;
// Capacity of recentTopOutputAddresses_, the list handed to FinishFrames with each newly selected
// transfer.
constexpr std::size_t kRecentTopOutputLimit = 4;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The two viewports of the top screen's front-end backdrop, whose draws belong to the next frame while
// the backdrop is suppressed.
constexpr WexorPicaViewportState kBackdropViewports[] = {
    {240.0f, 160.0f, 0.0f, 0.0f, 0, 40, false},
    {120.0f, 160.0f, 0.0f, 0.0f, 0, 40, false},
};

// Appends a new address; four held drop the oldest first; an address already held keeps its place.
void RememberTopOutput(std::vector<std::uint32_t>& recent, std::uint32_t address) {
    // With A, B, C, D held, adding E gives B, C, D, E. Adding B after that changes nothing, so B
    // is still the next one to be dropped: the order is by first arrival, not by last use.
    if (std::find(recent.begin(), recent.end(), address) != recent.end()) {
        return;
    }
    if (recent.size() >= kRecentTopOutputLimit) {
        recent.erase(recent.begin());
    }
    recent.push_back(address);
}

// The pointer refers into the map itself, so it holds only while that entry stays there; callers
// copy the transfer before posting any work.
const WexorPicaDisplayTransferSubmission* FindTransfer(
    const std::map<std::uint32_t, WexorPicaDisplayTransferSubmission>& transfers, std::uint32_t address) {
    const auto found = transfers.find(address);
    return found == transfers.end() ? nullptr : &found->second;
}

// Looks the first address up, then the second when it is set and differs.
const WexorPicaDisplayTransferSubmission* SelectTransfer(
    const std::map<std::uint32_t, WexorPicaDisplayTransferSubmission>& transfers, std::uint32_t first,
    std::uint32_t second, bool secondNeedsValue) {
    if (const auto* found = FindTransfer(transfers, first)) {
        return found;
    }
    // The top screen passes false, so a differing second address of 0 is still looked up; the
    // bottom screen passes true, so a second address of 0 counts as absent and the result is null.
    if (second != first && (!secondNeedsValue || second != 0)) {
        return FindTransfer(transfers, second);
    }
    return nullptr;
}

}  // namespace

// One top-screen presentation, filled on the main thread and then owned by the posted closure.
// Whether newFrame is set decides the path in PresentTopScreen: a new frame is executed and shown,
// otherwise the last transition is sampled again.
struct NativeA32WindowSession::TopPresentation {
    WexorPicaDisplayTransferSubmission transfer;
    bool signalsGuestInterrupt = false;
    std::vector<WexorPicaVisualFrame> earlierFrames;  // oldest first
    // The last frame the selected transfer finished. Empty when the same transfer is selected
    // again or when it finished no frame.
    std::optional<WexorPicaVisualFrame> newFrame;
    std::vector<Frelk::Wexor::GrassInteractor> interactions;  // of the new frame, for the grass pass
    bool suppressBackdrop = false;
    double delta = 0.0;
    // Position asked for between two visual frames; visualSampleCadence_ resolves it to the value
    // that is actually sampled.
    float alpha = 1.0f;
    std::uint64_t guestRefreshes = 0;
    // Texture copies the guest still needed at posting time. They are gathered on the main thread
    // because the queue and the drain state move on while the closure waits.
    std::vector<PicaTextureCopyReference> guestCopies;
};

struct NativeA32WindowSession::BottomPresentation {
    WexorPicaDisplayTransferSubmission transfer;
};

// Runs once per presentation on the main thread. It picks the transfer the top framebuffer points
// at, finishes frames only when that transfer is new, and posts the rest. The bottom screen
// follows whether or not the top one had anything to show.
void NativeA32WindowSession::PresentVisualFrame(const double& delta, const float& alpha) {
    const Clock::time_point start = Clock::now();
    // Without console services nothing has been shown; a forced-black screen shows nothing either.
    const bool forceBlack = hostServices_ == nullptr || hostServices_->LcdForceBlack();
    const std::optional<WexorNativeGame::NativeA32DmrGspFramebuffer> top =
        hostServices_ != nullptr ? hostServices_->TopFramebuffer() : std::nullopt;
    const WexorPicaDisplayTransferSubmission* selected =
        top ? SelectTransfer(latestTransfers_, top->address_left, top->address_right, false) : nullptr;
    // Recorded before the force-black and null tests below, so the trace also holds the
    // presentations that show no top screen.
    if (semanticTrace_ != nullptr) {
        semanticTrace_->RecordPresentationSelection(
            hostFrameStats_.host_frame_index, hostFrameStats_.guest_refreshes_run, forceBlack,
            top ? std::optional<std::uint32_t>(top->address_left) : std::nullopt,
            top ? std::optional<std::uint32_t>(top->address_right) : std::nullopt, selected);
    }

    if (!forceBlack && selected != nullptr) {
        auto work = std::make_shared<TopPresentation>();
        work->transfer = *selected;
        work->signalsGuestInterrupt = selected->signal_interrupt;
        // The completion id tells a new transfer from one still on screen. If id 7 is selected for
        // three presentations, the first finishes its frames and the next two post work without a
        // new frame, which repeats the last transition.
        if (selected->completion_id != lastSelectedTransferId_) {
            lastSelectedTransferId_ = selected->completion_id;
            ++visualCounters_.new_top_transfers;
            work->suppressBackdrop = SuppressTopScreenBackdrop();
            // Stays an empty span unless the backdrop is suppressed, so FinishFrames then gets no
            // viewports to treat specially.
            std::span<const WexorPicaViewportState> viewports;
            if (work->suppressBackdrop) {
                viewports = kBackdropViewports;
            }
            // Called before the selected address is remembered, so the list FinishFrames sees
            // comes from earlier transfers; this one's address is in it only if it was used
            // before.
            std::vector<WexorPicaVisualFrame> frames =
                picaScheduler_.FinishFrames(*selected, recentTopOutputAddresses_, viewports);
            RememberTopOutput(recentTopOutputAddresses_, selected->transfer.output_address);
            // The last finished frame becomes the new one and the others keep their order. Three
            // frames 11, 12, 13 give newFrame 13 and earlierFrames 11, 12. An empty result leaves
            // newFrame unset even though the transfer is new.
            if (!frames.empty()) {
                work->newFrame.emplace(std::move(frames.back()));
                frames.pop_back();
                work->earlierFrames = std::move(frames);
                ++visualCounters_.complete_snapshots;
                // Actor positions come out of guest memory, so they are collected here and tagged
                // with the new frame's sequence, under which the closure publishes them.
                if (process_) {
                    work->interactions = WexorNativeGame::CollectNativeActorInteractions(
                        process_->Memory(), sceneViewProbe_.Stats().last_context_address, work->newFrame->sequence);
                }
            }
        }
        work->delta = delta;
        work->alpha = alpha;
        work->guestRefreshes = hostFrameStats_.guest_refreshes_run;
        // Without a backend the transfer is still marked as selected and its frames are still
        // finished and counted; only the posting is left out.
        if (picaBackend_ != nullptr) {
            work->guestCopies = CollectGuestCopyReferences();
            renderStream_.Submit([this, work] { PresentTopScreen(*work); }, false);
        }
    }

    PresentBottomScreenIfShown();
    hostFrameStats_.seconds.visual_presentation_seconds += SecondsSince(start);
}

// A session without a UI bridge counts as having no active native front end; the launch profile
// and that flag decide together.
bool NativeA32WindowSession::SuppressTopScreenBackdrop() const {
    const bool frontendActive = uiBridge_ != nullptr && uiBridge_->NativeFrontendPresentationActive();
    return WexorNativeGame::ShouldSuppressTopScreenFrontendBackdrop(launch_.uiProfile, frontendActive);
}

bool NativeA32WindowSession::PresentBottomFrontend() const {
    const bool frontendActive = uiBridge_ != nullptr && uiBridge_->NativeFrontendPresentationActive();
    return WexorNativeGame::ShouldPresentNativeBottomFrontend(launch_.uiProfile, frontendActive);
}

void NativeA32WindowSession::PresentBottomScreenIfShown() {
    if (hostServices_ == nullptr) {
        return;
    }
    // Either reason is enough to show the bottom screen: a requested screen probe, or a profile
    // and front-end state that call for the native bottom front end.
    if (!SolvaneFrontend::ScreenProbeRequested() && !PresentBottomFrontend()) {
        return;
    }
    const std::optional<WexorNativeGame::NativeA32DmrGspFramebuffer> bottom = hostServices_->BottomFramebuffer();
    if (!bottom) {
        return;
    }
    // Lookups and hits are counted apart, so the difference between the two counters is the number
    // of times a bottom framebuffer was set but no transfer matched it.
    ++visualCounters_.bottom_lookups;
    const WexorPicaDisplayTransferSubmission* found =
        SelectTransfer(latestTransfers_, bottom->address_left, bottom->address_right, true);
    if (found == nullptr) {
        return;
    }
    ++visualCounters_.bottom_transfers_found;
    PostBottomScreen(*found);
}

void NativeA32WindowSession::PostBottomScreen(const WexorPicaDisplayTransferSubmission& transfer) {
    if (picaBackend_ != nullptr) {
        // Copies the transfer, because the reference points into latestTransfers_, which may
        // change before the closure runs.
        auto work = std::make_shared<BottomPresentation>(BottomPresentation{transfer});
        renderStream_.Submit([this, work] { PresentBottomScreen(*work); }, false);
    }
}

// Render-side half of PresentVisualFrame. Each path reports whether it presented something, and
// only a false result leads to the stored snapshot being shown again.
void NativeA32WindowSession::PresentTopScreen(TopPresentation& work) {
    // Without an active frame the whole work item is dropped: its frames are neither executed nor
    // kept as history.
    if (noActiveFrame_) {
        return;
    }
    // Must be set before either path runs, because PinGpuCopyResources reads it for every sample
    // executed below.
    guestCopyReferences_ = std::move(work.guestCopies);
    const bool presented = work.newFrame ? PresentNewTopFrame(work) : PresentRepeatedTopFrame(work);
    if (presented) {
        return;
    }
    // Nothing new could be shown: the picture presented last for this transfer is shown again.
    if (picaScheduler_.HasSnapshot(work.transfer, kPresentedSlot)) {
        const Clock::time_point start = Clock::now();
        std::string error;
        if (!picaScheduler_.PresentExisting(*picaBackend_, work.transfer, kPresentedSlot, &error)) {
            throw std::runtime_error("native top-screen scheduled scanout failed: " + error);
        }
        renderChargedStats_->seconds.visual_replay_seconds += SecondsSince(start);
        ++visualCounters_.reused_snapshot_presentations;
    }
}

// Reads presentationNamespace_ at the moment of the call, so a caller that starts a new namespace
// has to raise the counter first.
Frelk::RendererDuomar::PicaFrameTemporalSample NativeA32WindowSession::TopTemporalSample(
    const TopPresentation& work, PicaFrameTemporalSampleKind kind, std::uint64_t previous, std::uint64_t current,
    float alpha) const {
    return BuildNativeFrameTemporalSample(activeCompositionPolicy_, kind, previous, current, presentationNamespace_,
                                          alpha, static_cast<float>(work.delta));
}

// Takes its numbers from presentationSample_, so it belongs right after the execution it counts,
// before another view or transition sample refills that member.
void NativeA32WindowSession::CountPresentedSample(bool interpolated) {
    ++visualCounters_.samples_presented;
    visualCounters_.sample_draws += presentationSample_.draws.size();
    if (interpolated) {
        visualCounters_.interpolated_draws += presentationSample_.interpolatedDraws;
        visualCounters_.interpolated_per_instance_vertex_draws += presentationSample_.instanceVertexDraws;
        visualCounters_.interpolated_per_vertex_draws += presentationSample_.vertexDraws;
    }
}

// Shows the new frame as it is, starting a new namespace so no temporal history carries over.
bool NativeA32WindowSession::PresentResynchronised(const TopPresentation& work, const WexorPicaVisualFrame& frame) {
    // On failure the transition and the namespace are left as they were, and the false result lets
    // PresentTopScreen fall back to the stored snapshot.
    if (!WexorNativeGame::ViewWexorPicaVisualFrame(frame, presentationSample_, false)) {
        return false;
    }
    visualTransition_.Reset();
    // Raised before the temporal sample is built, so the history reset already carries the new
    // namespace, and so do the samples after it.
    ++presentationNamespace_;
    ExecuteVisualSample(
        presentationSample_, Kind::CurrentFrame, true,
        TopTemporalSample(work, PicaFrameTemporalSampleKind::HistoryReset, frame.sequence, frame.sequence, 1.0f),
        kPresentedSlot);
    CountPresentedSample(false);
    ++visualCounters_.namespace_resynchronizations;
    return true;
}

// A frame the guest finished is executed for its side effects and history, unpresented.
void NativeA32WindowSession::ExecuteTopFrame(const TopPresentation& work, WexorPicaVisualFrame& frame) {
    // Refills presentationSample_ with a view of the frame, so the frame has to stay in place
    // until the execution below is done.
    WexorNativeGame::ViewWexorPicaVisualFrame(frame, presentationSample_, true);
    ExecuteVisualSample(
        presentationSample_, Kind::NativeFrame, false,
        TopTemporalSample(work, PicaFrameTemporalSampleKind::Direct, frame.sequence, frame.sequence, 1.0f),
        kExecutedSlot);
}

// The new frame: frames the guest finished before it run for their side effects and history only; the new
// one is executed, then presented interpolated from the current frame, resynchronised, or as it is.
bool NativeA32WindowSession::PresentNewTopFrame(TopPresentation& work) {
    // Oldest first, so side effects and history build up in guest order. With current frame 10,
    // earlier frames 11 and 12 and new frame 13, the loop ends with previous 11 and current 12;
    // after the presentation below they are 12 and 13.
    for (WexorPicaVisualFrame& earlier : work.earlierFrames) {
        ExecuteTopFrame(work, earlier);
        // With interpolation off, earlier frames are executed but not kept, since nothing will
        // sample between them.
        if (visualInterpolation_) {
            // Composition changes the frame for display, so it comes after the execution, which
            // uses the frame as the guest submitted it.
            WexorNativeGame::ComposeTopScreenFrontendFrame(earlier, work.suppressBackdrop);
            // The transition was prepared from the frames that are about to be moved, so it is
            // dropped before they change place.
            visualTransition_.Reset();
            if (currentVisualFrame_) {
                previousVisualFrame_ = std::move(currentVisualFrame_);
            }
            currentVisualFrame_ = std::move(earlier);
        }
    }
    work.earlierFrames.clear();

    WexorPicaVisualFrame& frame = *work.newFrame;
    // Published before the frame is executed or shown, so the interactions are already there under
    // this sequence when ExecuteVisualSample selects the grass sample.
    Frelk::Wexor::GrassInteractionBridge::Instance().PublishFrame(frame.sequence, work.interactions);
    ExecuteTopFrame(work, frame);
    WexorNativeGame::ComposeTopScreenFrontendFrame(frame, work.suppressBackdrop);

    bool presented = false;
    // Three cases follow: a current frame exists and the new one is reached by a transition;
    // interpolation is on but there is no frame to start from; or interpolation is off.
    if (visualInterpolation_ && currentVisualFrame_) {
        presented = PresentInterpolatedTopFrame(work, frame);
        // Shifted only after presenting, because the transition runs from the old current frame to
        // the new one. Afterwards that same pair sits in previous and current, which is what
        // PresentRepeatedTopFrame samples.
        previousVisualFrame_ = std::move(currentVisualFrame_);
        currentVisualFrame_ = std::move(frame);
    } else if (visualInterpolation_) {
        presented = PresentResynchronised(work, frame);
        // A single frame gives no pair to sample, so repeats fall back to the stored snapshot
        // until a later transition is accepted.
        interpolationSourceValid_ = false;
        currentVisualFrame_ = std::move(frame);
    } else {
        if (WexorNativeGame::ViewWexorPicaVisualFrame(frame, presentationSample_, false)) {
            ExecuteVisualSample(
                presentationSample_, Kind::CurrentFrame, true,
                TopTemporalSample(work, PicaFrameTemporalSampleKind::Direct, frame.sequence, frame.sequence, 1.0f),
                kPresentedSlot);
            CountPresentedSample(false);
            ++visualCounters_.direct_current_frames_presented;
            presented = true;
        }
        // Clears all history, so if interpolation is turned on later the first frame
        // resynchronises instead of blending from an old one. It also takes the old frames' copies
        // out of the next pin list.
        visualTransition_.Reset();
        previousVisualFrame_.reset();
        currentVisualFrame_.reset();
        interpolationSourceValid_ = false;
    }
    work.newFrame.reset();
    return presented;
}

// The transition from the current frame to the new one, judged by the continuity tracker: an accepted and
// sampled transition is presented interpolated, any other resynchronises.
bool NativeA32WindowSession::PresentInterpolatedTopFrame(const TopPresentation& work,
                                                         const WexorPicaVisualFrame& frame) {
    WexorPicaVisualFrame& current = *currentVisualFrame_;
    const bool prepared = visualTransition_.Prepare(current, frame, &interpolationTiming_);
    // Read straight after Prepare, so the counters, the continuity test and the diagnostic record
    // all judge the same statistics.
    const WexorNativeGame::WexorPicaVisualTransitionStats stats = visualTransition_.Stats();
    // The cadence is told of the new frame even when preparation failed, so its state follows each
    // new frame that reaches this method.
    const float resolvedAlpha = visualSampleCadence_.Resolve(true, work.alpha);
    const bool sampled =
        prepared && visualTransition_.Sample(current, frame, resolvedAlpha, presentationSample_, &interpolationTiming_);
    visualCounters_.transitions.Add(stats);
    // Read before Accept, so the record shows the threshold as it stood before this transition was
    // judged.
    const double threshold = continuityTracker_.CurrentThreshold();
    // A transition that could not be prepared never reaches the tracker and counts as a
    // discontinuity.
    const bool accepted = prepared && continuityTracker_.Accept(stats);
    // Also decides whether later presentations without a new frame may sample this pair again.
    interpolationSourceValid_ = accepted;
    if (!accepted) {
        ++visualCounters_.discontinuities;
    }
    if (launch_.extendedDiagnostics) {
        WexorNativeGame::AppendNativeVisualTransitionRecord(
            visualTransitionRecords_,
            {work.guestRefreshes, current.sequence, frame.sequence, stats, threshold, accepted});
    }
    // Both conditions are needed. The sample may already be filled for a rejected transition;
    // PresentResynchronised then overwrites it with the plain new frame.
    if (!sampled || !accepted) {
        return PresentResynchronised(work, frame);
    }
    // Names both ends of the transition. Going from frame 12 to 13 at a resolved alpha of 0.5
    // publishes previous 12, current 13 and 0.5.
    ExecuteVisualSample(presentationSample_, Kind::Interpolated, true,
                        TopTemporalSample(work, PicaFrameTemporalSampleKind::Interpolated, current.sequence,
                                          frame.sequence, resolvedAlpha),
                        kPresentedSlot);
    CountPresentedSample(true);
    return true;
}

// No new frame: the last transition sampled again at this presentation's position, when it is valid.
bool NativeA32WindowSession::PresentRepeatedTopFrame(const TopPresentation& work) {
    // The flag and both frames are not enough alone: a transition can be accepted and still fail
    // to sample, which resynchronises and resets it, so Ready is asked as well.
    if (!visualInterpolation_ || !interpolationSourceValid_ || !previousVisualFrame_ || !currentVisualFrame_ ||
        !visualTransition_.Ready()) {
        return false;
    }
    // False marks a repeat: the pair is unchanged and only the position within it moves.
    const float resolvedAlpha = visualSampleCadence_.Resolve(false, work.alpha);
    // A failed sample executes nothing, and the caller shows the stored snapshot instead.
    if (!visualTransition_.Sample(*previousVisualFrame_, *currentVisualFrame_, resolvedAlpha, presentationSample_,
                                  &interpolationTiming_)) {
        return false;
    }
    ExecuteVisualSample(presentationSample_, Kind::Repeated, true,
                        TopTemporalSample(work, PicaFrameTemporalSampleKind::Interpolated,
                                          previousVisualFrame_->sequence, currentVisualFrame_->sequence, resolvedAlpha),
                        kPresentedSlot);
    CountPresentedSample(true);
    return true;
}

void NativeA32WindowSession::PresentBottomScreen(const BottomPresentation& work) {
    // The front end's scan-out draws the bottom screen for this presentation only, whatever ends it.
    struct ScanoutScreen {
        // Saved before the constructor sets it to 1 and put back by the destructor, so the early
        // returns and the throw below restore it too.
        int saved = SolvaneFrontend::ProbeScanoutScreen;
        ScanoutScreen() { SolvaneFrontend::ProbeScanoutScreen = 1; }
        ~ScanoutScreen() { SolvaneFrontend::ProbeScanoutScreen = saved; }
    } scanoutScreen;
    const bool probing = SolvaneFrontend::ScreenProbeRequested();
    // A probe layout without room for the bottom screen shows none.
    if (probing && SolvaneFrontend::ScreenProbeLayout(1.0f, 1.0f).bottomScreen.width <= 0.0f) {
        return;
    }
    // Without a probe only the presented slot will do. A probe also accepts a picture that was
    // executed but never shown: with a snapshot in slot 1 alone, the probe uses slot 1 and the
    // normal path shows nothing.
    const std::uint64_t slot =
        !probing || picaScheduler_.HasSnapshot(work.transfer, kPresentedSlot) ? kPresentedSlot : kExecutedSlot;
    if (noActiveFrame_ || !picaScheduler_.HasSnapshot(work.transfer, slot)) {
        return;
    }
    std::string error;
    if (!picaScheduler_.PresentExisting(*picaBackend_, work.transfer, slot, &error)) {
        throw std::runtime_error("native bottom-screen frontend presentation failed: " + error);
    }
    ++visualCounters_.bottom_presentations;
}

// Common path for all visual samples. The temporal sample, the grass selection and the pinned
// copies must be in place before Execute, which does its work with them. A failure throws, so the
// time and the screenshot sample are recorded only for samples that succeeded.
void NativeA32WindowSession::ExecuteVisualSample(const WexorPicaVisualFrameViewSample& sample, Kind kind, bool present,
                                                 const PicaFrameTemporalSample& temporal, std::uint64_t slot) {
    const Clock::time_point start = Clock::now();
    picaBackend_->PublishPicaFrameTemporalSample(temporal);
    // Frames executed only for their side effects leave the grass selection alone, so it keeps
    // following what is on screen.
    if (present) {
        Frelk::Wexor::GrassInteractionBridge::Instance().SelectSample(temporal);
    }
    PinGpuCopyResources(sample);
    std::string error;
    if (!picaScheduler_.Execute(*picaBackend_, sample, slot, kind, present, &error)) {
        throw std::runtime_error("native PICA scheduled presentation failed: " + error);
    }
    // Keeps the temporal sample of the last picture actually presented; unpresented executions do
    // not replace it.
    if (present) {
        screenshotTemporalSample_ = temporal;
        screenshotTemporalSampleSet_ = true;
    }
    const double seconds = SecondsSince(start);
    // The same time goes into both totals, so they overlap and must not be added together.
    renderChargedStats_->seconds.pica_backend_seconds += seconds;
    renderChargedStats_->seconds.visual_replay_seconds += seconds;
}

// Builds the full list of texture copies the backend has to keep: those the guest still needs,
// those of both retained frames and those of the sample about to run. The retained frames count
// because a later repeat can sample them again.
void NativeA32WindowSession::PinGpuCopyResources(const WexorPicaVisualFrameViewSample& sample) {
    // Starts the list anew but reuses the vector's storage. Any source left out below would be
    // missing from what the backend is told to keep.
    pinnedCopyScratch_.assign(guestCopyReferences_.begin(), guestCopyReferences_.end());
    if (previousVisualFrame_) {
        WexorNativeGame::CollectWexorPicaFrameCopyReferences(*previousVisualFrame_, pinnedCopyScratch_);
    }
    if (currentVisualFrame_) {
        WexorNativeGame::CollectWexorPicaFrameCopyReferences(*currentVisualFrame_, pinnedCopyScratch_);
    }
    for (const auto& draw : sample.draws) {
        // Draws without a plan have no copy references to add here.
        if (draw.plan != nullptr) {
            WexorNativeGame::CollectWexorPicaPlanCopyReferences(*draw.plan, pinnedCopyScratch_);
        }
    }
    std::string error;
    if (!picaBackend_->SetPinnedPicaTextureCopies(pinnedCopyScratch_, &error)) {
        throw std::runtime_error("native PICA copy retention failed: " + error);
    }
}

// Follows guest work through its stages: copies live in the queue, draws still pending there, and
// draws already in the drain's batch. The same copy may appear more than once, as nothing is
// removed. Without a queue the list is empty.
std::vector<PicaTextureCopyReference> NativeA32WindowSession::CollectGuestCopyReferences() const {
    std::vector<PicaTextureCopyReference> references;
    if (submissionQueue_ == nullptr) {
        return references;
    }
    submissionQueue_->CollectLiveCopyReferences(references);
    const auto appendDrawCopies = [&references](const WexorNativeGame::WexorPicaDrawSubmission& draw) {
        for (const auto& resource : draw.resources) {
            references.insert(references.end(), resource.copy_references.begin(), resource.copy_references.end());
        }
    };
    for (const auto& draw : submissionQueue_->PendingDraws()) {
        appendDrawCopies(draw);
    }
    // The draws the drain has taken but not yet planned still read their copies.
    for (const auto& draw : drainState_.stream.Batch().draws) {
        appendDrawCopies(draw);
    }
    return references;
}

// Executes work that other work depends on without presenting it. True means it really ran; false
// covers both having nothing to do and having no active frame or backend.
bool NativeA32WindowSession::FlushNativeDependencies() {
    if (!picaScheduler_.ViewDependencyWork(dependencySample_)) {
        return false;
    }
    bool executed = false;
    // The closure writes to a local by reference and its result is returned just below, so this
    // uses Run and needs it finished on return, unlike the Submit calls elsewhere.
    renderStream_.Run([this, &executed] {
        if (noActiveFrame_ || picaBackend_ == nullptr) {
            return;
        }
        // Collected afresh, because the list left by the last top-screen closure may predate draws
        // submitted since.
        guestCopyReferences_ = CollectGuestCopyReferences();
        PinGpuCopyResources(dependencySample_);
        std::string error;
        if (!picaScheduler_.Execute(*picaBackend_, dependencySample_, kExecutedSlot, Kind::DependencyFlush, false,
                                    &error)) {
            throw std::runtime_error("native PICA dependency flush failed: " + error);
        }
        executed = true;
    });
    return executed;
}

// Reads what the render side needs to know of the scene from guest memory and posts it by value.
// An invalid capture is posted too, since settings, profile files and the light gizmo are still
// handled for it.
void NativeA32WindowSession::PublishNativeSceneView() {
    if (!process_) {
        return;
    }
    WexorNativeGame::NativeA32Memory& memory = process_->Memory();
    SceneViewPublication publication;
    publication.capture = sceneViewProbe_.Capture(memory);
    if (publication.capture.valid) {
        publication.time = WexorNativeGame::CaptureSceneEnvironmentTime(publication.capture.contextAddress, memory);
        std::uint64_t group = 0;
        // Looked up only when the time was captured, so a publication never carries an environment
        // group without a time.
        if (publication.time &&
            WexorNativeGame::CaptureNativeEnvironmentGroup(publication.capture.contextAddress, memory, &group)) {
            publication.environmentGroup = group;
        }
    }
    // Address 0 means no player is known. The placement does not depend on the capture being
    // valid.
    if (const std::uint32_t player = playerTimingProbe_.Stats().player_address; player != 0) {
        publication.placement = WexorNativeGame::ReadNativePlayerPlacement(memory, player);
    }
    renderStream_.Submit([this, publication] { PublishSceneViewOnRenderSide(publication); }, false);
}

void NativeA32WindowSession::PublishSceneViewOnRenderSide(const SceneViewPublication& publication) {
    const WexorNativeGame::NativeA32SceneViewCapture& capture = publication.capture;
    // An invalid capture yields no scene id, so the environment is told that there is no scene
    // rather than given an old one.
    const std::optional<std::uint32_t> sceneId = capture.valid ? capture.sceneId : std::nullopt;
    if (sceneEnvironment_) {
        sceneEnvironment_->ObserveScene(sceneId, publication.time.value_or(WexorNativeGame::SceneEnvironmentTime{}),
                                        publication.placement);
        sceneEnvironment_->PollProfileFiles();
    }
    // Interiors cast their directional shadows from room shells only when shadows are on and the scene's
    // environment asks for shells.
    const Frelk::Wexor::VersionedGraphicsSettings rendering =
        Frelk::Wexor::GraphicsSettingsRuntime::Instance().SnapshotForRendering();
    lightingProbe_.SetRoomShadowShellsEnabled(
        rendering.environment.shadowCasterFaces == Frelk::RendererDuomar::ShadowCasterFaces::InteriorShells &&
        rendering.settings.Effects.DirectionalShadows.Mode == Frelk::Wexor::DirectionalShadowMode::VirtualShadowMaps);
    if (sceneEnvironment_) {
        // Stays empty without a valid position, and is published even so, so the gizmo does not
        // linger at an earlier place.
        std::optional<std::array<float, 3>> gizmo;
        if (capture.valid && capture.positionValid) {
            gizmo = capture.position;
        }
        sceneEnvironment_->PublishLightGizmo(gizmo, false);
    }
    // The title renderer keeps the view it was given; the same view is not sent again.
    if (!capture.valid || capture.identity == lastPublishedSceneIdentity_ || titleBackend_ == nullptr) {
        return;
    }
    Frelk::Wexor::TitleSceneViewSubmission submission;
    submission.viewportWidth = capture.viewportWidth;
    submission.viewportHeight = capture.viewportHeight;
    submission.left = capture.left;
    submission.right = capture.right;
    submission.bottom = capture.bottom;
    submission.top = capture.top;
    submission.nearPlane = capture.nearPlane;
    submission.farPlane = capture.farPlane;
    submission.eye = capture.eye;
    submission.target = capture.target;
    submission.cameraValid = capture.cameraValid;
    // Shifted by one so that 0 can mean no scene: scene id 0 is sent as 1, id 5 as 6. Widening
    // before the addition keeps the largest 32-bit id from wrapping to 0.
    submission.sceneIdentity = sceneId ? static_cast<std::uint64_t>(*sceneId) + 1 : 0;
    // The identity is remembered only when the backend takes the view, so a refused one is sent
    // again at the next publication.
    if (titleBackend_->PublishSceneView(submission)) {
        lastPublishedSceneIdentity_ = capture.identity;
        ++visualCounters_.published_scene_views;
    }
}

}  // namespace WexorA32Window
