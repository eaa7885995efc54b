#pragma once

// The window session: the one object that owns the running game of one launch. It is built by Setup,
// drives host frames while the window runs, writes the run's outputs in Finish and tears everything down in
// a fixed order: the GUI routing is withdrawn and the render command stream returned to inline mode before
// anything a render command could reach is released; the renderer loses its guest-memory callbacks before
// the guest memory goes; the guest memory's write observer is cleared before the submission queue it calls
// goes; the guest process goes before the console services, their configuration and the PICA front end.
// The destructor never throws, and it still preserves the A32 block trace after an exception.
//
// Every caller of the guest runs it through RunUntilGuestWait, which stops at a wait boundary, an exit, a
// fault, when only background threads are ready, or at its deadline (the diagnostic deadline of 20 s when
// KESTROWE_DIAGNOSE_GUEST_WAIT is set, else the session's limit), so a guest that never waits cannot hang
// the window. RequireStoppedGuest refuses guest access from an asynchronous render command.
//
// Members are declared in the session's construction order, in numbered groups; the members of later
// parts of the session (setup, host frame, presentation, input polling, savestates) join their groups.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/presentation/NativeVisualTransitionRecords.h"
#include "app/session/NativeHostFrameSeconds.h"
#include "app/session/NativePreparationScreen.h"
#include "app/session/NativeRenderCommandStream.h"
#include "app/session/ScopedA32BlockTraceWriter.h"
#include "app/timing/NativeFrameRateContract.h"
#include "app/timing/NativeVisualSampleCadence.h"
#include "app/timing/NativeWidescreenProjectionState.h"
#include "app/window/NativeA32WindowAppliers.h"
#include "app/window/NativeCandidateDispatchState.h"
#include "game/environment/SceneEnvironmentRuntime.h"
#include "frelk/interfaces/PicaRenderTypes.h"
#include "game/topscreen/TopScreenUiConfig.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/pica/frames/WexorPicaVisualFrame.h"
#include "runtime/pica/frames/WexorPicaVisualFrameViewSample.h"
#include "runtime/pica/interpolation/WexorPicaPreparedVisualTransition.h"
#include "runtime/pica/interpolation/WexorPicaVisualContinuityTracker.h"
#include "runtime/pica/presentation/WexorPicaPresentationScheduler.h"
#include "tools/diagnostics/NativeA32SceneViewProbe.h"

namespace Frelk {
class GfxRenderingAPI;
class RastelGui;
class RastelWindow;
namespace RendererDuomar {
class PicaRenderBackend;
}
namespace Wexor {
class TitleRenderBackend;
}
}  // namespace Frelk

namespace WexorNativeGame {
class NativeA32DmrHostServices;
class WexorNativePicaSubmissionQueue;
class WexorPicaPhysicalMemoryView;
}  // namespace WexorNativeGame

namespace WexorA32Window {

// Constructs the session, runs it and destroys it; an exception from the run propagates after the session
// is destroyed.
void RunWexorNativeA32Window(const WexorNativeGameLaunch& launch);

// The run counters of the host frame statistics that the renderer callbacks and the exit outputs touch.
struct NativeHostFrameStats {
    NativeHostFrameSeconds seconds;
    std::uint64_t display_transfer_interrupts = 0;  // raised by the renderer
    std::uint64_t pica_interrupts = 0;              // raised in total
    bool raw_copy_host_access_used = false;
    std::uint32_t guest_refreshes_run = 0;  // over the whole run
    std::uint64_t host_frame_index = 0;
};

// What the visual presentation counts, each reported by the run summary under its field name.
struct NativeVisualPresentationCounters {
    std::uint64_t new_top_transfers = 0;
    std::uint64_t complete_snapshots = 0;  // batches of visual frames finished
    std::uint64_t bottom_lookups = 0;
    std::uint64_t bottom_transfers_found = 0;
    std::uint64_t bottom_presentations = 0;
    std::uint64_t samples_presented = 0;
    std::uint64_t direct_current_frames_presented = 0;
    std::uint64_t reused_snapshot_presentations = 0;
    std::uint64_t discontinuities = 0;
    std::uint64_t namespace_resynchronizations = 0;
    std::uint64_t sample_draws = 0;
    std::uint64_t interpolated_draws = 0;
    std::uint64_t interpolated_per_instance_vertex_draws = 0;
    std::uint64_t interpolated_per_vertex_draws = 0;
    std::uint64_t published_scene_views = 0;
    WexorNativeGame::NativeVisualTransitionTotals transitions;
};

class NativeA32WindowSession {
public:
    static constexpr std::chrono::milliseconds kGuestWaitLimit{60'000};
    static constexpr std::chrono::milliseconds kDiagnosticGuestWaitLimit{20'000};

    // Stores the launch and default-constructs the members; acquires nothing outside the object.
    explicit NativeA32WindowSession(const WexorNativeGameLaunch& launch,
                                    std::chrono::milliseconds guestWaitLimit = kGuestWaitLimit);
    ~NativeA32WindowSession();
    NativeA32WindowSession(const NativeA32WindowSession&) = delete;
    NativeA32WindowSession& operator=(const NativeA32WindowSession&) = delete;

    // Setup, then the savestate conversion or the frame loop, then Finish.
    void Run();
    // The exit outputs; called once on the normal path.
    void Finish();

    // Runs the guest until it waits (or exits, faults, or only background threads are ready); throws
    // "guest did not reach a wait boundary within diagnostic deadline" at the deadline.
    WexorNativeGame::NativeA32ProcessRunResult RunUntilGuestWait(WexorNativeGame::NativeA32Process& process,
                                                                 std::uint32_t blockBudget);
    // Throws "native A32 process faulted: " + reason for a fault; nothing otherwise.
    static void RequireRunnableGuest(const WexorNativeGame::NativeA32ProcessRunResult& result);
    void RequireStoppedGuest(const char* context) const;

    // Guest-write observation: the observer and the observation request when the title module observes
    // writes, and in every case the write-observer lifetime rebound to the current guest memory.
    void InstallGuestWriteObservation(bool moduleObservesWrites);
    // Gives the renderer its five guest-memory callbacks; they are withdrawn again at tear-down.
    void InstallPhysicalMemoryAccess(Frelk::RendererDuomar::PicaRenderBackend& backend);
    // Routes the GUI's renderer work through the render command stream (parallel presentation only).
    void InstallRendererRouting(Frelk::RastelGui& gui);

    // The scene presentation from the game view's size and the camera settings.
    void UpdateScenePresentation(std::uint32_t width, std::uint32_t height, float fovMultiplier,
                                 bool extendedDrawDistance);
    // Sets the minimap flag of the session's HUD snapshot only; the configuration is not changed.
    void SetTopScreenSessionMinimapVisible(bool visible);

    // Once per host frame after the last refresh: selects the top screen's display transfer, finishes the
    // visual frames it ends and posts their presentation, and the bottom screen's when the front end shows
    // it. delta is the host frame's delta in seconds, alpha the scheduler's interpolation position.
    void PresentVisualFrame(const double& delta, const float& alpha);

    const std::string& ErrorText() const { return error_; }

private:
    // Built by the session's setup, savestates and host frame.
    void Setup();
    bool SaveState(const std::filesystem::path& path, bool withSettings, const std::optional<std::string>& settings);
    bool RunFrame();
    bool GuestExited() const;

    // Visual presentation (the session's presentation source). The drain calls the last two between its
    // passes; the others run on the render side inside posted closures.
    struct TopPresentation;
    struct BottomPresentation;
    bool SuppressTopScreenBackdrop() const;
    bool PresentBottomFrontend() const;
    void PresentBottomScreenIfShown();
    void PresentTopScreen(TopPresentation& work);
    void PresentBottomScreen(const BottomPresentation& work);
    void ExecuteVisualSample(const WexorNativeGame::WexorPicaVisualFrameViewSample& sample,
                             WexorNativeGame::WexorPicaPresentationExecutionKind kind, bool present,
                             const Frelk::RendererDuomar::PicaFrameTemporalSample& temporal, std::uint64_t slot);
    void PinGpuCopyResources(const WexorNativeGame::WexorPicaVisualFrameViewSample& sample);
    std::vector<Frelk::RendererDuomar::PicaTextureCopyReference> CollectGuestCopyReferences() const;
    bool FlushNativeDependencies();
    // What the scene-view publication hands to the render side, all copied from guest memory.
    struct SceneViewPublication {
        WexorNativeGame::NativeA32SceneViewCapture capture;
        std::optional<WexorNativeGame::SceneEnvironmentTime> time;
        std::optional<WexorNativeGame::SceneEnvironmentPlayerPlacement> placement;
        std::optional<std::uint64_t> environmentGroup;
    };
    void PublishNativeSceneView();
    void PublishSceneViewOnRenderSide(const SceneViewPublication& publication);

    friend struct NativeA32WindowSessionTestAccess;

    // Clears the guest memory's write observer when it ends or is rebound.
    class CopyWriteObserverLifetime {
    public:
        CopyWriteObserverLifetime() = default;
        ~CopyWriteObserverLifetime();
        CopyWriteObserverLifetime(const CopyWriteObserverLifetime&) = delete;
        CopyWriteObserverLifetime& operator=(const CopyWriteObserverLifetime&) = delete;
        void Bind(WexorNativeGame::NativeA32Memory* memory);

    private:
        WexorNativeGame::NativeA32Memory* memory_ = nullptr;
    };

    // Installs five empty callbacks into the renderer when it ends.
    class PhysicalMemoryAccessLifetime {
    public:
        explicit PhysicalMemoryAccessLifetime(Frelk::RendererDuomar::PicaRenderBackend& backend) : backend_(&backend) {}
        ~PhysicalMemoryAccessLifetime();
        PhysicalMemoryAccessLifetime(const PhysicalMemoryAccessLifetime&) = delete;
        PhysicalMemoryAccessLifetime& operator=(const PhysicalMemoryAccessLifetime&) = delete;

    private:
        Frelk::RendererDuomar::PicaRenderBackend* backend_;
    };

    // Returns the stream to inline mode when engaged at destruction, swallowing any failure.
    struct StreamModeGuard {
        WexorNativeGame::NativeRenderCommandStream* stream = nullptr;
        bool engaged = false;
        void Release() noexcept;
        ~StreamModeGuard() { Release(); }
    };

    void WriteExitPcmDump();
    void PrintRawCopyHostAccess() const;
    void RequireStrictScenario() const;

    // 1. The launch.
    const WexorNativeGameLaunch& launch_;
    std::chrono::milliseconds guestWaitLimit_;
    // 2. HUD configuration snapshot and the session error text.
    WexorNativeGame::TopScreenUiConfig topScreenConfig_;
    std::uint64_t topScreenConfigRevision_ = 0;
    std::string error_;
    // 6. Console services.
    std::unique_ptr<WexorNativeGame::NativeA32DmrHostServices> hostServices_;
    // 7. Timing, the block-entry policy state and the block trace.
    WexorNativeGame::NativeFrameRateContract frameRateContract_;
    NativeWidescreenProjectionState projectionState_;
    std::optional<ScopedA32BlockTraceWriter> blockTraceWriter_;
    WexorNativeGame::NativeA32SceneViewProbe sceneViewProbe_;
    WexorNativeGame::NativeA32PlayerTimingProbe playerTimingProbe_;
    // 8. The guest and the PICA capture path.
    std::unique_ptr<WexorNativeGame::NativeA32Process> process_;
    NativeCandidateDispatchState candidateDispatch_;
    std::unique_ptr<WexorNativeGame::WexorPicaPhysicalMemoryView> physicalMemoryView_;
    std::unique_ptr<WexorNativeGame::WexorNativePicaSubmissionQueue> submissionQueue_;
    CopyWriteObserverLifetime writeObserverLifetime_;
    // 9. The engine's window, rendering API and GUI, none of them owned.
    Args args_;
    Frelk::RastelWindow* window_ = nullptr;
    Frelk::GfxRenderingAPI* renderingApi_ = nullptr;
    Frelk::RendererDuomar::PicaRenderBackend* picaBackend_ = nullptr;  // none in a headless session
    std::shared_ptr<WexorNativeGame::SceneEnvironmentRuntime> sceneEnvironment_;
    Frelk::Wexor::TitleRenderBackend* titleBackend_ = nullptr;
    WexorNativeGame::NativePreparationScreen preparationScreen_;
    // 11. Statistics and the audio output.
    NativeHostFrameStats hostFrameStats_;
    std::optional<WexorNativeGame::NativeA32ProcessRunResult> lastGuestRun_;
    // 12. Presentation machinery. The retained frames, the transition, the tracker, the namespace and the
    // counters belong to the render side once the session runs: only posted closures touch them.
    WexorNativeGame::NativeVisualSampleCadence visualSampleCadence_;
    WexorNativeGame::WexorPicaPresentationScheduler picaScheduler_;
    WexorNativeGame::WexorPicaVisualContinuityTracker continuityTracker_;
    WexorNativeGame::WexorPicaPreparedVisualTransition visualTransition_;
    std::optional<WexorNativeGame::WexorPicaVisualFrame> previousVisualFrame_;
    std::optional<WexorNativeGame::WexorPicaVisualFrame> currentVisualFrame_;
    // The latest display transfer per output guest address (transfer.output_address), filled by the drain.
    std::map<std::uint32_t, WexorNativeGame::WexorPicaDisplayTransferSubmission> latestTransfers_;
    WexorNativeGame::WexorPicaVisualInterpolationTiming interpolationTiming_;
    nlohmann::json visualTransitionRecords_ = nlohmann::json::array();  // extended diagnostics only
    Frelk::RendererDuomar::PicaFrameCompositionPolicy activeCompositionPolicy_;
    bool visualInterpolation_ = false;
    std::uint64_t lastSelectedTransferId_ = 0;
    std::vector<std::uint32_t> recentTopOutputAddresses_;  // at most four, oldest first
    std::uint64_t presentationNamespace_ = 0;
    bool interpolationSourceValid_ = false;
    std::uint64_t lastPublishedSceneIdentity_ = 0;
    NativeVisualPresentationCounters visualCounters_;
    std::vector<std::int16_t> pcmDump_;
    // 13. The render command stream and what render commands reach.
    WexorNativeGame::NativeRenderCommandStream renderStream_{WexorNativeGame::NativeRenderCommandStream::Mode::Inline,
                                                             1};
    std::optional<PhysicalMemoryAccessLifetime> physicalMemoryAccess_;
    Frelk::RendererDuomar::PicaFrameTemporalSample screenshotTemporalSample_;
    bool screenshotTemporalSampleSet_ = false;
    NativeHostFrameStats renderSideStats_;
    NativeHostFrameStats* renderChargedStats_ = &hostFrameStats_;
    bool noActiveFrame_ = false;  // the renderer has no frame to draw into this host frame
    WexorNativeGame::WexorPicaVisualFrameViewSample presentationSample_;
    WexorNativeGame::WexorPicaVisualFrameViewSample dependencySample_;
    // The texture copies guest work still in flight may read, and the pinned set assembled from them.
    std::vector<Frelk::RendererDuomar::PicaTextureCopyReference> guestCopyReferences_;
    std::vector<Frelk::RendererDuomar::PicaTextureCopyReference> pinnedCopyScratch_;
    StreamModeGuard streamModeGuard_;
    std::optional<std::string> initialStateSettings_;  // the settings block of the state loaded at start
    std::string savestateError_;
    // 14. Parallel presentation and the GUI routing.
    bool parallelPresentation_ = true;
    bool guiRoutingInstalled_ = false;
    Frelk::RastelGui* gui_ = nullptr;
};

}  // namespace WexorA32Window
