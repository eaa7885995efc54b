#pragma once

// The window session's members, in the session's construction order and in numbered groups; the session
// owns one of these and destruction runs it backwards. The components stand where their group stands (the
// PICA drain in 8, the presentation in 12, the appliers and the host frame after it, the refresh after the
// host frame, the renderer links and the savestates in 13), so construction and tear-down keep their
// order; each is built from references to the members that exist for the whole session
// (NativeA32WindowSessionWiring.cpp), the components built before it among them, and is handed the objects
// setup makes once they exist (NativeSessionObjects.h); the host frame is given the refresh and the
// savestates once they exist. What one component alone uses is that component's; what stays here is what
// several share, and the objects setup makes. The session's tear-down withdraws the renderer links first.
//
// Beside the state it holds only the wiring: the components' contexts, the binding of the components to
// the objects setup made and the guest run they share, all of which reach members only. The session's
// named functions forward here or to the components; its tests read and fill the members through
// NativeA32WindowSession::Members(), and the components' state through the components.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/session/NativeRenderCommandStream.h"
#include "app/session/ScopedA32BlockTraceWriter.h"
#include "game/timing/NativeFrameRateContract.h"
#include "app/timing/NativeVisualSampleCadence.h"
#include "game/timing/NativeWidescreenProjectionState.h"
#include "app/window/frame/NativeA32WindowAppliers.h"
#include "app/window/NativeA32WindowHookSites.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/environment/probe/NativeA32LightingProbe.h"
#include "game/environment/SceneEnvironmentRuntime.h"
#include "game/timing/NativeA32PlayerTemporalBridge.h"
#include "app/window/NativeGuestRefreshStats.h"
#include "app/window/NativeRendererLinks.h"
#include "app/window/SessionStats.h"
#include "app/window/refresh/NativeGuestRefresh.h"
#include "app/window/refresh/NativePicaDrain.h"
#include "app/window/refresh/NativeSingleScreenInput.h"
#include "app/window/frame/NativeHostFrame.h"
#include "app/window/frame/NativeSessionAppliers.h"
#include "app/window/presentation/NativeVisualPresentation.h"
#include "app/window/savestate/NativeSessionSavestates.h"
#include "game/input/NativeInputLatches.h"
#include "runtime/pica/trace/WexorPicaSemanticTraceWriter.h"
#include "runtime/services/dsp/NativeA32DspHle.h"
#include "tools/automation/NativeA32InputTimeline.h"
#include "frelk/interfaces/PicaRenderTypes.h"
#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/savestate/NativeA32Savestate.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "game/topscreen/runtimes/TopScreenTextureOverridePack.h"
#include "game/topscreen/pause/TopScreenPauseRuntimes.h"
#include "game/topscreen/song/TopScreenVelloruTextRuntime.h"
#include "game/ui/render/OrbinUiRastelRenderer.h"
#include "game/ui/render/RastelUiRenderBackend.h"
#include "game/ui/render/TopScreenTextureOverrideRuntime.h"
#include "game/ui/render/NativeHdFontRuntime.h"
#include "game/ui/render/WexorNativeA32UiTextureProvider.h"
#include "runtime/pica/composition/WexorNativePicaCompositionTracker.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/services/image/NativeA32ProcessImageManifest.h"
#include "tools/automation/NativeScenarioBootstrap.h"
#include "game/timing/NativeA32SceneViewProbe.h"
#include "game/timing/NativeTemporalEventLedger.h"
#include "app/window/NativeA32WindowSession.h"

namespace Frelk {
class GfxRenderingAPI;
class RastelWindow;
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

struct NativeSessionMembers {
    static constexpr unsigned long kTemporalEventLedgerCapacity = 4096;

    // Stores the launch and default-constructs the members, building each component from its context.
    NativeSessionMembers(const WexorNativeGameLaunch& launch, std::chrono::milliseconds guestWaitLimit);
    ~NativeSessionMembers();
    NativeSessionMembers(const NativeSessionMembers&) = delete;
    NativeSessionMembers& operator=(const NativeSessionMembers&) = delete;

    // What each component is built from (NativeA32WindowSessionWiring.cpp); the setup (app/window/setup/)
    // is built for its one run.
    NativeVisualPresentationContext PresentationContext();
    NativeSessionAppliersContext AppliersContext();
    NativeHostFrameContext FrameContext();
    NativeGuestRefreshContext RefreshContext();
    NativeSessionSavestatesContext SavestatesContext();
    NativeRendererLinksContext LinksContext();
    NativeSessionSetupContext SetupContext();
    // Hands the components the objects the members hold now. The setup binds them as it makes them and the
    // session binds the renderer links before it installs them; a test that replaces one of them after the
    // setup (or fills them without one) calls this before a component uses it.
    void RebindComponents();
    // The objects the members hold now, as the components are bound to them.
    NativeSessionObjects Objects();

    // The guest run every component uses (the session's RunUntilGuestWait).
    WexorNativeGame::NativeA32ProcessRunResult RunUntilGuestWait(WexorNativeGame::NativeA32Process& process,
                                                                 std::uint32_t blockBudget);

    // 1. The launch.
    const WexorNativeGameLaunch& launch_;
    std::chrono::milliseconds guestWaitLimit_;
    // 2. HUD configuration snapshot and the session error text.
    WexorNativeGame::TopScreenUiConfig topScreenConfig_;
    std::string error_;
    std::shared_ptr<WexorNativeGame::TopScreenUiConfigRuntime> topScreenConfigRuntime_;
    std::shared_ptr<WexorNativeGame::NativeControlConfigRuntime> controlConfigRuntime_;
    // 3. The process-image manifest and the structural scenario (whose catalog is read by setup alone).
    std::optional<WexorNativeGame::NativeA32ProcessImageManifest> manifest_;
    std::optional<WexorNativeGame::NativeScenarioBootstrap> scenarioBootstrap_;
    // 4. The single-screen texture override pack (null when none loaded) and HD fonts.
    WexorNativeGame::TopScreenTextureOverridePack textureOverridePackStorage_;
    WexorNativeGame::TopScreenTextureOverridePack* textureOverridePack_ = nullptr;
    WexorNativeGame::NativeHdFontRuntime hdFontRuntime_;
    bool hdFontsLoaded_ = false;
    // 5. The PICA front end (made by Setup).
    std::unique_ptr<WexorNativeGame::WexorNativePicaFrontend> picaFrontend_;
    // The scene lighting probe, then the command-list composition tracker that forwards every hooked entry
    // to it: the probe is declared first so that it exists when the tracker is given it and outlives it.
    // The probe's room shadow shells follow the settings.
    WexorNativeGame::NativeA32LightingProbe lightingProbe_;
    WexorNativeGame::WexorNativePicaCompositionTracker compositionTracker_{&lightingProbe_};
    // 6. The game language and the console services, which keep their configuration (the save data's folder
    // among it); the savestate library and the compatibility a state must match are the savestates'.
    std::shared_ptr<WexorNativeGame::GameLanguageSettings> languageSettings_;
    std::unique_ptr<WexorNativeGame::NativeA32DmrHostServices> hostServices_;
    // 7. Timing, the block-entry policy state and the block trace.
    WexorNativeGame::NativeFrameRateContract frameRateContract_;
    std::unique_ptr<WexorNativeGame::NativeFrameRatePolicy> frameRatePolicy_;
    NativeWidescreenProjectionState projectionState_;
    std::optional<ScopedA32BlockTraceWriter> blockTraceWriter_;
    WexorNativeGame::NativeA32SceneViewProbe sceneViewProbe_;
    WexorNativeGame::NativeA32PlayerTimingProbe playerTimingProbe_;
    WexorNativeGame::NativeA32PlayerTemporalBridge playerTemporalBridge_;  // attached in the enhanced60 mode only
    // The player's transitions, which the block-entry policy records while it traces (the policy state
    // points here from construction on).
    WexorNativeGame::NativeTemporalEventLedger temporalEventLedger_{kTemporalEventLedgerCapacity};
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
    // The PICA drain with its state across refreshes and its raw draw recorder; the semantic trace.
    NativePicaDrain drain_;
    std::unique_ptr<WexorNativeGame::WexorPicaSemanticTraceWriter> semanticTrace_;
    // The refresh's guest input: the scripted timeline and the single-screen input routing's state.
    WexorNativeGame::NativeA32InputTimeline inputTimeline_;
    NativeSingleScreenInputState singleScreenInput_;
    // 9. The engine's window, rendering API and GUI, none of them owned (the PICA backend is the
    // presentation's, the program preparation backend the host frame's).
    Frelk::RastelWindow* window_ = nullptr;
    Frelk::GfxRenderingAPI* renderingApi_ = nullptr;
    std::shared_ptr<WexorNativeGame::SceneEnvironmentRuntime> sceneEnvironment_;
    Frelk::Wexor::TitleRenderBackend* titleBackend_ = nullptr;
    std::shared_ptr<Vuri::Gui> engineGui_;
    // 10. The single-screen runtimes, the object bank extension, the rain adapter and the UI drawing: the
    // renderer takes its textures from the song-text runtime, which wraps the UI texture provider (the
    // appliers', which make it; the runtime only borrows it and touches it neither when it goes nor after
    // the render stream was released at tear-down). The primitive lists, one per UI subsystem, are the host
    // frame's.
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
    // 11. Statistics and the audio output (the refresh statistics, the last guest run's result, the input,
    // audio output and PCM continuity diagnostics and the refresh's mixed samples are the refresh's).
    NativeHostFrameStats hostFrameStats_;
    std::unique_ptr<WexorNativeGame::NativeA32DspHle> dspHle_;
    Vuri::AudioPlayer* audioPlayer_ = nullptr;  // the engine context's; none headless or without audio
    // 12. Presentation machinery. The retained frames, the transition, the tracker, the namespace and the
    // counters belong to the render side once the session runs: only posted closures touch them.
    WexorNativeGame::NativeVisualSampleCadence visualSampleCadence_;
    // The visual presentation and its state: the PICA scheduler, the retained frames, the latest display
    // transfers (filled by the drain), the counters, and the render side's view samples, texture copies,
    // active-frame flag, screenshot sample and the statistics render work is charged to.
    NativeVisualPresentation presentation_;
    // The appliers with the UI texture provider they make (whose custom source keeps the HD UI atlas) and
    // the HUD configuration revision last adopted.
    NativeSessionAppliers appliers_;
    // The host frame with the presentation scheduler and the refresh pacer, its pacing state, the
    // frame-configuration cache, input polling state, settings schedule, screenshot state, the running flag
    // of a headless session, the platform's lifecycle gate and what it alone writes (the input-consumer
    // diagnostics, the UI planes' primitives and texture failures, the benchmark statistics and the pacing
    // choices); the refresh and the savestates are attached once they exist.
    NativeHostFrame frame_;
    // The guest refresh with its statistics, the last guest run, its diagnostics, the watched guest ranges
    // and its sample storage (the exit's PCM dump among them).
    NativeGuestRefresh refresh_;
    // 13. The render command stream and what render commands reach: the renderer links with the guest
    // memory's write observer, the renderer's guest-memory access, the stream's mode, the GUI routing and
    // the parallel-presentation choice. They go before the stream and everything they link.
    WexorNativeGame::NativeRenderCommandStream renderStream_{WexorNativeGame::NativeRenderCommandStream::Mode::Inline,
                                                             1};
    NativeRendererLinks links_;
    // The savestates: the savestate library, the compatibility a state must match, the settings block of
    // the state loaded at start, the savestate note and the counts.
    NativeSessionSavestates savestates_;
};

}  // namespace WexorA32Window
