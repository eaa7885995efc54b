#pragma once

// The window session's setup: turns the launch record into a running runtime, in a fixed order where each
// part finds the parts it needs already built. A headless session (no display) builds the engine context but
// no window, rendering API, program preparation, GUI or UI renderer, installs no renderer callbacks and keeps
// the render command stream inline, so everything else runs as it does behind a window.
//
// The setup keeps nothing past its run: everything it builds belongs to the session's groups (or to the
// components among them), which it reaches through its context; it holds only what its steps hand each
// other. A failed step throws std::runtime_error, with its reasons in the session's error text where
// the step had a reason to give.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Frelk {
class GfxRenderingAPI;
class RastelWindow;
namespace RendererDuomar {
class PicaProgramPreparationBackend;
class PicaRenderBackend;
}  // namespace RendererDuomar
namespace Wexor {
class TitleRenderBackend;
}
}  // namespace Frelk

namespace Vuri {
class AudioPlayer;
class Gui;
}  // namespace Vuri

namespace wexor::ui {
class OrbinUiRastelRenderer;
class RastelUiRenderBackend;
}  // namespace wexor::ui

namespace WexorNativeGame {
class GameLanguageSettings;
class NativeA32DmrHostServices;
class NativeA32DspHle;
class NativeA32InputTimeline;
class NativeA32PlayerTemporalBridge;
class WexorNativePicaCompositionTracker;
class NativeA32PlayerTimingProbe;
class NativeA32Process;
class NativeA32SceneViewProbe;
class NativeControlConfigRuntime;
class NativeFrameRatePolicy;
class NativeHdFontRuntime;
class NativePresentationScheduler;
class NativeRealtimeRefreshPacer;
class NativeScenarioBootstrap;
class NativeVisualSampleCadence;
class ObjectBankExtension;
class SavestateLibrary;
class SceneEnvironmentRuntime;
class TopScreenGameplayRuntime;
class TopScreenItemDescriptionRuntime;
class TopScreenPauseTransactionRuntime;
class TopScreenRainAdapter;
class TopScreenSystemPageRuntime;
class TopScreenTextureOverridePack;
class TopScreenTextureOverrideRuntime;
class TopScreenUiConfigRuntime;
class TopScreenVelloruTextRuntime;
class TopScreenWideItemsRuntime;
class WexorNativePicaFrontend;
class WexorNativePicaSubmissionQueue;
class WexorNativeUiLifecycleBridge;
class WexorPicaPhysicalMemoryView;
class WexorPicaRawDrawRecorder;
class WexorPicaSemanticTraceWriter;
struct NativeA32ProcessImageManifest;
struct NativeA32SavestateCompatibility;
struct NativeFrameRateContract;
struct TopScreenUiConfig;
}  // namespace WexorNativeGame

struct WexorNativeGameLaunch;

namespace WexorA32Window {

class NativePicaDrainState;
class NativeSessionAppliers;
class NativeSessionSavestates;
class NativeGuestRefresh;
class NativeHostFrame;
class NativeVisualPresentation;
struct NativeSessionObjects;
class ScopedA32BlockTraceWriter;
struct NativeCandidateDispatchState;
struct NativeHookSitePlan;
struct NativeHostFrameState;
struct NativeSingleScreenInputState;
struct NativeVisualPresentationState;
struct NativeWidescreenProjectionState;

// What the setup builds and reaches, in the session's member order; none of it is owned.
struct NativeSessionSetupContext {
    const WexorNativeGameLaunch& launch;
    // 2. HUD configuration snapshot, the session error text and the configuration runtimes.
    WexorNativeGame::TopScreenUiConfig& topScreenConfig;
    std::uint64_t& topScreenConfigRevision;  // the appliers'
    std::string& sessionError;
    std::shared_ptr<WexorNativeGame::TopScreenUiConfigRuntime>& topScreenConfigRuntime;
    std::shared_ptr<WexorNativeGame::NativeControlConfigRuntime>& controlConfigRuntime;
    // 3-4. The manifest, the scenario, the texture override pack and HD fonts.
    std::optional<WexorNativeGame::NativeA32ProcessImageManifest>& manifest;
    std::optional<WexorNativeGame::NativeScenarioBootstrap>& scenarioBootstrap;
    WexorNativeGame::TopScreenTextureOverridePack& textureOverridePackStorage;
    WexorNativeGame::TopScreenTextureOverridePack*& textureOverridePack;
    WexorNativeGame::NativeHdFontRuntime& hdFontRuntime;
    bool& hdFontsLoaded;
    // 5-6. The PICA front end, the language, savestates and the console services (their configuration is
    // the services' own copy).
    std::unique_ptr<WexorNativeGame::WexorNativePicaFrontend>& picaFrontend;
    std::shared_ptr<WexorNativeGame::GameLanguageSettings>& languageSettings;
    std::shared_ptr<WexorNativeGame::SavestateLibrary>& savestateLibrary;
    WexorNativeGame::NativeA32SavestateCompatibility& savestateCompatibility;
    std::unique_ptr<WexorNativeGame::NativeA32DmrHostServices>& hostServices;
    // 7. Timing, the block-entry policy state and the block trace.
    WexorNativeGame::NativeFrameRateContract& frameRateContract;
    std::unique_ptr<WexorNativeGame::NativeFrameRatePolicy>& frameRatePolicy;
    NativeWidescreenProjectionState& projectionState;
    std::optional<ScopedA32BlockTraceWriter>& blockTraceWriter;
    WexorNativeGame::NativeA32SceneViewProbe& sceneViewProbe;
    WexorNativeGame::NativeA32PlayerTimingProbe& playerTimingProbe;
    WexorNativeGame::NativeA32PlayerTemporalBridge& playerTemporalBridge;
    WexorNativeGame::WexorNativePicaCompositionTracker& compositionTracker;
    // 8. The guest and the PICA capture path.
    std::unique_ptr<WexorNativeGame::NativeA32Process>& process;
    std::unique_ptr<WexorNativeGame::WexorNativeUiLifecycleBridge>& uiBridge;
    NativeHookSitePlan& hookSitePlan;
    NativeCandidateDispatchState& candidateDispatch;
    std::unique_ptr<WexorNativeGame::WexorPicaPhysicalMemoryView>& physicalMemoryView;
    std::optional<WexorNativeGame::TopScreenTextureOverrideRuntime>& textureOverrideRuntime;
    std::unique_ptr<WexorNativeGame::WexorNativePicaSubmissionQueue>& submissionQueue;
    NativePicaDrainState& drainState;
    WexorNativeGame::WexorPicaRawDrawRecorder& rawDrawRecorder;
    std::unique_ptr<WexorNativeGame::WexorPicaSemanticTraceWriter>& semanticTrace;
    WexorNativeGame::NativeA32InputTimeline& inputTimeline;
    NativeSingleScreenInputState& singleScreenInput;
    // 9. The engine's window, rendering API and GUI.
    Frelk::RastelWindow*& window;
    Frelk::GfxRenderingAPI*& renderingApi;
    Frelk::RendererDuomar::PicaRenderBackend*& picaBackend;  // the presentation's
    std::shared_ptr<WexorNativeGame::SceneEnvironmentRuntime>& sceneEnvironment;
    Frelk::RendererDuomar::PicaProgramPreparationBackend*& preparationBackend;  // the host frame's
    Frelk::Wexor::TitleRenderBackend*& titleBackend;
    std::shared_ptr<Vuri::Gui>& engineGui;
    // 10. The single-screen runtimes, the object bank extension, the rain adapter and the UI drawing.
    std::optional<WexorNativeGame::TopScreenVelloruTextRuntime>& velloruTextRuntime;
    std::optional<WexorNativeGame::TopScreenPauseTransactionRuntime>& pauseTransactionRuntime;
    std::optional<WexorNativeGame::TopScreenSystemPageRuntime>& systemPageRuntime;
    std::optional<WexorNativeGame::TopScreenItemDescriptionRuntime>& itemDescriptionRuntime;
    std::optional<WexorNativeGame::TopScreenWideItemsRuntime>& wideItemsRuntime;
    std::optional<WexorNativeGame::TopScreenGameplayRuntime>& gameplayRuntime;
    std::optional<WexorNativeGame::ObjectBankExtension>& objectBank;
    std::optional<WexorNativeGame::TopScreenRainAdapter>& rainAdapter;
    std::optional<wexor::ui::RastelUiRenderBackend>& uiRenderBackend;
    std::optional<wexor::ui::OrbinUiRastelRenderer>& uiRenderer;
    // 11. The DSP and the audio output (the boot run's result is the refresh's last guest run).
    std::unique_ptr<WexorNativeGame::NativeA32DspHle>& dspHle;
    Vuri::AudioPlayer*& audioPlayer;
    // 12-13. Presentation machinery, the host frame and the savestates.
    std::unique_ptr<WexorNativeGame::NativePresentationScheduler>& presentationScheduler;
    std::unique_ptr<WexorNativeGame::NativeRealtimeRefreshPacer>& refreshPacer;
    WexorNativeGame::NativeVisualSampleCadence& visualSampleCadence;
    NativeVisualPresentationState& presentation;
    NativeSessionAppliers& appliers;
    NativeHostFrameState& frame;
    NativeSessionSavestates& savestates;
    // The components given the objects setup makes (BindComponents); the savestates are among them. The
    // refresh's state takes the boot run's result as its last guest run and the guest ranges the launch
    // asks to watch.
    NativeVisualPresentation& visualPresentation;
    NativeHostFrame& hostFrame;
    NativeGuestRefresh& refresh;
    // The session's own guest wait limit: the guest's run to its first wait goes behind the session's guards
    // (NativeGuestRun.h).
    std::chrono::milliseconds guestWaitLimit;
};

// The objects the context's slots hold now.
NativeSessionObjects SessionObjectsOf(const NativeSessionSetupContext& context);

class NativeSessionSetup {
public:
    explicit NativeSessionSetup(const NativeSessionSetupContext& context) : context_(context) {}

    // Setup's steps, in the order they run, in two runs: the guest and its PICA path, after which the
    // session observes the guest's writes (before any guest code runs), then the rest, after which the
    // session gives the renderer its guest-memory access and configures the render command stream. The
    // setup calls nothing of the session's own.
    void RunGuestAndPicaPath();
    void RunRest();

    // The steps.
    void SetupManifestAndScenario();
    void SetupConsoleServices();
    void SetupTimingAndGuest();
    void SetupPicaPath();
    void SetupEngineContextAndWindow();
    void SetupSingleScreenRuntimes();
    void SetupTracesAndDsp();
    void SetupInitialState();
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
    // Hands the components the objects made so far: before a step calls into a component that uses an
    // object made in an earlier step, and at the end of the run, when every object exists.
    void BindComponents();

private:
    NativeSessionSetupContext context_;
    // When the initial state's step began: a load at start charges its time from here.
    std::chrono::steady_clock::time_point sessionStart_{};
    // The renderer's program preparation uses the always-available programs; the drain's plans and the
    // raw draw recorder are built with the same choice.
    bool alwaysAvailablePrograms_ = false;
};

}  // namespace WexorA32Window
