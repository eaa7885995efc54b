#pragma once

// One host frame of the window session: how many guest refreshes it runs, the host input, the scheduled
// settings, the renderer's frame, the refreshes with one presentation after the last, the end of the
// frame, savestates and the frame limit. Renderer work is posted to the render command stream; everything
// else runs on the main thread. A headless session has no window, GUI, renderer or host input: its frames
// run the scheduler, the refreshes with their drain and services, the presentation's main-thread part and
// savestates, and its own running flag ends the run where a window would be closed.
//
// NativeHostFrameState is what the host frame keeps from one frame to the next. Failures that end the run
// throw std::runtime_error naming the step.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/input/NativeControlPollingState.h"
#include "app/session/NativeBenchmarkAccounting.h"
#include "tools/diagnostics/CpuPhaseProbe.h"
#include "app/session/NativeInputConsumerDiagnostics.h"
#include "app/session/NativePreparationScreen.h"
#include "app/timing/PresentationPacingPolicy.h"
#include "app/window/NativeSessionObjects.h"
#include "frelk/interfaces/PicaRenderTypes.h"
#include "game/ui/frontend/MobileLifecycleGate.h"
#include "game/ui/render/OrbinUiTextureFailureLog.h"
#include "game/ui_model/UiPrimitive.h"
#include "tools/automation/WindowDemoFrame.h"
#include "tools/diagnostics/FramebufferScreenshot.h"
#include "tools/diagnostics/PresentedFrameMarker.h"

namespace Frelk {
class GfxRenderingAPI;
class RastelWindow;
namespace RendererDuomar {
class PicaProgramPreparationBackend;
}
namespace Wexor {
class TitleRenderBackend;
}
}  // namespace Frelk

namespace wexor::ui {
class OrbinUiRastelRenderer;
}  // namespace wexor::ui

namespace WexorNativeGame {
class GraphicsSettingsSchedule;
class NativeA32InputTimeline;
class NativeA32Process;
class NativeControlConfigRuntime;
class NativeHdFontRuntime;
class NativePresentationScheduler;
class NativeRealtimeRefreshPacer;
class NativeRenderCommandStream;
class NativeVisualSampleCadence;
class TopScreenTextureOverrideRuntime;
class TopScreenVelloruTextRuntime;
class WexorNativeUiLifecycleBridge;
class WexorPicaSemanticTraceWriter;
struct NativeA32InputFrame;
struct NativeFrameRateContract;
struct NativePresentationSchedulerState;
struct TopScreenUiConfig;
}  // namespace WexorNativeGame

struct WexorNativeGameLaunch;

namespace WexorA32Window {

class NativeGuestRefresh;
class NativeSessionAppliers;
class NativeSessionSavestates;
class NativeVisualPresentation;
struct NativeHostFrameStats;
struct NativeSingleScreenInputState;
struct NativeWidescreenProjectionState;

// The host frame's state: the presentation scheduler and the realtime refresh pacer (both made by setup),
// the cached pacing policy with the composition policy and interpolation choice
// derived from it, the window timing, the pass time of the measured delta, the last frame end, the
// suspended flag the frame configuration sets on the render side, the hot-key and Start edges, the
// --save-state progress, the frame configuration's cached inputs, the input polling state, the settings
// schedule, the screenshot state (render side), the running flag of a headless session and the platform's
// lifecycle gate.
struct NativeHostFrameState {
    NativeHostFrameState();
    ~NativeHostFrameState();

    std::unique_ptr<WexorNativeGame::NativePresentationScheduler> presentationScheduler;
    std::unique_ptr<WexorNativeGame::NativeRealtimeRefreshPacer> refreshPacer;
    // The renderer's program preparation, whose status the preparation screen shows; set by setup, none
    // headless or where the renderer prepares no programs.
    Frelk::RendererDuomar::PicaProgramPreparationBackend* preparationBackend = nullptr;
    Frelk::Wexor::PresentationPacingPolicy pacingPolicy;
    Frelk::RendererDuomar::PicaFrameCompositionPolicy cachedCompositionPolicy;
    bool cachedVisualInterpolation = false;
    std::uint64_t compositionPolicyChanges = 0;  // render side
    WexorNativeGame::WindowDemoTimingState windowTiming;
    std::optional<std::chrono::steady_clock::time_point> passTime;
    std::optional<std::chrono::steady_clock::time_point> lastFrameEnd;
    std::atomic<bool> presentationSuspended{false};
    bool previousF5 = false;
    bool previousF8 = false;
    bool previousOxbrimStart = false;
    bool saveStateDone = false;
    bool saveStateFailed = false;
    std::uint32_t saveStateHostFrame = 0;
    std::uint32_t saveStateRefreshes = 0;
    bool frameConfigurationCached = false;
    std::uint32_t cachedOutputWidth = 0;
    std::uint32_t cachedOutputHeight = 0;
    std::uint64_t cachedSettingsRevision = 0;
    bool cachedPresentationOverride = false;
    NativeControlPollingState controlPolling;
    // Held apart so that the session's includers need not compile the schedule's JSON steps; never null.
    std::unique_ptr<WexorNativeGame::GraphicsSettingsSchedule> settingsSchedule;
    WexorNativeGame::FramebufferScreenshotState screenshotState;
    // Written to by the frame-end render command only.
    WexorNativeGame::PresentedFrameMarker presentedFrameMarker =
        WexorNativeGame::PresentedFrameMarker::FromEnvironment();
    bool headlessRunning = true;
    // Engaged only by a platform layer that pauses and resumes the renderer: while its GPU is inactive no
    // frame runs. The session removes its SDL event watch first at tear-down.
    std::optional<SolvaneFrontend::MobileLifecycleGate> lifecycleGate;
    // What the host frame alone keeps for the session: the preparation screen (started afresh by setup),
    // the input-consumer diagnostics, the UI texture failures logged on the render side, one primitive
    // list per UI subsystem (the last plane posted), the benchmark statistics, the presentation anchors and
    // the pacing and CPU-ledger environment choices (set by the render command stream's configuration).
    WexorNativeGame::NativePreparationScreen preparationScreen;
    NativeInputConsumerDiagnostics inputConsumerDiagnostics;
    wexor::ui::OrbinUiTextureFailureLog uiTextureFailureLog;  // render side
    std::array<std::vector<wexor::ui::UiPrimitive>, wexor::ui::kUiSubsystemCount> uiPlanePrimitives;
    NativeBenchmarkWindowStats benchmarkStats;
    std::chrono::steady_clock::time_point presentationAnchor{};
    std::chrono::steady_clock::time_point presentationFrameAnchor{};
    bool pacingTrace = false;
    std::string pacingTraceRaw;  // KESTROWE_PACING_TRACE as given
    std::string cpuLedgerRaw;    // KESTROWE_PROFILE_CPU_LEDGER as given
    // Whether the CPU ledger is on ("1"), and the main thread's phase totals as of the last measured frame.
    bool cpuLedgerRequested = false;
    std::array<WexorNativeGame::CpuPhaseTotals, WexorNativeGame::CpuPhaseProbe::kCpuPhaseCount> cpuLedger{};
};

// What the host frame reaches for the whole session; none of it is owned. The objects setup makes come
// through Bind (the window and the renderer are null in a headless session). The appliers are built before
// the host frame and given here; the guest refresh and the savestates are built after it and given through
// Attach.
struct NativeHostFrameContext {
    const WexorNativeGameLaunch& launch;
    const WexorNativeGame::TopScreenUiConfig& topScreenConfig;
    WexorNativeGame::NativeHdFontRuntime& hdFontRuntime;
    const WexorNativeGame::NativeFrameRateContract& frameRateContract;
    NativeWidescreenProjectionState& projectionState;
    WexorNativeGame::NativeA32InputTimeline& inputTimeline;
    NativeSingleScreenInputState& singleScreenInput;
    NativeHostFrameStats& hostFrameStats;
    WexorNativeGame::NativeVisualSampleCadence& visualSampleCadence;
    NativeVisualPresentation& presentation;
    // The render side: the stream (whether the renderer has a frame to draw into, the screenshot's temporal
    // sample and the statistics render work is charged to are the presentation's).
    WexorNativeGame::NativeRenderCommandStream& renderStream;
    // The appliers: each frame's HUD configuration snapshot and scene presentation.
    NativeSessionAppliers& appliers;
};

class NativeHostFrame {
public:
    explicit NativeHostFrame(NativeHostFrameContext context);
    ~NativeHostFrame();
    NativeHostFrame(const NativeHostFrame&) = delete;
    NativeHostFrame& operator=(const NativeHostFrame&) = delete;

    NativeHostFrameState& State() { return state_; }
    const NativeHostFrameState& State() const { return state_; }

    // The siblings built after the host frame: the refresh its frames run and the savestates they serve.
    // A host frame without them (its own tests) runs no refresh (the refresh steps throw) and serves no
    // savestate.
    void Attach(NativeGuestRefresh& refresh, NativeSessionSavestates& savestates);
    // The objects setup made, replacing those given before (all null until the first Bind).
    void Bind(const NativeSessionObjects& objects);

    // One host frame; false when a quit input ended the run.
    bool RunFrame();
    // Headless sessions have no window: their own running flag takes its place in the loop, and closing
    // the window clears it.
    bool SessionRunning();
    void CloseSessionWindow();
    // One UI plane: its textures resolved here, drawn in the presentation closure.
    void PostUiPlane(std::vector<wexor::ui::UiPrimitive> primitives, std::uint32_t width, std::uint32_t height);

private:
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
    void PostTouchHudOverlay(const HostFramePass& pass);
    void EndHostFrame(HostFramePass& pass);
    void RunScriptedSavestates();

    NativeGuestRefresh& Refresh();

    NativeHostFrameContext context_;
    NativeSessionObjects objects_;
    NativeHostFrameState state_;
    NativeGuestRefresh* refresh_ = nullptr;
    NativeSessionSavestates* savestates_ = nullptr;
};

}  // namespace WexorA32Window
