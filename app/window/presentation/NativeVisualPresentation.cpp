// The visual presentation's top and bottom screens and its dependency flush; the scene-view publication is
// in NativeSceneViewPublication.cpp.

#include "app/window/presentation/NativeVisualPresentation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/presentation/TopScreenFrontendComposition.h"
#include "frelk/backends/gfx_metal/GfxRenderingAPIMetal.h"
#include "frelk/backends/gfx_opengl/GfxRenderingAPIOGL.h"
#include "frelk/interfaces/NativeFrameTemporalSample.h"
#include "frelk/interfaces/PicaRenderBackend.h"
#include "frelk/wexor/grass/interaction/GrassInteractionBridge.h"
#include "app/presentation/NativeVisualTransitionRecords.h"
#include "app/session/NativeRenderCommandStream.h"
#include "app/timing/NativeVisualSampleCadence.h"
#include "app/window/refresh/NativePicaDrain.h"
#include "game/hooks/NativeActorInteractions.h"
#include "game/topscreen/runtimes/TopScreenFrontendBackdrop.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/pica/frames/WexorPicaVisualFrameView.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/pica/trace/WexorPicaSemanticTraceWriter.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "vuri/window/gui/FrontendScreenProbe.h"
#include "tools/diagnostics/CpuPhaseProbe.h"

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
// Two slots keep a run that is only executed apart from the picture last shown for the same
// transfer. PresentTopScreen relies on this when it has nothing new and shows the presented slot
// again.
constexpr std::uint64_t kPresentedSlot = 2;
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
    // A repeated address does not move to the back, so this is first in, first out. Holding 1, 2,
    // 3, 4, another 2 changes nothing; 5 then gives 2, 3, 4, 5, and 6 drops 2 although it was seen
    // recently.
    if (std::find(recent.begin(), recent.end(), address) != recent.end()) {
        return;
    }
    if (recent.size() >= kRecentTopOutputLimit) {
        recent.erase(recent.begin());
    }
    recent.push_back(address);
}

// The result points into the map, so it holds only while that entry stays. Whoever needs the
// transfer later must copy it, as both screens' work items do.
const WexorPicaDisplayTransferSubmission* FindTransfer(
    const std::map<std::uint32_t, WexorPicaDisplayTransferSubmission>& transfers, std::uint32_t address) {
    const auto found = transfers.find(address);
    return found == transfers.end() ? nullptr : &found->second;
}

// Looks the first address up, then the second when it is set and differs.
const WexorPicaDisplayTransferSubmission* SelectTransfer(
    const std::map<std::uint32_t, WexorPicaDisplayTransferSubmission>& transfers, std::uint32_t first,
    std::uint32_t second, bool secondNeedsValue) {
    // The first address wins whenever it has a transfer. The flag decides what a second address of
    // 0 means: the bottom screen passes true, so 0 counts as unset and is not looked up; the top
    // screen passes false, so 0 is looked up like any other address. Equal addresses are not
    // searched twice.
    if (const auto* found = FindTransfer(transfers, first)) {
        return found;
    }
    if (second != first && (!secondNeedsValue || second != 0)) {
        return FindTransfer(transfers, second);
    }
    return nullptr;
}

}  // namespace

// Decides by the backend's concrete type. A null pointer gives false, since dynamic_cast of null
// yields null. RefusedPicaPath uses the answer to tell a renderer without this path from a real
// failure.
bool ServesNoPicaPath(const Frelk::RendererDuomar::PicaRenderBackend* backend) {
    return dynamic_cast<const Frelk::GfxRenderingAPIOGL*>(backend) != nullptr ||
           dynamic_cast<const Frelk::GfxRenderingAPIMetal*>(backend) != nullptr;
}

// The records start as an empty JSON array, not as a null value, so a run without transitions
// still holds a list.
NativeVisualPresentationState::NativeVisualPresentationState()
    : visualTransitionRecords(std::make_unique<nlohmann::json>(nlohmann::json::array())) {}

// Defaulted here, where the full nlohmann::json is included, because unique_ptr can only delete a
// complete type.
NativeVisualPresentationState::~NativeVisualPresentationState() = default;

// Afterwards there is no frame to interpolate from: the next new frame takes the resynchronising
// branch when interpolation is on, and PresentRepeatedTopFrame declines. Frames are retired and
// not just dropped, so that their draw storage goes back to the scheduler.
void NativeVisualPresentationState::RestartVisualHistory() {
    visualTransition.Reset();
    RetireFrame(previousVisualFrame);
    RetireFrame(currentVisualFrame);
    interpolationSourceValid = false;
    ++visualContinuityEpoch;
}

// Accepts an empty optional and always leaves it empty, so callers need not test first.
void NativeVisualPresentationState::RetireFrame(std::optional<WexorNativeGame::WexorPicaVisualFrame>& frame) {
    if (frame) {
        RetireFrame(*frame);
        frame.reset();
    }
}

void NativeVisualPresentationState::RetireFrame(WexorNativeGame::WexorPicaVisualFrame& frame) {
    // Capacity is tested, not size: a frame with no draws may still own storage worth returning,
    // while a frame whose draws were moved away normally owns none. That lets callers retire a
    // frame they have already handed on.
    if (frame.draws.capacity() != 0) {
        picaScheduler.RecycleDraws(std::move(frame.draws));
    }
}

NativeVisualPresentation::NativeVisualPresentation(const NativeVisualPresentationContext& context) : context_(context) {
    // ExecuteVisualSample and the replay path add their seconds through this pointer without
    // testing it, so it must be set before the first sample.
    state_.renderChargedStats = &context_.hostFrameStats;
}

NativeVisualPresentation::~NativeVisualPresentation() = default;

// One presentation of the top screen as the render stream receives it. It owns copies of what the
// main thread knew when it was posted, since transfers, refresh counts and guest memory may move
// on before the work runs. An empty newFrame means the transfer was already seen or completed no
// frame.
struct NativeVisualPresentation::TopPresentation {
    WexorPicaDisplayTransferSubmission transfer;
    bool signalsGuestInterrupt = false;
    std::vector<WexorPicaVisualFrame> earlierFrames;  // oldest first
    std::optional<WexorPicaVisualFrame> newFrame;
    std::vector<Frelk::Wexor::GrassInteractor> interactions;  // of the new frame, for the grass pass
    bool suppressBackdrop = false;
    double delta = 0.0;
    float alpha = 1.0f;
    std::uint64_t guestRefreshes = 0;
    std::vector<PicaTextureCopyReference> guestCopies;
};

struct NativeVisualPresentation::BottomPresentation {
    WexorPicaDisplayTransferSubmission transfer;
};

// Finds the transfer behind the top framebuffer, finishes its frames if it is new, and posts the
// result to the render stream. An unchanged transfer is posted too, without a frame, so the render
// side can sample the last transition at the new alpha. The bottom screen follows.
void NativeVisualPresentation::PresentVisualFrame(const double& delta, const float& alpha) {
    const Clock::time_point start = Clock::now();
    const WexorNativeGame::CpuPhaseScope cpuPhase(
        WexorNativeGame::CpuPhaseProbe::Phase("visual_presentation_excluded"));
    // The render side sets only the flag; the pointer is cleared here, so that from now on nothing
    // more is posted. The acquire pairs with the release store in RefusedPicaPath.
    if (state_.picaBackend != nullptr && state_.picaPathRefused.load(std::memory_order_acquire)) {
        state_.picaBackend = nullptr;
    }
    // Without console services nothing has been shown; a forced-black screen shows nothing either.
    const bool forceBlack = objects_.hostServices == nullptr || objects_.hostServices->LcdForceBlack();
    const std::optional<WexorNativeGame::NativeA32DmrGspFramebuffer> top =
        objects_.hostServices != nullptr ? objects_.hostServices->TopFramebuffer() : std::nullopt;
    // Chosen even when the screen is forced black, so the trace can record both facts; the black
    // test comes only before the work is posted.
    const WexorPicaDisplayTransferSubmission* selected =
        top ? SelectTransfer(state_.latestTransfers, top->address_left, top->address_right, false) : nullptr;
    if (objects_.semanticTrace != nullptr) {
        objects_.semanticTrace->RecordPresentationSelection(
            context_.hostFrameStats.host_frame_index, context_.hostFrameStats.guest_refreshes_run, forceBlack,
            top ? std::optional<std::uint32_t>(top->address_left) : std::nullopt,
            top ? std::optional<std::uint32_t>(top->address_right) : std::nullopt, selected);
    }

    if (!forceBlack && selected != nullptr) {
        // Shared ownership lets the posted closure be copied and keeps the work alive until it has
        // run.
        auto work = std::make_shared<TopPresentation>();
        work->transfer = *selected;
        work->signalsGuestInterrupt = selected->signal_interrupt;
        // Frames are finished once for a run of equal ids. If two host frames show transfer 7, the
        // first gets the new frame and the second goes out without one and ends in
        // PresentRepeatedTopFrame.
        if (selected->completion_id != state_.lastSelectedTransferId) {
            state_.lastSelectedTransferId = selected->completion_id;
            ++state_.visualCounters.new_top_transfers;
            work->suppressBackdrop = SuppressTopScreenBackdrop();
            std::span<const WexorPicaViewportState> viewports;
            if (work->suppressBackdrop) {
                viewports = kBackdropViewports;
            }
            // The recent outputs passed here come from earlier transfers; this transfer's own
            // output is remembered only after the call. Without suppression the viewport span is
            // empty.
            std::vector<WexorPicaVisualFrame> frames =
                state_.picaScheduler.FinishFrames(*selected, state_.recentTopOutputAddresses, viewports);
            // The physical output: FinishFrames compares the recent outputs with each transfer's physical
            // destination, and a framebuffer the guest writes through a mapping has another guest address.
            RememberTopOutput(state_.recentTopOutputAddresses, selected->output_physical_address);
            if (!frames.empty()) {
                // Frames come oldest first, so the last is the one to show. From A, B, C the new
                // frame is C and the earlier ones are A and B; a single frame leaves the earlier
                // list empty.
                work->newFrame.emplace(std::move(frames.back()));
                frames.pop_back();
                work->earlierFrames = std::move(frames);
                ++state_.visualCounters.complete_snapshots;
                if (objects_.process) {
                    // Guest memory is read now, before the guest runs on, and tagged with the new
                    // frame's sequence, by which the render side publishes it to the grass pass.
                    work->interactions = WexorNativeGame::CollectNativeActorInteractions(
                        objects_.process->Memory(), context_.sceneViewProbe.Stats().play_state_address,
                        work->newFrame->sequence);
                }
            }
        }
        work->delta = delta;
        work->alpha = alpha;
        work->guestRefreshes = context_.hostFrameStats.guest_refreshes_run;
        // Without a backend the frames are still finished and the history of outputs still
        // advances, but nothing is posted.
        if (state_.picaBackend != nullptr) {
            // The copies that guest draws still need are listed before posting, so the render side
            // works from a list of its own while the guest submits more.
            work->guestCopies = CollectGuestCopyReferences();
            context_.renderStream.Submit([this, work] { PresentTopScreen(*work); }, false);
        }
    }

    // Runs even when the top screen is black or has no transfer, as the two screens are looked up
    // independently.
    PresentBottomScreenIfShown();
    context_.hostFrameStats.seconds.visual_presentation_seconds += SecondsSince(start);
}

// A session without a UI bridge counts as having no active front end. The answer is used twice for
// a new transfer: to hand the backdrop viewports to FinishFrames and to compose the frames on the
// render side.
bool NativeVisualPresentation::SuppressTopScreenBackdrop() const {
    const bool frontendActive = objects_.uiBridge != nullptr && objects_.uiBridge->NativeFrontendPresentationActive();
    return WexorNativeGame::ShouldSuppressTopScreenFrontendBackdrop(context_.launch.uiProfile, frontendActive);
}

bool NativeVisualPresentation::PresentBottomFrontend() const {
    const bool frontendActive = objects_.uiBridge != nullptr && objects_.uiBridge->NativeFrontendPresentationActive();
    return WexorNativeGame::ShouldPresentNativeBottomFrontend(context_.launch.uiProfile, frontendActive);
}

void NativeVisualPresentation::PresentBottomScreenIfShown() {
    if (objects_.hostServices == nullptr) {
        return;
    }
    // Either reason is enough: the probe layout wants the bottom screen under any profile, while
    // the front end wants it only if the profile and bridge agree.
    if (!SolvaneFrontend::ScreenProbeRequested() && !PresentBottomFrontend()) {
        return;
    }
    const std::optional<WexorNativeGame::NativeA32DmrGspFramebuffer> bottom =
        objects_.hostServices->BottomFramebuffer();
    if (!bottom) {
        return;
    }
    // Counted before the search, so the gap between this and bottom_transfers_found is the number
    // of framebuffers with no known transfer.
    ++state_.visualCounters.bottom_lookups;
    const WexorPicaDisplayTransferSubmission* found =
        SelectTransfer(state_.latestTransfers, bottom->address_left, bottom->address_right, true);
    if (found == nullptr) {
        return;
    }
    ++state_.visualCounters.bottom_transfers_found;
    PostBottomScreen(*found);
}

// The transfer is copied into the work item, because the caller's reference points into the
// transfer map.
void NativeVisualPresentation::PostBottomScreen(const WexorPicaDisplayTransferSubmission& transfer) {
    if (state_.picaBackend != nullptr) {
        auto work = std::make_shared<BottomPresentation>(BottomPresentation{transfer});
        context_.renderStream.Submit([this, work] { PresentBottomScreen(*work); }, false);
    }
}

// Runs on the render stream. It tries the new frame or the repeated transition first, and falls
// back to the stored picture only if neither was shown.
void NativeVisualPresentation::PresentTopScreen(TopPresentation& work) {
    // Leaves before any state changes: the work's frames are then neither executed nor added to
    // the interpolation history.
    if (state_.noActiveFrame || state_.picaPathRefused.load(std::memory_order_acquire)) {
        return;
    }
    // Must precede the presentation, since PinGpuCopyResources reads this list before each
    // execution; with an old list, copies the guest's waiting draws need could go unpinned.
    state_.guestCopyReferences = std::move(work.guestCopies);
    const bool presented = work.newFrame ? PresentNewTopFrame(work) : PresentRepeatedTopFrame(work);
    // The flag is tested again because the work just done may have been what set it; a backend
    // that has refused must not then be asked for the stored picture, where a failure throws.
    if (presented || state_.picaPathRefused.load(std::memory_order_acquire)) {
        return;
    }
    // Nothing new could be shown: the picture presented last for this transfer is shown again.
    if (state_.picaScheduler.HasSnapshot(work.transfer, kPresentedSlot)) {
        const Clock::time_point start = Clock::now();
        std::string error;
        if (!state_.picaScheduler.PresentExisting(*state_.picaBackend, work.transfer, kPresentedSlot, &error)) {
            throw std::runtime_error("native top-screen scheduled scanout failed: " + error);
        }
        // Only the replay time is charged here, as no sample was executed.
        state_.renderChargedStats->seconds.visual_replay_seconds += SecondsSince(start);
        ++state_.visualCounters.reused_snapshot_presentations;
    }
}

// Reads the composition policy and the namespace at the moment of the call, so a caller that
// starts a new namespace must do so first.
Frelk::RendererDuomar::PicaFrameTemporalSample NativeVisualPresentation::TopTemporalSample(
    const TopPresentation& work, PicaFrameTemporalSampleKind kind, std::uint64_t previous, std::uint64_t current,
    float alpha) const {
    return BuildNativeFrameTemporalSample(state_.activeCompositionPolicy, kind, previous, current,
                                          state_.presentationNamespace, alpha, static_cast<float>(work.delta));
}

// Reads the shared presentation sample, so it has to run before that sample is filled for another
// frame.
void NativeVisualPresentation::CountPresentedSample(bool interpolated) {
    ++state_.visualCounters.samples_presented;
    state_.visualCounters.sample_draws += state_.presentationSample.draws.size();
    if (interpolated) {
        state_.visualCounters.interpolated_draws += state_.presentationSample.interpolatedDraws;
        state_.visualCounters.interpolated_per_instance_vertex_draws += state_.presentationSample.instanceVertexDraws;
        state_.visualCounters.interpolated_per_vertex_draws += state_.presentationSample.vertexDraws;
    }
}

// Shows the new frame as it is, starting a new namespace so no temporal history carries over.
bool NativeVisualPresentation::PresentResynchronised(const TopPresentation& work, const WexorPicaVisualFrame& frame) {
    // A frame that gives no view returns before the reset, leaving transition and namespace as
    // they were.
    if (!WexorNativeGame::ViewWexorPicaVisualFrame(frame, state_.presentationSample, false)) {
        return false;
    }
    state_.visualTransition.Reset();
    // Raised before the temporal sample is built: from namespace 4, the reset sample already
    // carries 5. Both of its sequences are the frame's own and alpha is 1, so it describes the
    // frame itself and no blend.
    ++state_.presentationNamespace;
    ExecuteVisualSample(
        state_.presentationSample, Kind::CurrentFrame, true,
        TopTemporalSample(work, PicaFrameTemporalSampleKind::HistoryReset, frame.sequence, frame.sequence, 1.0f),
        kPresentedSlot);
    CountPresentedSample(false);
    ++state_.visualCounters.namespace_resynchronizations;
    return true;
}

// A frame the guest finished is executed for its side effects and history, unpresented.
void NativeVisualPresentation::ExecuteTopFrame(const TopPresentation& work, WexorPicaVisualFrame& frame) {
    WexorNativeGame::ViewWexorPicaVisualFrame(frame, state_.presentationSample, true);
    ExecuteVisualSample(
        state_.presentationSample, Kind::NativeFrame, false,
        TopTemporalSample(work, PicaFrameTemporalSampleKind::Direct, frame.sequence, frame.sequence, 1.0f),
        kExecutedSlot);
}

// The new frame: frames the guest finished before it run for their side effects and history only; the new
// one is executed, then presented interpolated from the current frame, resynchronised, or as it is.
bool NativeVisualPresentation::PresentNewTopFrame(TopPresentation& work) {
    // Each earlier frame pushes the history on by one. With C current and A, B earlier, the pair
    // becomes C and A, then A and B, so the new frame is interpolated from B, its direct
    // predecessor. Skipping this would blend across frames the guest had already finished.
    for (WexorPicaVisualFrame& earlier : work.earlierFrames) {
        ExecuteTopFrame(work, earlier);
        if (state_.visualInterpolation) {
            WexorNativeGame::ComposeTopScreenFrontendFrame(earlier, work.suppressBackdrop);
            // The prepared transition belongs to the old pair of frames, which changes just below.
            state_.visualTransition.Reset();
            if (state_.currentVisualFrame) {
                state_.RetireFrame(state_.previousVisualFrame);
                // Moving out of an optional leaves it holding a moved-from frame, not empty; the
                // assignment that follows gives it a proper value again.
                state_.previousVisualFrame = std::move(state_.currentVisualFrame);
            }
            state_.currentVisualFrame = std::move(earlier);
        } else {
            // Without interpolation no history is kept, so the draw storage goes back at once.
            state_.RetireFrame(earlier);
        }
    }
    work.earlierFrames.clear();

    WexorPicaVisualFrame& frame = *work.newFrame;
    // Published before any shown sample, because ExecuteVisualSample selects the interactions by a
    // temporal sample that names this frame's sequence.
    Frelk::Wexor::GrassInteractionBridge::Instance().PublishFrame(frame.sequence, work.interactions);
    ExecuteTopFrame(work, frame);
    // Composed only after execution, so the guest's side effects come from the frame as finished,
    // while the picture shown and the stored history use the composed one.
    WexorNativeGame::ComposeTopScreenFrontendFrame(frame, work.suppressBackdrop);

    bool presented = false;
    if (state_.visualInterpolation && state_.currentVisualFrame) {
        // Presented before the history moves, since this reads the current frame as source and the
        // new one as target. Afterwards the same two frames are previous and current, the pair
        // PresentRepeatedTopFrame samples.
        presented = PresentInterpolatedTopFrame(work, frame);
        state_.RetireFrame(state_.previousVisualFrame);
        state_.previousVisualFrame = std::move(state_.currentVisualFrame);
        state_.currentVisualFrame = std::move(frame);
    } else if (state_.visualInterpolation) {
        // There is no source frame yet, so the frame is shown as it is and becomes the source for
        // the next one. The flag stays false: until then, repeats show the stored picture.
        presented = PresentResynchronised(work, frame);
        state_.interpolationSourceValid = false;
        state_.currentVisualFrame = std::move(frame);
    } else {
        if (WexorNativeGame::ViewWexorPicaVisualFrame(frame, state_.presentationSample, false)) {
            ExecuteVisualSample(
                state_.presentationSample, Kind::CurrentFrame, true,
                TopTemporalSample(work, PicaFrameTemporalSampleKind::Direct, frame.sequence, frame.sequence, 1.0f),
                kPresentedSlot);
            CountPresentedSample(false);
            ++state_.visualCounters.direct_current_frames_presented;
            presented = true;
        }
        // Runs for every new frame while interpolation is off, so that turning it on later cannot
        // blend from an old frame.
        state_.RestartVisualHistory();
    }
    // In the interpolating branches the frame has been moved into the history and this only
    // empties the optional; in the direct branch it returns the draw storage.
    state_.RetireFrame(work.newFrame);
    return presented;
}

// The transition from the current frame to the new one, judged by the continuity tracker: an accepted and
// sampled transition is presented interpolated, any other resynchronises.
bool NativeVisualPresentation::PresentInterpolatedTopFrame(const TopPresentation& work,
                                                           const WexorPicaVisualFrame& frame) {
    WexorPicaVisualFrame& current = *state_.currentVisualFrame;
    // The caller has made sure there is a current frame. A failed preparation skips both sampling
    // and the tracker below, and counts as a discontinuity.
    const bool prepared = state_.visualTransition.Prepare(current, frame, &state_.interpolationTiming);
    const WexorNativeGame::WexorPicaVisualTransitionStats stats = state_.visualTransition.Stats();
    // Resolved even when preparation failed, so the cadence is told of every new frame that
    // reaches this point; repeats pass false instead.
    const float resolvedAlpha = context_.visualSampleCadence.Resolve(true, work.alpha);
    const bool sampled =
        prepared && state_.visualTransition.Sample(current, frame, resolvedAlpha, state_.presentationSample,
                                                   &state_.interpolationTiming);
    state_.visualCounters.transitions.Add(stats);
    // Read before Accept, so the diagnostic record holds the threshold as it stood before this
    // transition was judged.
    const double threshold = state_.continuityTracker.CurrentThreshold();
    const bool accepted = prepared && state_.continuityTracker.Accept(stats);
    // Lets later repeats sample this pair again; a rejected pair must not be blended then either.
    state_.interpolationSourceValid = accepted;
    if (!accepted) {
        ++state_.visualCounters.discontinuities;
    }
    // The list grows by one record for each transition, so it is kept only when diagnostics are
    // asked for.
    if (context_.launch.extendedDiagnostics) {
        WexorNativeGame::AppendNativeVisualTransitionRecord(
            *state_.visualTransitionRecords,
            {work.guestRefreshes, current.sequence, frame.sequence, stats, threshold, accepted});
    }
    // Both are needed. A pair can be sampled and still be rejected by the tracker; its blended
    // sample is then overwritten by the plain view of the new frame.
    if (!sampled || !accepted) {
        return PresentResynchronised(work, frame);
    }
    ExecuteVisualSample(state_.presentationSample, Kind::Interpolated, true,
                        TopTemporalSample(work, PicaFrameTemporalSampleKind::Interpolated, current.sequence,
                                          frame.sequence, resolvedAlpha),
                        kPresentedSlot);
    CountPresentedSample(true);
    return true;
}

// No new frame: the last transition sampled again at this presentation's position, when it is valid.
bool NativeVisualPresentation::PresentRepeatedTopFrame(const TopPresentation& work) {
    // Any missing condition returns false, and PresentTopScreen then shows the stored picture.
    // Ready() is tested as well as the flag because a resynchronisation resets the transition.
    if (!state_.visualInterpolation || !state_.interpolationSourceValid || !state_.previousVisualFrame ||
        !state_.currentVisualFrame || !state_.visualTransition.Ready()) {
        return false;
    }
    const float resolvedAlpha = context_.visualSampleCadence.Resolve(false, work.alpha);
    // Same pair as when the frame was new, under its shifted names. With sequences 10 and 11 and a
    // resolved alpha of 0.5, the temporal sample carries 10, 11 and 0.5, so only the position
    // differs between repeats.
    if (!state_.visualTransition.Sample(*state_.previousVisualFrame, *state_.currentVisualFrame, resolvedAlpha,
                                        state_.presentationSample, &state_.interpolationTiming)) {
        return false;
    }
    ExecuteVisualSample(
        state_.presentationSample, Kind::Repeated, true,
        TopTemporalSample(work, PicaFrameTemporalSampleKind::Interpolated, state_.previousVisualFrame->sequence,
                          state_.currentVisualFrame->sequence, resolvedAlpha),
        kPresentedSlot);
    CountPresentedSample(true);
    return true;
}

void NativeVisualPresentation::PresentBottomScreen(const BottomPresentation& work) {
    // The front end's scan-out draws the bottom screen for this presentation only, whatever ends it.
    struct ScanoutScreen {
        int saved = SolvaneFrontend::ProbeScanoutScreen;
        ScanoutScreen() { SolvaneFrontend::ProbeScanoutScreen = 1; }
        ~ScanoutScreen() { SolvaneFrontend::ProbeScanoutScreen = saved; }
    } scanoutScreen;
    const bool probing = SolvaneFrontend::ScreenProbeRequested();
    // A probe layout without room for the bottom screen shows none.
    if (probing && SolvaneFrontend::ScreenProbeLayout(1.0f, 1.0f).bottomScreen.width <= 0.0f) {
        return;
    }
    // The condition groups as (not probing, or a presented snapshot exists). Outside the probe the
    // presented slot is the only choice; in the probe a transfer that was executed but never shown
    // falls back to the executed slot.
    const std::uint64_t slot =
        !probing || state_.picaScheduler.HasSnapshot(work.transfer, kPresentedSlot) ? kPresentedSlot : kExecutedSlot;
    // A missing snapshot is no error: the bottom screen is skipped this time, without a count.
    // Only a failed presentation of an existing one throws.
    if (state_.noActiveFrame || state_.picaPathRefused.load(std::memory_order_acquire) ||
        !state_.picaScheduler.HasSnapshot(work.transfer, slot)) {
        return;
    }
    std::string error;
    if (!state_.picaScheduler.PresentExisting(*state_.picaBackend, work.transfer, slot, &error)) {
        throw std::runtime_error("native bottom-screen frontend presentation failed: " + error);
    }
    ++state_.visualCounters.bottom_presentations;
}

// The one route by which frames reach the scheduler for the top screen, shown or not. A refusal
// returns normally, so callers learn of it from picaPathRefused, while any other failure throws.
void NativeVisualPresentation::ExecuteVisualSample(const WexorPicaVisualFrameViewSample& sample, Kind kind,
                                                   bool present, const PicaFrameTemporalSample& temporal,
                                                   std::uint64_t slot) {
    const Clock::time_point start = Clock::now();
    // The backend gets the temporal sample before the draws it describes.
    state_.picaBackend->PublishPicaFrameTemporalSample(temporal);
    // Frames run only for their side effects must not change which interactions the grass pass
    // uses.
    if (present) {
        Frelk::Wexor::GrassInteractionBridge::Instance().SelectSample(temporal);
    }
    // Pinned before execution, so the copies this sample reads are retained while it runs.
    PinGpuCopyResources(sample);
    std::string error;
    if (!state_.picaScheduler.Execute(*state_.picaBackend, sample, slot, kind, present, &error)) {
        if (RefusedPicaPath(error)) {
            return;
        }
        throw std::runtime_error("native PICA scheduled presentation failed: " + error);
    }
    // Reached only after a successful execution, so a screenshot is never paired with the sample
    // of a frame that failed.
    if (present) {
        state_.screenshotTemporalSample = temporal;
        state_.screenshotTemporalSampleSet = true;
    }
    const double seconds = SecondsSince(start);
    // The same duration goes into both totals, so adding the two would count it twice.
    state_.renderChargedStats->seconds.pica_backend_seconds += seconds;
    state_.renderChargedStats->seconds.visual_replay_seconds += seconds;
}

// Builds the full list anew each time: the guest's waiting draws, both history frames and the
// sample itself. The history counts because a repeat may sample those frames again later.
// Assigning into the scratch vector drops the old list but can reuse its storage.
void NativeVisualPresentation::PinGpuCopyResources(const WexorPicaVisualFrameViewSample& sample) {
    state_.pinnedCopyScratch.assign(state_.guestCopyReferences.begin(), state_.guestCopyReferences.end());
    if (state_.previousVisualFrame) {
        WexorNativeGame::CollectWexorPicaFrameCopyReferences(*state_.previousVisualFrame, state_.pinnedCopyScratch);
    }
    if (state_.currentVisualFrame) {
        WexorNativeGame::CollectWexorPicaFrameCopyReferences(*state_.currentVisualFrame, state_.pinnedCopyScratch);
    }
    for (const auto& draw : sample.draws) {
        // Draws without a plan contribute nothing and are passed over.
        if (draw.plan != nullptr) {
            WexorNativeGame::CollectWexorPicaPlanCopyReferences(*draw.plan, state_.pinnedCopyScratch);
        }
    }
    std::string error;
    // A failure here throws directly and is not treated as a refused path, unlike a failed
    // execution.
    if (!state_.picaBackend->SetPinnedPicaTextureCopies(state_.pinnedCopyScratch, &error)) {
        throw std::runtime_error("native PICA copy retention failed: " + error);
    }
}

// Gathers from three places a guest draw can wait: the queue's live references, its pending draws
// and the drain's current batch. Leaving one out would let a copy go before its draw is executed.
// Duplicates are kept, and without a queue the list is empty.
std::vector<PicaTextureCopyReference> NativeVisualPresentation::CollectGuestCopyReferences() const {
    std::vector<PicaTextureCopyReference> references;
    if (objects_.submissionQueue == nullptr) {
        return references;
    }
    objects_.submissionQueue->CollectLiveCopyReferences(references);
    const auto appendDrawCopies = [&references](const WexorNativeGame::WexorPicaDrawSubmission& draw) {
        for (const auto& resource : draw.resources) {
            references.insert(references.end(), resource.copy_references.begin(), resource.copy_references.end());
        }
    };
    for (const auto& draw : objects_.submissionQueue->PendingDraws()) {
        appendDrawCopies(draw);
    }
    // The draws the drain has taken but not yet planned still read their copies.
    for (const auto& draw : context_.drainState.stream.Batch().draws) {
        appendDrawCopies(draw);
    }
    return references;
}

// Returns true only if work was executed; nothing to do, no active frame, no backend and a refused
// path all give false.
bool NativeVisualPresentation::FlushNativeDependencies() {
    if (!state_.picaScheduler.ViewDependencyWork(state_.dependencySample)) {
        return false;
    }
    bool executed = false;
    // Run, unlike Submit, must have finished the closure when it returns: the closure writes to a
    // local by reference, and that local is the result.
    context_.renderStream.Run([this, &executed] {
        if (state_.noActiveFrame || state_.picaBackend == nullptr ||
            state_.picaPathRefused.load(std::memory_order_acquire)) {
            return;
        }
        // Collected inside the closure, unlike for the top screen, because the caller waits and
        // the lists cannot move on meanwhile.
        state_.guestCopyReferences = CollectGuestCopyReferences();
        PinGpuCopyResources(state_.dependencySample);
        std::string error;
        // Goes to the executed slot, unpresented, so the picture on screen and its snapshot stay
        // as they are.
        if (!state_.picaScheduler.Execute(*state_.picaBackend, state_.dependencySample, kExecutedSlot,
                                          Kind::DependencyFlush, false, &error)) {
            if (RefusedPicaPath(error)) {
                return;
            }
            throw std::runtime_error("native PICA dependency flush failed: " + error);
        }
        executed = true;
    });
    return executed;
}

// Turns a failed execution into a lasting refusal only for the renderer types that
// ServesNoPicaPath names. For any other backend it returns false and the caller throws, so real
// failures are not hidden.
bool NativeVisualPresentation::RefusedPicaPath(const std::string& error) {
    if (!ServesNoPicaPath(state_.picaBackend)) {
        return false;
    }
    // The count rises with each refusal but the message appears only when it was 0, since work
    // posted before the main thread sees the flag may be refused too.
    if (state_.picaPathRefusals++ == 0) {
        std::fprintf(
            stderr,
            "wexor_native_game: the %s renderer draws no native PICA work (%s); the window runs on without it\n",
            dynamic_cast<Frelk::GfxRenderingAPI*>(state_.picaBackend)->GetName(), error.c_str());
    }
    // Stored with release for the acquire loads elsewhere. PresentVisualFrame then drops the
    // backend, and render work already posted returns early.
    state_.picaPathRefused.store(true, std::memory_order_release);
    return true;
}

}  // namespace WexorA32Window
