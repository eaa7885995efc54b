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
// Members are declared in the session's construction order, in numbered groups. The components own
// their state and stand where their group stands (the presentation in 12, the appliers and the host frame
// after it, the refresh after the host frame, the savestates in 13), so construction and tear-down keep
// their order; each is built from references to what it uses. The setup keeps no state and is built for
// its one run; the refresh keeps none either and builds its units for each refresh.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/session/NativeBenchmarkAccounting.h"
#include "app/session/NativeInputConsumerDiagnostics.h"
#include "app/session/NativePreparationScreen.h"
#include "app/session/NativeRenderCommandStream.h"
#include "app/session/ScopedA32BlockTraceWriter.h"
#include "app/timing/NativeFrameRateContract.h"
#include "app/timing/NativeVisualSampleCadence.h"
#include "app/timing/NativeWidescreenProjectionState.h"
#include "app/window/frame/NativeA32WindowAppliers.h"
#include "app/window/NativeA32WindowHookSites.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/environment/NativeA32LightingProbe.h"
#include "game/environment/SceneEnvironmentRuntime.h"
#include "app/session/NativeAudioOutputDiagnostics.h"
#include "app/timing/NativeA32PlayerTemporalBridge.h"
#include "app/window/NativeGuestRefreshStats.h"
#include "app/window/SessionStats.h"
#include "app/window/refresh/NativeGuestRefresh.h"
#include "app/window/refresh/NativePicaDrain.h"
#include "app/window/refresh/NativeSingleScreenInput.h"
#include "app/window/frame/NativeHostFrame.h"
#include "app/window/frame/NativeSessionAppliers.h"
#include "app/window/presentation/NativeVisualPresentation.h"
#include "app/window/savestate/NativeSessionSavestates.h"
#include "game/input/NativeInputLatches.h"
#include "runtime/pica/recording/WexorPicaRawDrawRecorder.h"
#include "runtime/pica/trace/WexorPicaSemanticTraceWriter.h"
#include "runtime/services/dsp/NativeA32DspHle.h"
#include "tools/automation/NativeA32InputTimeline.h"
#include "tools/diagnostics/NativeRefreshDiagnostics.h"
#include "frelk/interfaces/PicaRenderTypes.h"
#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/savestate/NativeA32Savestate.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "game/topscreen/runtimes/TopScreenTextureOverridePack.h"
#include "game/topscreen/pause/TopScreenPauseRuntimes.h"
#include "game/topscreen/runtimes/TopScreenVelloruTextRuntime.h"
#include "game/ui/frontend/MobileLifecycleGate.h"
#include "game/ui/render/OrbinUiRastelRenderer.h"
#include "game/ui/render/OrbinUiTextureFailureLog.h"
#include "game/ui/render/RastelUiRenderBackend.h"
#include "game/ui/render/TopScreenTextureOverrideRuntime.h"
#include "game/ui/render/NativeHdFontRuntime.h"
#include "game/ui/render/WexorNativeA32UiTextureProvider.h"
#include "runtime/pica/composition/WexorNativePicaCompositionTracker.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/services/image/NativeA32ProcessImageManifest.h"
#include "runtime/services/kernel/NativeA32DmrHostConfig.h"
#include "tools/automation/NativeScenario.h"
#include "runtime/pica/frames/WexorPicaVisualFrameViewSample.h"
#include "tools/diagnostics/NativeA32SceneViewProbe.h"

namespace Frelk {
class GfxRenderingAPI;
class RastelGui;
class RastelWindow;
namespace RendererDuomar {
class PicaProgramPreparationBackend;
class PicaRenderBackend;
}  // namespace RendererDuomar
namespace Wexor {
class TitleRenderBackend;
}
}  // namespace Frelk

namespace WexorNativeGame {
class NativeA32DmrHostServices;
class GameLanguageSettings;
class NativeControlConfigRuntime;
class NativeFrameRatePolicy;
class NativePresentationScheduler;
class NativeRealtimeRefreshPacer;
class SavestateLibrary;
class TopScreenUiConfigRuntime;
class WexorNativePicaFrontend;
class WexorNativeUiLifecycleBridge;
class WexorNativePicaSubmissionQueue;
class WexorPicaPhysicalMemoryView;
}  // namespace WexorNativeGame

namespace Vuri {
class AudioPlayer;
class Gui;
}  // namespace Vuri

namespace WexorA32Window {

struct NativeSessionSetupContext;

// Constructs the session, runs it and destroys it; an exception from the run propagates after the session
// is destroyed.
void RunWexorNativeA32Window(const WexorNativeGameLaunch& launch);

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
    // The same from the window's size (the launch size without a window) and the graphics settings.
    void UpdateScenePresentation();
    // Sets the minimap flag of the session's HUD snapshot and hands the snapshot to the UI bridge and the
    // block-entry policy state; the configuration runtime is not changed.
    void SetTopScreenSessionMinimapVisible(bool visible);
    // The single-screen profile's verified layout (and, when it changed words, the runtime geometry) applied
    // to guest memory, with one line on standard output; nothing for the other profiles.
    void ApplySelectedUiProfile();
    // Adopts the HUD configuration runtime's snapshot once per revision.
    void ApplyTopScreenConfigSnapshot();
    // Stores the packed rain setting into the rain adapter, when there is one.
    void ApplyTopScreenRainConfig();
    Frelk::RendererDuomar::PicaFrameCompositionPolicy ResolveFrameCompositionPolicy(
        const Frelk::Wexor::PresentationPacingPolicy& policy) const;
    // Setup's texture sources: the UI texture provider with the HD UI atlas and the custom texture source
    // (and the HD font resolver); the submission queue's HD font hook; the wide items runtime's callbacks.
    void InstallUiTextureSources();
    void InstallQueueTextureHooks();
    void InstallWideItemsCallbacks();

    // Once per host frame after the last refresh: selects the top screen's display transfer, finishes the
    // visual frames it ends and posts their presentation, and the bottom screen's when the front end shows
    // it. delta is the host frame's delta in seconds, alpha the scheduler's interpolation position.
    void PresentVisualFrame(const double& delta, const float& alpha);

    const std::string& ErrorText() const { return error_; }

private:
    // Builds the runtime through the setup (app/window/setup/); Run calls it once.
    void Setup();
    // The savestates' forwarders (app/window/savestate/).
    bool SaveState(const std::filesystem::path& path, bool withSettings, const std::optional<std::string>& settings);
    // Serves the savestate library's pending request, once per host frame.
    void ServiceSavestateRequests();
    // True when the state was loaded and the session restored; false with the note set otherwise.
    bool LoadState(const std::filesystem::path& path, bool withSettings);
    // One host frame (app/window/frame/); false when a quit input ended the run.
    bool RunFrame();
    bool GuestExited() const;
    // What each component is built from (NativeA32WindowSessionWiring.cpp); the setup (app/window/setup/)
    // is built for its one run.
    NativeVisualPresentationContext PresentationContext();
    NativeSessionAppliersContext AppliersContext();
    NativeHostFrameContext FrameContext();
    NativeSessionSavestatesContext SavestatesContext();
    NativeSessionSetupContext SetupContext();
    // The render command stream's mode with the GUI routing, the frame statistics reset and the pacing
    // traces; the last part of Setup.
    void ConfigureRenderCommandStream();

    // The guest refresh, RunFrame's per-refresh steps (app/window/refresh/): the refresh's guest input
    // (false: the guest asked to quit), the console services of one 60 Hz frame (false: a scenario ended the
    // run), and the refresh's guest run with the drain of its PICA work. Failures that end the run throw
    // std::runtime_error.
    bool SampleGuestRefreshInput(const std::uint32_t& refreshIndex, bool& touchEnabled, std::uint32_t& guestWord,
                                 bool& gameplayFlag, WexorNativeGame::NativeA32InputFrame& polled,
                                 WexorNativeGame::NativeA32InputFrame& guest);
    bool UpdateGuestServicesForRefresh(bool& gameplayFlag, WexorNativeGame::NativeA32InputFrame& guest);
    void RunGuestRefresh();
    NativeGuestRefreshContext RefreshContext();

    friend struct NativeA32WindowSessionTestAccess;
    friend struct NativeA32WindowSetupTestAccess;
    friend struct NativeA32WindowFrameBootTestAccess;
    friend struct NativeA32WindowSavestatesTestAccess;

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
    void WriteRunSummary() const;
    void PrintRawCopyHostAccess() const;
    void RequireStrictScenario() const;

    // 1. The launch.
    const WexorNativeGameLaunch& launch_;
    std::chrono::milliseconds guestWaitLimit_;
    // 2. HUD configuration snapshot and the session error text.
    WexorNativeGame::TopScreenUiConfig topScreenConfig_;
    std::uint64_t topScreenConfigRevision_ = 0;
    std::string error_;
    std::shared_ptr<WexorNativeGame::TopScreenUiConfigRuntime> topScreenConfigRuntime_;
    std::shared_ptr<WexorNativeGame::NativeControlConfigRuntime> controlConfigRuntime_;
    // 3. The process-image manifest and the structural scenario.
    std::optional<WexorNativeGame::NativeA32ProcessImageManifest> manifest_;
    std::optional<WexorNativeGame::NativeScenarioCatalog> scenarioCatalog_;
    std::optional<WexorNativeGame::NativeScenarioBootstrap> scenarioBootstrap_;
    // 4. The single-screen texture override pack (null when none loaded) and HD fonts.
    WexorNativeGame::TopScreenTextureOverridePack textureOverridePackStorage_;
    WexorNativeGame::TopScreenTextureOverridePack* textureOverridePack_ = nullptr;
    WexorNativeGame::NativeHdFontRuntime hdFontRuntime_;
    bool hdFontsLoaded_ = false;
    // 5. The PICA front end (made by Setup).
    std::unique_ptr<WexorNativeGame::WexorNativePicaFrontend> picaFrontend_;
    // The command-list composition tracker; the scene lighting probe it reports to joins it with the scene
    // environment.
    WexorNativeGame::WexorNativePicaCompositionTracker compositionTracker_;
    // 6. The console host configuration, the game language, the save data, the savestate library and the
    // compatibility a state must match, and the console services.
    WexorNativeGame::NativeA32DmrHostConfig hostConfig_;
    std::shared_ptr<WexorNativeGame::GameLanguageSettings> languageSettings_;
    std::filesystem::path saveDataDirectory_;
    std::shared_ptr<WexorNativeGame::SavestateLibrary> savestateLibrary_;
    WexorNativeGame::NativeA32SavestateCompatibility savestateCompatibility_;
    std::unique_ptr<WexorNativeGame::NativeA32DmrHostServices> hostServices_;
    // 7. Timing, the block-entry policy state and the block trace.
    WexorNativeGame::NativeFrameRateContract frameRateContract_;
    std::unique_ptr<WexorNativeGame::NativeFrameRatePolicy> frameRatePolicy_;
    NativeWidescreenProjectionState projectionState_;
    std::optional<ScopedA32BlockTraceWriter> blockTraceWriter_;
    WexorNativeGame::NativeA32SceneViewProbe sceneViewProbe_;
    WexorNativeGame::NativeA32PlayerTimingProbe playerTimingProbe_;
    WexorNativeGame::NativeA32PlayerTemporalBridge playerTemporalBridge_;  // attached in the enhanced60 mode only
    // 8. The guest and the PICA capture path.
    std::unique_ptr<WexorNativeGame::NativeA32Process> process_;
    std::unique_ptr<WexorNativeGame::WexorNativeUiLifecycleBridge> uiBridge_;
    // The hook-site set, the block-entry native sites and the candidate set; the policy state and the
    // candidate dispatch hold spans into it.
    NativeHookSitePlan hookSitePlan_;
    NativeCandidateDispatchState candidateDispatch_;
    std::unique_ptr<WexorNativeGame::WexorPicaPhysicalMemoryView> physicalMemoryView_;
    // Only with a loaded override pack; the submission queue's payload transform calls it.
    std::optional<WexorNativeGame::TopScreenTextureOverrideRuntime> textureOverrideRuntime_;
    std::unique_ptr<WexorNativeGame::WexorNativePicaSubmissionQueue> submissionQueue_;
    CopyWriteObserverLifetime writeObserverLifetime_;
    // The drain's state across refreshes; the raw draw recorder and the semantic trace.
    NativePicaDrainState drainState_;
    WexorNativeGame::WexorPicaRawDrawRecorder rawDrawRecorder_;
    std::unique_ptr<WexorNativeGame::WexorPicaSemanticTraceWriter> semanticTrace_;
    // The refresh's guest input: the scripted timeline and the single-screen input routing's state.
    WexorNativeGame::NativeA32InputTimeline inputTimeline_;
    NativeSingleScreenInputState singleScreenInput_;
    WexorNativeGame::NativeA32InputDiagnostics inputDiagnostics_;
    // 9. The engine's window, rendering API and GUI, none of them owned.
    Args args_;
    Frelk::RastelWindow* window_ = nullptr;
    Frelk::GfxRenderingAPI* renderingApi_ = nullptr;
    Frelk::RendererDuomar::PicaRenderBackend* picaBackend_ = nullptr;  // none in a headless session
    std::shared_ptr<WexorNativeGame::SceneEnvironmentRuntime> sceneEnvironment_;
    WexorNativeGame::NativeA32LightingProbe lightingProbe_;  // its room shadow shells follow the settings
    Frelk::RendererDuomar::PicaProgramPreparationBackend* preparationBackend_ = nullptr;
    Frelk::Wexor::TitleRenderBackend* titleBackend_ = nullptr;
    std::shared_ptr<Vuri::Gui> engineGui_;
    bool alwaysAvailablePrograms_ = false;
    bool picaParametricTev_ = false;
    WexorNativeGame::NativePreparationScreen preparationScreen_;
    // The native UI's textures: the provider (made by Setup) and the HD UI atlas its custom source serves.
    std::optional<WexorNativeGame::WexorNativeA32UiTextureProvider> uiTextureProvider_;
    NativeHdUiAtlas hdUiAtlas_;
    // 10. The single-screen runtimes, the object bank extension, the rain adapter and the UI drawing: the
    // renderer takes its textures from the song-text runtime, which wraps the UI texture provider; one
    // primitive list per UI subsystem.
    std::optional<WexorNativeGame::TopScreenVelloruTextRuntime> velloruTextRuntime_;
    std::optional<WexorNativeGame::TopScreenPauseTransactionRuntime> pauseTransactionRuntime_;
    std::optional<WexorNativeGame::TopScreenSystemPageRuntime> systemPageRuntime_;
    std::optional<WexorNativeGame::TopScreenItemDescriptionRuntime> itemDescriptionRuntime_;
    std::optional<WexorNativeGame::TopScreenWideItemsRuntime> wideItemsRuntime_;
    std::optional<WexorNativeGame::TopScreenGameplayRuntime> gameplayRuntime_;
    std::optional<WexorNativeGame::ObjectBankExtension> objectBank_;
    std::optional<WexorNativeGame::TopScreenRainAdapter> rainAdapter_;
    std::optional<wexor::ui::RastelUiRenderBackend> uiRenderBackend_;
    std::optional<wexor::ui::OrbinUiRastelRenderer> uiRenderer_;
    wexor::ui::OrbinUiTextureFailureLog uiTextureFailureLog_;  // render side
    std::array<std::vector<wexor::ui::UiPrimitive>, wexor::ui::kUiSubsystemCount> uiPlanePrimitives_;
    // 11. Statistics and the audio output.
    NativeHostFrameStats hostFrameStats_;
    std::optional<WexorNativeGame::NativeA32ProcessRunResult> lastGuestRun_;
    NativeGuestRefreshStats refreshStats_;
    std::unique_ptr<WexorNativeGame::NativeA32DspHle> dspHle_;
    Vuri::AudioPlayer* audioPlayer_ = nullptr;  // the engine context's; none headless or without audio
    NativeAudioOutputDiagnostics audioOutputDiagnostics_;
    WexorNativeGame::NativePcmContinuityDiagnostics pcmContinuity_;
    std::vector<std::int16_t> refreshSamples_;  // the refresh's mixed samples; the storage is kept
    // 12. Presentation machinery. The retained frames, the transition, the tracker, the namespace and the
    // counters belong to the render side once the session runs: only posted closures touch them.
    std::chrono::steady_clock::time_point sessionStart_{};
    double bootSeconds_ = 0.0;
    std::unique_ptr<WexorNativeGame::NativePresentationScheduler> presentationScheduler_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> watchedRanges_;  // [start, end) guest ranges
    std::unique_ptr<WexorNativeGame::NativeRealtimeRefreshPacer> refreshPacer_;
    WexorNativeGame::NativeVisualSampleCadence visualSampleCadence_;
    // The visual presentation and its state: the PICA scheduler, the retained frames, the latest display
    // transfers (filled by the drain) and the counters.
    NativeVisualPresentation presentation_;
    // The appliers, which keep no state of their own.
    NativeSessionAppliers appliers_;
    // The host frame with its pacing state, frame-configuration cache, input polling state, settings
    // schedule, screenshot state and the running flag of a headless session.
    NativeHostFrame frame_;
    // The guest refresh, which keeps no state of its own.
    NativeGuestRefresh refresh_;
    NativeInputConsumerDiagnostics inputConsumerDiagnostics_;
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
    // The savestates: the settings block of the state loaded at start, the savestate note and the counts.
    NativeSessionSavestates savestates_;
    // 14. Parallel presentation and the GUI routing.
    std::chrono::steady_clock::time_point presentationAnchor_{};
    std::chrono::steady_clock::time_point presentationFrameAnchor_{};
    NativeBenchmarkWindowStats benchmarkStats_;
    bool pacingTrace_ = false;
    std::string pacingTraceRaw_;  // KESTROWE_PACING_TRACE as given
    std::string cpuLedgerRaw_;    // KESTROWE_PROFILE_CPU_LEDGER as given
    bool parallelPresentation_ = true;
    bool guiRoutingInstalled_ = false;
    Frelk::RastelGui* gui_ = nullptr;
    // Engaged only by a platform layer that pauses and resumes the renderer; its SDL event watch is
    // removed first at tear-down.
    std::optional<SolvaneFrontend::MobileLifecycleGate> lifecycleGate_;
};

}  // namespace WexorA32Window
