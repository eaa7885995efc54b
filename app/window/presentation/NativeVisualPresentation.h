#pragma once

// The window session's visual presentation. Once per host frame the main thread selects the top screen's
// display transfer, finishes the visual frames it ends and posts closures; the closures execute and present
// on whichever thread runs render commands. A closure receives copies of everything it needs from the
// guest, so it never reads guest memory, and it alone touches the retained frames, the samples and the
// render-side counters once posted. The bottom screen is posted when the front end shows it (or the screen
// probe asks for it). Between drain passes the refresh flushes the scheduler's dependency work and
// publishes the scene view: the camera, time of day and player placement copied from guest memory, which
// the render side hands to the scene environment and, once per new view, to the title renderer.
//
// NativeVisualPresentationState is what the presentation keeps across host frames; the frame
// configuration, the drain and the savestates reach it too. Failures of the renderer end the run with
// std::runtime_error naming the step.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/window/NativeSessionObjects.h"
#include "app/window/SessionStats.h"
#include "frelk/interfaces/PicaRenderTypes.h"
#include "game/environment/SceneEnvironmentRuntime.h"
#include "runtime/pica/frames/WexorPicaVisualFrame.h"
#include "runtime/pica/frames/WexorPicaVisualFrameViewSample.h"
#include "runtime/pica/interpolation/WexorPicaPreparedVisualTransition.h"
#include "runtime/pica/interpolation/WexorPicaVisualContinuityTracker.h"
#include "runtime/pica/presentation/WexorPicaPresentationScheduler.h"
#include "game/timing/NativeA32SceneViewCapture.h"
#include "game/timing/NativeA32SceneViewProbe.h"

namespace Frelk {
namespace RendererDuomar {
class PicaRenderBackend;
}
namespace Wexor {
class TitleRenderBackend;
}
}  // namespace Frelk

namespace WexorNativeGame {
class NativeA32DmrHostServices;
class NativeA32LightingProbe;
class NativeA32Process;
class NativeRenderCommandStream;
class NativeVisualSampleCadence;
class WexorNativePicaSubmissionQueue;
class WexorNativeUiLifecycleBridge;
class WexorPicaSemanticTraceWriter;
}  // namespace WexorNativeGame

struct WexorNativeGameLaunch;

namespace WexorA32Window {

class NativePicaDrainState;

// The presentation's state across host frames: the PICA scheduler, the continuity tracker and the prepared
// transition; the retained frames; the latest display transfer per output guest address
// (transfer.output_address), filled by the drain; the interpolation timing; the transition records
// (extended diagnostics only); the composition policy and interpolation choice the frame configuration
// set; the last selected transfer, the recent top-screen outputs (at most four, oldest first), the
// presentation namespace, whether the last transition may be sampled again, the scene view published last
// and the counters; on the render side, the two view samples and the texture copies guest work still in
// flight may read with the pinned set assembled from them, whether the renderer has a frame to draw into
// (the host frame's frame configuration sets it), the temporal sample of the last executed top frame
// (the host frame's screenshot takes it) and the statistics render work is charged to: the session's
// host-frame statistics, or the render side's own while the render command stream runs on its worker
// (the session's Finish adds them in). Once the session runs, only posted closures touch the render-side
// parts.
struct NativeVisualPresentationState {
    NativeVisualPresentationState();
    ~NativeVisualPresentationState();
    NativeVisualPresentationState(const NativeVisualPresentationState&) = delete;
    NativeVisualPresentationState& operator=(const NativeVisualPresentationState&) = delete;

    // Forgets the visual frames and the transition between them, so that no history carries over into
    // what is presented next, and moves the continuity epoch on.
    void RestartVisualHistory();
    // Ends a frame nothing reads any more, handing its plans back to the scheduler for their room; an
    // empty optional stays empty.
    void RetireFrame(std::optional<WexorNativeGame::WexorPicaVisualFrame>& frame);
    void RetireFrame(WexorNativeGame::WexorPicaVisualFrame& frame);

    WexorNativeGame::WexorPicaPresentationScheduler picaScheduler;
    WexorNativeGame::WexorPicaVisualContinuityTracker continuityTracker;
    WexorNativeGame::WexorPicaPreparedVisualTransition visualTransition;
    std::optional<WexorNativeGame::WexorPicaVisualFrame> previousVisualFrame;
    std::optional<WexorNativeGame::WexorPicaVisualFrame> currentVisualFrame;
    std::map<std::uint32_t, WexorNativeGame::WexorPicaDisplayTransferSubmission> latestTransfers;
    WexorNativeGame::WexorPicaVisualInterpolationTiming interpolationTiming;
    std::unique_ptr<nlohmann::json> visualTransitionRecords;  // an array
    Frelk::RendererDuomar::PicaFrameCompositionPolicy activeCompositionPolicy;
    bool visualInterpolation = false;
    std::uint64_t lastSelectedTransferId = 0;
    std::vector<std::uint32_t> recentTopOutputAddresses;
    std::uint64_t presentationNamespace = 0;
    bool interpolationSourceValid = false;
    std::uint64_t visualContinuityEpoch = 1;  // grows at every restart of the visual history
    std::uint64_t lastPublishedSceneIdentity = 0;
    NativeVisualPresentationCounters visualCounters;
    WexorNativeGame::WexorPicaVisualFrameViewSample presentationSample;
    WexorNativeGame::WexorPicaVisualFrameViewSample dependencySample;
    std::vector<Frelk::RendererDuomar::PicaTextureCopyReference> guestCopyReferences;
    std::vector<Frelk::RendererDuomar::PicaTextureCopyReference> pinnedCopyScratch;
    bool noActiveFrame = false;
    Frelk::RendererDuomar::PicaFrameTemporalSample screenshotTemporalSample;
    bool screenshotTemporalSampleSet = false;
    NativeHostFrameStats renderSideStats;
    NativeHostFrameStats* renderChargedStats = nullptr;  // never null once the presentation is built
    // Set on the render side at the first refusal of a backend that serves no PICA path (the OpenGL or the Metal one):
    // from then on the session submits nothing of the PICA path, as a headless one, and the overlay runs on.
    std::atomic<bool> picaPathRefused{false};
    std::uint64_t picaPathRefusals = 0;
    // The renderer presented with, set by setup: none headless, and none from the first frame after it
    // refused the PICA path.
    Frelk::RendererDuomar::PicaRenderBackend* picaBackend = nullptr;
};

// Whether the backend is one that draws no native PICA work, so that its refusal ends only the PICA path.
bool ServesNoPicaPath(const Frelk::RendererDuomar::PicaRenderBackend* backend);

// What the presentation reaches for the whole session; none of it is owned. The objects setup makes come
// through Bind and may stay null (no console services, process, UI bridge, trace, queue or title renderer);
// the renderer presented with is the presentation's own state, which setup fills.
struct NativeVisualPresentationContext {
    const WexorNativeGameLaunch& launch;
    const NativePicaDrainState& drainState;
    WexorNativeGame::NativeA32SceneViewProbe& sceneViewProbe;
    WexorNativeGame::NativeA32PlayerTimingProbe& playerTimingProbe;
    WexorNativeGame::NativeA32LightingProbe& lightingProbe;
    NativeHostFrameStats& hostFrameStats;
    WexorNativeGame::NativeVisualSampleCadence& visualSampleCadence;
    // The render side: the stream closures run on.
    WexorNativeGame::NativeRenderCommandStream& renderStream;
};

class NativeVisualPresentation {
public:
    explicit NativeVisualPresentation(const NativeVisualPresentationContext& context);
    ~NativeVisualPresentation();
    NativeVisualPresentation(const NativeVisualPresentation&) = delete;
    NativeVisualPresentation& operator=(const NativeVisualPresentation&) = delete;

    NativeVisualPresentationState& State() { return state_; }
    const NativeVisualPresentationState& State() const { return state_; }
    // The renderer presented with: none headless, and none from the first frame after it refused the PICA
    // path.
    Frelk::RendererDuomar::PicaRenderBackend* PicaBackend() const { return state_.picaBackend; }
    // The objects setup made, replacing those given before (all null until the first Bind).
    void Bind(const NativeSessionObjects& objects) { objects_ = objects; }

    // Once per host frame after the last refresh: selects the top screen's display transfer, finishes the
    // visual frames it ends and posts their presentation, and the bottom screen's when the front end shows
    // it. delta is the host frame's delta in seconds, alpha the scheduler's interpolation position.
    void PresentVisualFrame(const double& delta, const float& alpha);
    // Posts the presentation of the bottom screen's transfer (nothing without a renderer).
    void PostBottomScreen(const WexorNativeGame::WexorPicaDisplayTransferSubmission& transfer);
    // Runs the scheduler's dependency work on the render side; true when it executed.
    bool FlushNativeDependencies();

    // What the scene-view publication hands to the render side, all copied from guest memory.
    struct SceneViewPublication {
        WexorNativeGame::NativeA32SceneViewCapture capture;
        std::optional<WexorNativeGame::SceneEnvironmentTime> time;
        std::optional<WexorNativeGame::ScenePlayerPlacement> placement;
    };
    // Copies the scene view from guest memory and posts its publication (nothing without a process).
    void PublishNativeSceneView();
    void PublishSceneViewOnRenderSide(const SceneViewPublication& publication);

private:
    // After a refusal of a backend that serves no PICA path: logs the first, counts it and stops the PICA
    // path; false for every other backend, whose refusal still ends the run.
    bool RefusedPicaPath(const std::string& error);
    struct TopPresentation;
    struct BottomPresentation;
    bool SuppressTopScreenBackdrop() const;
    bool PresentBottomFrontend() const;
    void PresentBottomScreenIfShown();
    void PresentTopScreen(TopPresentation& work);
    // PresentTopScreen's steps.
    bool PresentNewTopFrame(TopPresentation& work);
    bool PresentInterpolatedTopFrame(const TopPresentation& work, const WexorNativeGame::WexorPicaVisualFrame& frame);
    bool PresentRepeatedTopFrame(const TopPresentation& work);
    bool PresentResynchronised(const TopPresentation& work, const WexorNativeGame::WexorPicaVisualFrame& frame);
    void ExecuteTopFrame(const TopPresentation& work, WexorNativeGame::WexorPicaVisualFrame& frame);
    Frelk::RendererDuomar::PicaFrameTemporalSample TopTemporalSample(
        const TopPresentation& work, Frelk::RendererDuomar::PicaFrameTemporalSampleKind kind, std::uint64_t previous,
        std::uint64_t current, float alpha) const;
    void CountPresentedSample(bool interpolated);
    void PresentBottomScreen(const BottomPresentation& work);
    void ExecuteVisualSample(const WexorNativeGame::WexorPicaVisualFrameViewSample& sample,
                             WexorNativeGame::WexorPicaPresentationExecutionKind kind, bool present,
                             const Frelk::RendererDuomar::PicaFrameTemporalSample& temporal, std::uint64_t slot);
    void PinGpuCopyResources(const WexorNativeGame::WexorPicaVisualFrameViewSample& sample);
    std::vector<Frelk::RendererDuomar::PicaTextureCopyReference> CollectGuestCopyReferences() const;

    NativeVisualPresentationContext context_;
    NativeSessionObjects objects_;
    NativeVisualPresentationState state_;
};

}  // namespace WexorA32Window
