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

#include <array>
#include <chrono>
#include <atomic>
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
#include "app/session/NativeBenchmarkAccounting.h"
#include "app/session/NativeInputConsumerDiagnostics.h"
#include "app/session/NativePreparationScreen.h"
#include "app/session/NativeRenderCommandStream.h"
#include "app/input/NativeControlPollingState.h"
#include "app/session/ScopedA32BlockTraceWriter.h"
#include "app/timing/NativeFrameRateContract.h"
#include "app/timing/PresentationPacingPolicy.h"
#include "app/timing/NativeVisualSampleCadence.h"
#include "app/timing/NativeWidescreenProjectionState.h"
#include "app/window/NativeA32WindowAppliers.h"
#include "app/window/NativeA32WindowHookSites.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/environment/NativeA32LightingProbe.h"
#include "game/environment/SceneEnvironmentRuntime.h"
#include "app/session/NativeAudioOutputDiagnostics.h"
#include "app/timing/NativeA32PlayerTemporalBridge.h"
#include "app/window/NativeGuestRefreshStats.h"
#include "app/window/NativeSingleScreenRouting.h"
#include "app/window/SessionStats.h"
#include "app/window/refresh/NativePicaDrain.h"
#include "app/window/refresh/NativeRefreshServices.h"
#include "app/window/refresh/NativeSingleScreenInput.h"
#include "game/input/NativeInputLatches.h"
#include "runtime/pica/recording/WexorPicaRawDrawRecorder.h"
#include "runtime/pica/submission/WexorPicaDrawSubmission.h"
#include "runtime/pica/trace/WexorPicaSemanticTraceWriter.h"
#include "runtime/services/dsp/NativeA32DspHle.h"
#include "tools/automation/NativeA32InputTimeline.h"
#include "tools/automation/GraphicsSettingsSchedule.h"
#include "tools/automation/WindowDemoFrame.h"
#include "tools/diagnostics/FramebufferScreenshot.h"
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
struct NativePresentationSchedulerState;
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
    // Built by the session's setup, savestates and host frame.
    void Setup();
    bool SaveState(const std::filesystem::path& path, bool withSettings, const std::optional<std::string>& settings);
    // Serves the savestate library's pending request, once per host frame.
    void ServiceSavestateRequests();
    // True when the state was loaded and the session restored; false with the note set otherwise.
    bool LoadState(const std::filesystem::path& path, bool withSettings);
    // The restore of every runtime after LoadNativeA32State replaced the guest, for both loads; `initial` for
    // the state loaded at start.
    void RestoreLoadedState(const WexorNativeGame::NativeA32SavestateRuntimeState& state, bool withSettings,
                            bool initial);
    void RestoreRefreshCounters(const WexorNativeGame::NativeA32SavestateRuntimeState& state);
    void ResetRuntimesAfterStateLoad(const WexorNativeGame::NativeA32SavestateRuntimeState& state);
    void ApplyLoadedSavestateSettings(const WexorNativeGame::NativeA32SavestateRuntimeState& state, bool withSettings);
    WexorNativeGame::SavestateSettingsOwners SavestateSettingsOwners() const;
    bool SavestateBusy() const;
    // The gameplay clock, the presentation scheduler and the frame-rate policy's temporal state of a loaded
    // state, each reset (and counted) when the state lacks it; throws when one does not restore.
    void RestoreSavestateTiming(const WexorNativeGame::NativeA32SavestateRuntimeState& state);
    // The other restore steps of a load; each throws std::runtime_error when its part does not restore.
    void RestoreSavestateTopScreenTemporalState(const WexorNativeGame::NativeA32SavestateRuntimeState& state);
    void RestoreSavestatePicaTextureCache(const WexorNativeGame::NativeA32SavestateRuntimeState& state);
    void RestoreSavestatePicaColorTargets(const WexorNativeGame::NativeA32SavestateRuntimeState& state);
    void RestoreSavestatePicaPresentationState(const WexorNativeGame::NativeA32SavestateRuntimeState& state);
    void RestoreSavestatePicaVisualReplayState(const WexorNativeGame::NativeA32SavestateRuntimeState& state);
    // Adds the namespace-1 colour targets (and their depth) to the state as overlays in the console's
    // encoding; false after FailSave.
    bool CaptureGuestFramebuffers(WexorNativeGame::NativeA32SavestateRuntimeState& state);
    // Reports a failed save on standard error and keeps the message as the note; false.
    bool FailSave(const std::string& message);
    void ReportSavestateRequest(bool succeeded, const std::string& message);
    bool RunFrame();
    bool GuestExited() const;
    // Setup's steps, in the order it runs them.
    void SetupManifestAndScenario();
    void SetupConsoleServices();
    void SetupTimingAndGuest();
    void SetupPicaPath();
    void SetupEngineContextAndWindow();
    void SetupSingleScreenRuntimes();
    void SetupTracesAndDsp();
    void SetupInitialState();
    void SetupPacingAndStream();
    // The parts of those steps, in the order they run them.
    void LoadHdFonts();
    void AssembleHookSites(bool traceOrProfileBlocks);
    void InstallCandidateDispatch(bool traceOrProfileBlocks);
    void InstallSettingsPanels();
    void AttachEngineWindow();
    void BuildTopScreenRuntimes();
    void InstallBlockEntryCallback(bool traceOrProfileBlocks);
    void WatchGuestRange(const std::string& raw);
    void LoadInitialState();
    void ConfigurePresentationPacing();
    void ConfigureRenderCommandStream();

    // Visual presentation (the session's presentation source). The drain calls the last two between its
    // passes; the others run on the render side inside posted closures.
    struct TopPresentation;
    struct BottomPresentation;
    bool SuppressTopScreenBackdrop() const;
    bool PresentBottomFrontend() const;
    void PresentBottomScreenIfShown();
    void PostBottomScreen(const WexorNativeGame::WexorPicaDisplayTransferSubmission& transfer);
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

    // The guest refresh, RunFrame's per-refresh steps: the refresh's guest input (false: the guest asked to
    // quit), the console services of one 60 Hz frame (false: a scenario ended the run), and the refresh's
    // guest run with the drain of its PICA work. Failures that end the run throw std::runtime_error.
    bool SampleGuestRefreshInput(const std::uint32_t& refreshIndex, bool& touchEnabled, std::uint32_t& guestWord,
                                 bool& gameplayFlag, WexorNativeGame::NativeA32InputFrame& polled,
                                 WexorNativeGame::NativeA32InputFrame& guest);
    bool UpdateGuestServicesForRefresh(bool& gameplayFlag, WexorNativeGame::NativeA32InputFrame& guest);
    void RunGuestRefresh();
    NativePicaDrainContext PicaDrainContext();
    // Runs the guest until it waits, keeps the result and charges guest_seconds (and nested_guest_seconds
    // between drain passes); throws on a fault.
    void RunGuestTimed(bool nested);
    NativeSingleScreenInputContext SingleScreenInputContext();
    NativeRefreshServicesContext RefreshServicesContext();

    // The host frame's steps (RunFrame). Headless sessions have no window: their own running flag takes its
    // place in the loop, and closing the window clears it.
    bool SessionRunning();
    void CloseSessionWindow();
    void UpdatePresentationPacing();
    void ApplyScheduledGraphicsSettings();
    // Runs or posts the renderer's frame configuration; true when it ran synchronously.
    bool ConfigureRendererFrame(std::uint32_t width, std::uint32_t height);
    // A held frame: the scheduler back to its state before Advance, the GUI frame ended, the window frame
    // ended, a sleep, the pacer's deadline reset.
    void HoldGuestClock(const WexorNativeGame::NativePresentationSchedulerState& before, const char* restoreMessage,
                        std::chrono::milliseconds sleep, bool resetLastFrameEnd);
    void PostFrameEnd(std::uint32_t width, std::uint32_t height);
    // RunFrame's steps, in their order, over the values one host frame's steps hand each other.
    struct HostFramePass;
    bool BeginFramePass(HostFramePass& pass);
    void AdvancePresentationClock(HostFramePass& pass);
    void StartFrameOutput(HostFramePass& pass);
    bool PollFrameInput(HostFramePass& pass);
    void ObserveSavestateHotKeys();
    bool PollHostInput(HostFramePass& pass);
    bool HoldForRenderer(HostFramePass& pass);
    void RunFrameRefreshes(HostFramePass& pass);
    void PostUiPlanes(const HostFramePass& pass);
    void PostUiPlane(std::vector<wexor::ui::UiPrimitive> primitives, std::uint32_t width, std::uint32_t height);
    void EndHostFrame(HostFramePass& pass);
    void RunScriptedSavestates();

    friend struct NativeA32WindowSessionTestAccess;
    friend struct NativeA32WindowSetupTestAccess;
    friend struct NativeA32WindowRefreshTestAccess;
    friend struct NativeA32WindowFrameTestAccess;
    friend struct NativeA32WindowFrameBootTestAccess;
    friend struct NativeA32WindowAppliersTestAccess;
    friend struct NativeA32WindowPresentationTestAccess;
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
    // The host frame's pacing state: the cached pacing policy with the composition policy and interpolation
    // choice derived from it, the window timing, the pass time of the measured delta, the last frame end,
    // the suspended flag the frame configuration sets on the render side, the hot-key and Start edges, the
    // --save-state progress, the frame configuration's cached inputs, the input polling state, the
    // settings schedule, the screenshot state (render side) and the running flag of a headless session.
    Frelk::Wexor::PresentationPacingPolicy pacingPolicy_;
    Frelk::RendererDuomar::PicaFrameCompositionPolicy cachedCompositionPolicy_;
    bool cachedVisualInterpolation_ = false;
    std::uint64_t compositionPolicyChanges_ = 0;  // render side
    WexorNativeGame::WindowDemoTimingState windowTiming_;
    std::optional<std::chrono::steady_clock::time_point> passTime_;
    std::optional<std::chrono::steady_clock::time_point> lastFrameEnd_;
    std::atomic<bool> presentationSuspended_{false};
    bool previousF5_ = false;
    bool previousF8_ = false;
    bool previousOxbrimStart_ = false;
    bool saveStateDone_ = false;
    bool saveStateFailed_ = false;
    std::uint32_t saveStateHostFrame_ = 0;
    std::uint32_t saveStateRefreshes_ = 0;
    bool frameConfigurationCached_ = false;
    std::uint32_t cachedOutputWidth_ = 0;
    std::uint32_t cachedOutputHeight_ = 0;
    std::uint64_t cachedSettingsRevision_ = 0;
    bool cachedPresentationOverride_ = false;
    NativeControlPollingState controlPolling_;
    WexorNativeGame::GraphicsSettingsSchedule settingsSchedule_;
    WexorNativeGame::FramebufferScreenshotState screenshotState_;
    bool headlessRunning_ = true;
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
    std::optional<std::string> initialStateSettings_;  // the settings block of the state loaded at start
    std::string savestateError_;                       // the savestate note
    NativeSavestateStats savestateStats_;
    bool savestateNoRendererNoted_ = false;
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
