// RunFrame and its steps; the pacing policy, the scheduled settings, the renderer's frame configuration,
// the held frames, the frame end and the scripted savestates are in NativeHostFramePacing.cpp.
//
// One host frame of the window session: how many guest refreshes it runs, the host input, the scheduled
// settings, the renderer's frame, the refreshes with one presentation after the last, the end of the
// frame, savestates and the frame limit. Renderer work is posted to the render command stream; everything
// else runs on the main thread. A headless session has no window, GUI, renderer or host input: its frames
// run the scheduler, the refreshes with their drain and services, the presentation's main-thread part and
// savestates, and its own running flag ends the run where a window would be closed.

#include "app/window/frame/NativeHostFrame.h"

#include "tools/diagnostics/CpuPhaseProbe.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <imgui.h>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/session/NativeBenchmarkAccounting.h"
#include "app/session/NativeInputConsumerDiagnostics.h"
#include "app/session/NativePreparationScreen.h"
#include "app/session/NativeRenderCommandStream.h"
#include "game/timing/NativeWidescreenProjectionState.h"
#include "app/window/SessionStats.h"
#include "app/window/frame/NativeSessionAppliers.h"
#include "app/window/presentation/NativeVisualPresentation.h"
#include "app/window/refresh/NativeGuestRefresh.h"
#include "app/window/refresh/NativeSingleScreenInput.h"
#include "app/window/savestate/NativeSessionSavestates.h"
#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/song/TopScreenVelloruTextRuntime.h"
#include "game/ui/render/NativeHdFontRuntime.h"
#include "game/ui/render/OrbinUiRastelRenderer.h"
#include "game/ui/render/OrbinUiTextureFailureLog.h"
#include "game/ui/WexorNativeUiHoldCursorPrimitives.h"
#include "game/ui/render/TopScreenTextureOverrideRuntime.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "tools/automation/GraphicsSettingsSchedule.h"
#include "tools/automation/NativeA32InputTimeline.h"
#include "app/input/NativeA32GuestInput.h"
#include "app/input/PollNativeA32Input.h"
#include "app/savesync/SaveSync.h"
#include "game/timing/NativePresentationScheduler.h"
#include "app/timing/NativeRealtimeRefreshPacer.h"
#include "frelk/diagnostics/SlowStepTrace.h"
#include "frelk/engine_window/RastelWindow.h"
#include "frelk/interfaces/GfxRenderingAPI.h"
#include "frelk/interfaces/PicaProgramPreparationBackend.h"
#include "frelk/interfaces/TitleRenderBackend.h"
#include "frelk/wexor/settings/decoding/GraphicsSettingsDecoding.h"
#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"
#include "game/input/NativeControlConfigRuntime.h"
#include "game/savestate/SavestateLibrary.h"
#include "game/topscreen/routing/TopScreenCStickAim.h"
#include "game/ui/frontend/MobileLifecycleGate.h"
#include "game/ui/frontend/SolvaneFrontendTouchHud.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/pica/trace/WexorPicaSemanticTraceWriter.h"
#include "vuri/window/MouseStateManager.h"
#include "vuri/window/gui/FrontendScreenProbe.h"
#include "vuri/window/gui/Gui.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace WexorA32Window {

namespace {

using Clock = std::chrono::steady_clock;
using WexorNativeGame::NativeA32InputFrame;

// Window key codes in the engine's scan-code numbering.
constexpr std::int32_t kKeyF5 = 63;
constexpr std::int32_t kKeyF8 = 66;
constexpr std::int32_t kKeyLeftShift = 42;
constexpr std::int32_t kKeyRightShift = 54;

// The guest's word that tells gameplay (0) from its menus (1).
constexpr std::uint32_t kGuestInputContextWord = 0x588E3C;

// The step of a headless frame without --fixed-delta-seconds.
constexpr double kHeadlessFrameSeconds = 1.0 / 60.0;

constexpr std::chrono::milliseconds kBackgroundSleep{20};
constexpr std::chrono::milliseconds kSuspendedSleep{10};
constexpr std::chrono::milliseconds kStartupHoldSleep{15};
constexpr std::chrono::milliseconds kPreparationHoldSleep{15};

// Output scales outside this range are taken as not reported.
constexpr float kMinFramebufferScale = 1.0f;
constexpr float kMaxFramebufferScale = 4.0f;

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

double SecondsSince(Clock::time_point from) {
    return SecondsBetween(from, Clock::now());
}

WexorNativeGame::WindowDemoFrameOptions DemoFrameOptions(const Args& args) {
    return {args.frameCount, args.maxSeconds, args.fixedDeltaSeconds};
}

// The single-screen profile aims the C-stick by its own options; every other profile aims unchanged.
WexorNativeGame::NativeAimProfileTransform AimTransform(bool singleScreen,
                                                        const WexorNativeGame::TopScreenUiConfig& config) {
    WexorNativeGame::NativeAimProfileTransform aim;
    if (singleScreen) {
        const WexorNativeGame::TopScreenCStickAimPolicy policy =
            WexorNativeGame::ResolveTopScreenCStickAimPolicy(config);
        aim.scale = policy.sensitivity;
        aim.invert_x = policy.invert_x != 0;
        aim.invert_y = policy.invert_y != 0;
        aim.smoothing = WexorNativeGame::ResolveTopScreenCStickSmoothingCoefficient(config.free_camera_smoothing);
    }
    return aim;
}

std::uint32_t ScaledExtent(std::uint32_t extent, float scale) {
    return static_cast<std::uint32_t>(std::lround(static_cast<double>(extent) * static_cast<double>(scale)));
}

}  // namespace

NativeHostFrameState::NativeHostFrameState()
    : settingsSchedule(std::make_unique<WexorNativeGame::GraphicsSettingsSchedule>()) {}

NativeHostFrameState::~NativeHostFrameState() = default;

NativeHostFrame::NativeHostFrame(NativeHostFrameContext context) : context_(std::move(context)) {}

NativeHostFrame::~NativeHostFrame() = default;

void NativeHostFrame::Attach(NativeGuestRefresh& refresh, NativeSessionSavestates& savestates) {
    refresh_ = &refresh;
    savestates_ = &savestates;
}

void NativeHostFrame::Bind(const NativeSessionObjects& objects) {
    objects_ = objects;
}

NativeGuestRefresh& NativeHostFrame::Refresh() {
    if (refresh_ == nullptr) {
        throw std::logic_error("the host frame has no guest refresh to run");
    }
    return *refresh_;
}

// The values one host frame's steps hand each other.
struct NativeHostFrame::HostFramePass {
    bool headless = false;
    bool singleScreen = false;
    WexorNativeGame::WindowDemoFrameOptions demoOptions;
    NativeHostFrameSeconds atFrameStart;
    double delta = 0.0;
    WexorNativeGame::NativePresentationSchedulerState schedulerBefore;
    std::uint32_t refreshes = 0;
    float alpha = 0.0f;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    Clock::time_point frameStart;
    bool touchEnabled = false;
    std::uint32_t guestWord = 0;
    bool gameplay = false;
    NativeA32InputFrame polled;
    Frelk::RendererDuomar::PicaPreparationStatus preparation;
    bool guiFrame = false;
};

bool NativeHostFrame::RunFrame() {
    HostFramePass pass;
    pass.headless = context_.launch.headless;
    pass.singleScreen = context_.launch.uiProfile == WexorNativeGame::WexorUiProfile::TopScreen;
    pass.demoOptions = DemoFrameOptions(context_.launch);
    if (!BeginFramePass(pass)) {
        return true;
    }
    AdvancePresentationClock(pass);
    StartFrameOutput(pass);
    if (!PollFrameInput(pass)) {
        return false;
    }
    if (HoldForRenderer(pass)) {
        return true;
    }
    RunFrameRefreshes(pass);
    PostUiPlanes(pass);
    EndHostFrame(pass);
    return true;
}

// Steps 1-3; false when the frame does not run (in the background, past the wall-clock limit, not ready).
bool NativeHostFrame::BeginFramePass(HostFramePass& pass) {
    // 1. The cloud-save tick, the block-entry policy's frame, the seconds at the frame's start.
    SolvaneSaveSyncTick(SolvaneFrontend::StartupVisible);
    context_.projectionState.hostFrame = static_cast<std::uint32_t>(context_.hostFrameStats.host_frame_index);
    pass.atFrameStart = context_.hostFrameStats.seconds;

    // 2. In the background the GPU may not be used: keep the window's events flowing, and reset the
    // timing so that the frame after the return neither measures nor catches up the time away.
    auto gpuInactive = [this] { return state_.lifecycleGate && !state_.lifecycleGate->gpuActive.load(); };
    if (!pass.headless && gpuInactive()) {
        objects_.window->HandleEvents();
        std::this_thread::sleep_for(kBackgroundSleep);
        state_.windowTiming.last_frame_time = WexorNativeGame::WindowDemoNow();
        state_.passTime = state_.lastFrameEnd = Clock::now();
        return false;
    }

    // 3. Window events, the wall-clock limit and frame readiness; headless frames are always ready. The
    // events may have sent the application to the background.
    if (pass.headless) {
        const std::int64_t now = WexorNativeGame::WindowDemoNow();
        if (WexorNativeGame::WindowDemoWallClockLimitReached(pass.demoOptions, state_.windowTiming, now)) {
            state_.headlessRunning = false;
            return false;
        }
        (void)WexorNativeGame::AcceptWindowDemoFrame(pass.demoOptions, state_.windowTiming, now);
        return true;
    }
    WexorNativeGame::WindowDemoFrameTiming timing;
    return WexorNativeGame::PrepareNextWindowDemoFrame(pass.demoOptions, *objects_.window, state_.windowTiming,
                                                       timing) &&
           !gpuInactive();
}

// Steps 4-7: the pacing policy, the presentation observed at this pass, the frame delta and the refreshes
// it is worth.
void NativeHostFrame::AdvancePresentationClock(HostFramePass& pass) {
    UpdatePresentationPacing();
    const Clock::time_point now = Clock::now();
    if (!pass.headless) {
        context_.renderStream.Submit(
            [this, now] {
                if (state_.refreshPacer) {
                    state_.refreshPacer->ObservePresentation(now);
                }
            },
            false);
    }
    // A headless run has no display to keep pace with: without a fixed step each of its frames is one 60 Hz
    // refresh long, however fast it runs. The first measured pass has no previous one to measure from; the
    // scheduler discards the first step anyway.
    if (context_.launch.fixedDeltaSeconds > 0.0) {
        pass.delta = context_.launch.fixedDeltaSeconds;
    } else if (pass.headless) {
        pass.delta = kHeadlessFrameSeconds;
    } else if (state_.passTime) {
        pass.delta = SecondsBetween(*state_.passTime, now);
    }
    state_.passTime = now;
    pass.schedulerBefore = state_.presentationScheduler->CaptureState();
    const WexorNativeGame::NativePresentationStep step = state_.presentationScheduler->Advance(pass.delta);
    pass.refreshes = step.guest_refreshes;
    pass.alpha = static_cast<float>(std::clamp(step.visual_alpha, 0.0, 1.0));
}

// Steps 8-10: the HUD configuration and the UI bridge's host frame, the output size, the frame start.
void NativeHostFrame::StartFrameOutput(HostFramePass& pass) {
    context_.appliers.ApplyTopScreenConfigSnapshot();
    if (objects_.uiBridge) {
        objects_.uiBridge->BeginHostFrame(static_cast<std::uint32_t>(context_.hostFrameStats.host_frame_index));
        if (objects_.textureOverrideRuntime) {
            objects_.textureOverrideRuntime->Observe(*objects_.uiBridge);
        }
    }

    // The output size, with the GUI's framebuffer scale where it reports a sensible one.
    pass.width = std::max<std::uint32_t>(pass.headless ? context_.launch.width : objects_.window->GetWidth(), 1);
    pass.height = std::max<std::uint32_t>(pass.headless ? context_.launch.height : objects_.window->GetHeight(), 1);
    if (!pass.headless && ImGui::GetCurrentContext() != nullptr) {
        const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
        if (scale.x >= kMinFramebufferScale && scale.x <= kMaxFramebufferScale && scale.y >= kMinFramebufferScale &&
            scale.y <= kMaxFramebufferScale) {
            pass.width = std::max<std::uint32_t>(ScaledExtent(pass.width, scale.x), 1);
            pass.height = std::max<std::uint32_t>(ScaledExtent(pass.height, scale.y), 1);
        }
    }
    context_.hdFontRuntime.SetOutputHeight(pass.height);
    {
        const Frelk::Wexor::GraphicsSettings settings = Frelk::Wexor::GraphicsSettingsRuntime::Instance().Snapshot();
        context_.appliers.UpdateScenePresentation(pass.width, pass.height, settings.Camera.FovMultiplier,
                                                  settings.Camera.ExtendedDrawDistance);
    }

    // The mouse, the GUI frame and the window frame.
    pass.frameStart = Clock::now();
    if (!pass.headless) {
        Frelk::RendererDuomar::SlowStepTrace trace("host_frame_start");
        if (std::shared_ptr<Vuri::MouseStateManager> mouse = objects_.window->GetMouseStateManager()) {
            mouse->StartFrame();
        }
        trace.Mark("mouse");
        if (std::shared_ptr<Vuri::Gui> gui = objects_.window->GetGui()) {
            gui->StartDraw();
        }
        trace.Mark("gui_start_draw");
        Frelk::RastelWindow* window = objects_.window;
        context_.renderStream.Submit([window] { window->StartFrame(); }, false);
        trace.Mark("render_start_frame");
    }
    context_.hostFrameStats.seconds.host_frame_start_seconds += SecondsSince(pass.frameStart);
}

// Steps 11-17: the savestate hot keys, the guest-dependent input context, the host input, the settings
// schedule and Start's latch; false when a quit input ends the run before any refresh.
bool NativeHostFrame::PollFrameInput(HostFramePass& pass) {
    const Clock::time_point inputStart = Clock::now();
    if (!pass.headless) {
        ObserveSavestateHotKeys();
    }

    // The guest-dependent input context.
    if (objects_.process) {
        WexorNativeGame::NativeA32Memory& memory = objects_.process->Memory();
        if (objects_.uiBridge) {
            pass.touchEnabled = ResolveNativeA32TouchInputEnabled(memory, *objects_.uiBridge, pass.singleScreen);
        }
        const bool read = memory.Read32(kGuestInputContextWord, &pass.guestWord);
        context_.singleScreenInput.guestWordValid = read && pass.guestWord <= 1;
        pass.gameplay = objects_.uiBridge && objects_.uiBridge->NativeGameplayPresentationActive() &&
                        context_.singleScreenInput.guestWordValid && pass.guestWord == 0;
    }

    if (!pass.headless && !PollHostInput(pass)) {
        return false;
    }

    // The settings schedule, then Start's latch and routing for the refreshes to come.
    ApplyScheduledGraphicsSettings();
    if (!context_.inputTimeline.Enabled()) {
        const bool startHeld = WexorNativeGame::IsButtonHeld(pass.polled, DuomarRecomp::Input::Button::Start);
        WexorNativeGame::ObserveNativeA32PolledButton(startHeld, context_.singleScreenInput.routing.startLatch);
        WexorNativeGame::ReleaseTopScreenStartRoutingLatch(startHeld, context_.singleScreenInput.startRouting);
    }
    context_.hostFrameStats.seconds.input_poll_seconds += SecondsSince(inputStart);
    return true;
}

// Savestate hot keys: a load wins over a save pressed in the same frame.
void NativeHostFrame::ObserveSavestateHotKeys() {
    const bool f5 = objects_.window->IsKeyDown(kKeyF5);
    const bool f8 = objects_.window->IsKeyDown(kKeyF8);
    const bool shift = objects_.window->IsKeyDown(kKeyLeftShift) || objects_.window->IsKeyDown(kKeyRightShift);
    if (savestates_ != nullptr) {
        if (f8 && !state_.previousF8) {
            savestates_->Request(
                WexorNativeGame::SavestateRequest{WexorNativeGame::SavestateRequestKind::Load, shift, {}});
        } else if (f5 && !state_.previousF5) {
            savestates_->Request(
                WexorNativeGame::SavestateRequest{WexorNativeGame::SavestateRequestKind::Save, shift, {}});
        }
    }
    state_.previousF5 = f5;
    state_.previousF8 = f8;
}

// Input polling with the aim transform and the GUI's claim on input; Oxbrim's Start opens the settings
// instead of reaching the game; false when the input asks to quit.
bool NativeHostFrame::PollHostInput(HostFramePass& pass) {
    const WexorNativeGame::NativeAimProfileTransform aim = AimTransform(pass.singleScreen, context_.topScreenConfig);
    bool guiCaptures = SolvaneFrontend::NativeFrontendEnabled.load() && SolvaneFrontend::StartupVisible;
    if (std::shared_ptr<Vuri::Gui> gui = objects_.window->GetGui()) {
        guiCaptures = gui->GetMenuOrMenubarVisible() || gui->GetAnyGuiWindowVisible() || guiCaptures;
    }
    if (objects_.controlConfigRuntime) {
        pass.polled = PollNativeA32Input(*objects_.window, pass.touchEnabled, guiCaptures, pass.singleScreen,
                                         context_.topScreenConfig.free_camera_enabled, *objects_.controlConfigRuntime,
                                         aim, pass.delta, pass.refreshes > 0, state_.controlPolling);
    }
    if (context_.launch.uiProfile == WexorNativeGame::WexorUiProfile::Oxbrim) {
        const std::uint32_t start = static_cast<std::uint32_t>(DuomarRecomp::Input::Button::Start);
        const bool startHeld = (pass.polled.buttons & start) != 0;
        pass.polled.buttons &= ~start;
        if (startHeld && !state_.previousOxbrimStart) {
            const DuomarRecomp::Input::BindingCaptureState capture =
                objects_.controlConfigRuntime ? objects_.controlConfigRuntime->BindingCaptureStatus().state
                                              : DuomarRecomp::Input::BindingCaptureState::Idle;
            if (capture == DuomarRecomp::Input::BindingCaptureState::Idle ||
                capture == DuomarRecomp::Input::BindingCaptureState::Cancelled) {
                Frelk::Wexor::RequestUnifiedSettingsToggle();
            }
        }
        state_.previousOxbrimStart = startHeld;
    }
    if (pass.polled.close_requested) {
        objects_.window->Close();
        return false;
    }
    return true;
}

// Steps 18-21: the renderer's frame configuration and the holds that keep guest time still; true when the
// frame is held and ends here.
bool NativeHostFrame::HoldForRenderer(HostFramePass& pass) {
    const Clock::time_point rendererStart = Clock::now();
    const WexorNativeGame::CpuPhaseScope cpuPhase(WexorNativeGame::CpuPhaseProbe::Phase("renderer_start_excluded"));
    if (state_.preparationBackend != nullptr) {
        pass.preparation = state_.preparationBackend->PreparationStatus();
    } else {
        pass.preparation.programs_ready = true;
        pass.preparation.upscaler_ready = true;
    }
    if (!pass.headless) {
        if (ConfigureRendererFrame(pass.width, pass.height) && context_.presentation.State().noActiveFrame) {
            HoldGuestClock(pass.schedulerBefore, "cannot restore suspended presentation clock: ", kSuspendedSleep,
                           false);
            return true;
        }
        // Once the screen probe drives the guest's screens, the start-up art would only cover them.
        if (SolvaneFrontend::ProbeGuestBridgeBound.load()) {
            SolvaneFrontend::StartupVisible = false;
        }
        if (SolvaneFrontend::NativeFrontendEnabled.load() && SolvaneFrontend::StartupVisible) {
            HoldGuestClock(pass.schedulerBefore, "cannot hold startup presentation clock: ", kStartupHoldSleep, true);
            return true;
        }
    }
    // The preparation screen draws into the GUI's frame; a window without a GUI has none to draw into.
    pass.guiFrame = !pass.headless && objects_.window->GetGui() != nullptr;
    if (state_.preparationScreen.HoldsGuest(pass.preparation, Clock::now())) {
        if (pass.guiFrame) {
            state_.preparationScreen.Draw(pass.preparation);
        }
        if (pass.headless) {
            std::string error;
            if (!state_.presentationScheduler->Restore(pass.schedulerBefore, &error)) {
                throw std::runtime_error("cannot restore the presentation clock during preparation: " + error);
            }
            std::this_thread::sleep_for(kPreparationHoldSleep);
            state_.passTime = state_.lastFrameEnd = Clock::now();
        } else {
            HoldGuestClock(pass.schedulerBefore,
                           "cannot restore the presentation clock during preparation: ", kPreparationHoldSleep, true);
        }
        return true;
    }
    context_.hostFrameStats.seconds.renderer_frame_start_seconds += SecondsSince(rendererStart);
    context_.hostFrameStats.seconds.frame_start_seconds += SecondsSince(pass.frameStart);
    return false;
}

// Step 23: the refreshes, then one presentation after the last (also when there are none). A refresh whose
// input or services end the run leaves the loop without presenting.
void NativeHostFrame::RunFrameRefreshes(HostFramePass& pass) {
    const std::uint32_t slots = std::max<std::uint32_t>(pass.refreshes, 1);
    for (std::uint32_t slot = 1; slot <= slots; ++slot) {
        const bool runsRefresh = slot - 1 < pass.refreshes;
        if (runsRefresh) {
            const std::uint32_t index = slot - 1;
            NativeA32InputFrame guest;
            NativeGuestRefresh& refresh = Refresh();
            if (!refresh.SampleGuestRefreshInput(index, pass.touchEnabled, pass.guestWord, pass.gameplay, pass.polled,
                                                 guest) ||
                !refresh.UpdateGuestServicesForRefresh(pass.gameplay, guest)) {
                if (pass.headless) {
                    state_.headlessRunning = false;
                }
                break;
            }
            refresh.RunGuestRefresh();
        }
        if (slot == slots) {
            context_.presentation.PresentVisualFrame(pass.delta, pass.alpha);
        }
        if (runsRefresh) {
            ++context_.hostFrameStats.guest_refreshes_run;
        }
    }
}

// Steps 24-25: the input consumers' diagnostics, and the native UI planes over the game, each posted with
// its textures resolved here. The single-screen profile draws its own HUD and its song text and nothing of
// the game's other subsystems (the HUD's free-camera option labels and pause-shared quads are not part of
// this build). The other profiles redraw a subsystem only when the integrated UI runtime plans its
// presentation native; under its all-guest profile none is, so the game's own UI stays alone.
void NativeHostFrame::PostUiPlanes(const HostFramePass& pass) {
    if (context_.launch.extendedDiagnostics && objects_.process) {
        state_.inputConsumerDiagnostics.Observe(objects_.process->Memory(),
                                                context_.hostFrameStats.guest_refreshes_run);
    }
    if (pass.headless || !objects_.uiRenderer || !objects_.uiBridge) {
        return;
    }
    const std::uint32_t width = pass.width;
    const std::uint32_t height = pass.height;
    if (!pass.singleScreen) {
        for (std::size_t index = 0; index < wexor::ui::kUiSubsystemCount; ++index) {
            const auto subsystem = static_cast<wexor::ui::UiSubsystem>(index);
            if (objects_.uiBridge->Runtime().PlanFrame(subsystem).native_presentation) {
                PostUiPlane(objects_.uiBridge->BuildShadowPresentation(subsystem), width, height);
            }
        }
        return;
    }
    for (const wexor::ui::UiSubsystem subsystem :
         {wexor::ui::UiSubsystem::GameplayHud, wexor::ui::UiSubsystem::TouchControls}) {
        std::vector<wexor::ui::UiPrimitive> primitives = objects_.uiBridge->BuildTopScreenPresentation(subsystem);
        if (subsystem == wexor::ui::UiSubsystem::GameplayHud) {
            // The hold rings the presentation left in the bridge, drawn over the gameplay list.
            const wexor::ui::UiTextureIdentity page =
                objects_.uiBridge->NativePauseSharedTextureIdentity(static_cast<wexor::ui::UiPauseSharedTextureSlot>(5))
                    .value_or(wexor::ui::UiTextureIdentity{});
            WexorNativeGame::AppendTopScreenHoldCursorSegments(objects_.uiBridge->dpad_picker_hold_cursor, page,
                                                               primitives);
            WexorNativeGame::AppendTopScreenHoldCursorSegments(objects_.uiBridge->shortcut_hold_cursor, page,
                                                               primitives);
        }
        if (subsystem == wexor::ui::UiSubsystem::TouchControls && objects_.velloruTextRuntime) {
            objects_.velloruTextRuntime->Append(primitives);
        }
        state_.uiPlanePrimitives[static_cast<std::size_t>(subsystem)] = primitives;
        PostUiPlane(std::move(primitives), width, height);
    }
}

// One UI plane: its textures resolved here, drawn in the presentation closure. Without a frame to draw into
// the textures are still staged, so no upload is lost. A missing or invalid texture costs only its
// primitives and is logged once per key; a broken overlay or draw path ends the run.
void NativeHostFrame::PostUiPlane(std::vector<wexor::ui::UiPrimitive> primitives, std::uint32_t width,
                                  std::uint32_t height) {
    std::vector<wexor::ui::PreparedUiTexture> prepared = objects_.uiRenderer->PrepareTextures(primitives);
    context_.renderStream.Submit(
        [this, primitives = std::move(primitives), prepared = std::move(prepared), width, height]() mutable {
            if (context_.presentation.State().noActiveFrame) {
                objects_.uiRenderer->Stage(std::move(prepared));
                return;
            }
            std::string error;
            const bool drawn = objects_.uiRenderer->Render(
                primitives, width, height, wexor::ui::OrbinUiCanvasMode::Native, std::move(prepared), &error);
            state_.uiTextureFailureLog.Log(objects_.uiRenderer->LastTextureFailures(), "integrated Orbin UI: ");
            if (!drawn && wexor::ui::IsFatalOrbinUiRenderFailure(objects_.uiRenderer->LastRenderFailure())) {
                throw std::runtime_error("integrated Orbin UI presentation failed: " + error);
            }
        },
        false);
}

// The front end's touch HUD while it is switched on and its last placement was live: the game's item icons
// and action button, which the bridge hid in the game's own HUD, drawn from the pause-shared textures that
// hold them, stretched over the overlay's output. Nothing switches it on in this build.
void NativeHostFrame::PostTouchHudOverlay(const HostFramePass& pass) {
    if (pass.headless || !objects_.uiRenderer || !objects_.uiBridge || !objects_.process ||
        !SolvaneFrontend::TouchHudActive.load() || !SolvaneFrontend::TouchHudLive.load()) {
        return;
    }
    constexpr std::string_view kTouchHudTextureKey = "wexor/native/solvane_touch_hud";
    std::optional<wexor::ui::UiTextureIdentity> icons =
        objects_.uiBridge->NativePauseSharedTextureIdentity(static_cast<wexor::ui::UiPauseSharedTextureSlot>(15));
    if (!icons) {
        return;
    }
    std::optional<wexor::ui::UiTextureIdentity> action =
        objects_.uiBridge->NativePauseSharedTextureIdentity(static_cast<wexor::ui::UiPauseSharedTextureSlot>(1));
    icons->key = kTouchHudTextureKey;
    if (action) {
        action->key = kTouchHudTextureKey;
    }
    std::vector<wexor::ui::UiPrimitive> primitives =
        SolvaneFrontend::NativeTouchHud.Overlay(objects_.process->Memory(), *icons, action ? &*action : nullptr);
    std::vector<wexor::ui::PreparedUiTexture> prepared = objects_.uiRenderer->PrepareTextures(primitives);
    context_.renderStream.Submit(
        [this, primitives = std::move(primitives), prepared = std::move(prepared), width = pass.width,
         height = pass.height]() mutable {
            if (context_.presentation.State().noActiveFrame) {
                objects_.uiRenderer->Stage(std::move(prepared));
                return;
            }
            if (objects_.titleBackend != nullptr) {
                const auto [overlayWidth, overlayHeight] = objects_.titleBackend->OverlayOutputSize();
                if (overlayWidth != 0 && overlayHeight != 0) {
                    width = overlayWidth;
                    height = overlayHeight;
                }
            }
            std::string error;
            const bool drawn = objects_.uiRenderer->Render(
                primitives, width, height, wexor::ui::OrbinUiCanvasMode::Fill, std::move(prepared), &error);
            state_.uiTextureFailureLog.Log(objects_.uiRenderer->LastTextureFailures(), "touch item overlay: ");
            if (!drawn && wexor::ui::IsFatalOrbinUiRenderFailure(objects_.uiRenderer->LastRenderFailure())) {
                throw std::runtime_error("Touch item overlay failed: " + error);
            }
        },
        false);
}

// Steps 26-32: the touch HUD overlay, the end of the frame, the frame boundary, the preparation screen's
// watch, benchmark accounting, savestates and the frame limit.
void NativeHostFrame::EndHostFrame(HostFramePass& pass) {
    const Clock::time_point presentStart = Clock::now();
    // Until the frame boundary; the accounting after it, the CPU ledger's copy among it, is not presenting.
    std::optional<WexorNativeGame::CpuPhaseScope> presentPhase;
    presentPhase.emplace(WexorNativeGame::CpuPhaseProbe::Phase("present_excluded"));
    PostTouchHudOverlay(pass);
    if (!pass.headless) {
        Frelk::RendererDuomar::SlowStepTrace trace("present");
        if (pass.guiFrame) {
            state_.preparationScreen.Draw(pass.preparation);
        }
        if (std::shared_ptr<Vuri::Gui> gui = objects_.window->GetGui()) {
            gui->EndDraw();
        }
        trace.Mark("gui_end_draw");
        PostFrameEnd(pass.width, pass.height);
        trace.Mark("render_end_frame");
    }

    // The frame boundary.
    if (objects_.semanticTrace) {
        objects_.semanticTrace->RecordFrameBoundary(context_.hostFrameStats.host_frame_index,
                                                    context_.hostFrameStats.guest_refreshes_run, pass.refreshes != 0);
    }
    context_.hostFrameStats.seconds.present_seconds += SecondsSince(presentStart);
    presentPhase.reset();
    ++context_.hostFrameStats.host_frame_index;
    ++context_.hostFrameStats.host_frames_completed;

    // The preparation screen watches the first frames until they run smoothly.
    const Clock::time_point now = Clock::now();
    if (state_.preparationScreen.CurrentPhase() != WexorNativeGame::NativePreparationScreen::kFinished) {
        const double frameMilliseconds = state_.lastFrameEnd ? SecondsBetween(*state_.lastFrameEnd, now) * 1000.0 : 0.0;
        state_.preparationScreen.ObserveFrame(frameMilliseconds, now);
        if (state_.preparationScreen.CurrentPhase() == WexorNativeGame::NativePreparationScreen::kFinished) {
            std::fputs(state_.preparationScreen.InitialPreparationLine().c_str(), stderr);
        }
    }
    state_.lastFrameEnd = now;

    // Benchmark accounting.
    NativeBenchmarkFrame benchmark;
    benchmark.now = now;
    benchmark.preparation_finished =
        state_.preparationScreen.CurrentPhase() == WexorNativeGame::NativePreparationScreen::kFinished;
    benchmark.completed_host_frames = context_.hostFrameStats.host_frames_completed;
    benchmark.warmup_frames = context_.launch.benchmarkWarmupFrames;
    benchmark.at_frame_start = pass.atFrameStart;
    benchmark.at_frame_end = context_.hostFrameStats.seconds;
    const std::uint64_t measuredBefore = state_.benchmarkStats.measured_frames;
    AccountBenchmarkFrame(state_.benchmarkStats, benchmark);
    if (state_.cpuLedgerRequested && state_.benchmarkStats.measured_frames != measuredBefore) {
        state_.cpuLedger = WexorNativeGame::CpuPhaseProbe::Thread().totals;
    }

    // Savestates, then the frame limit.
    RunScriptedSavestates();
    if (pass.headless) {
        if (WexorNativeGame::WindowDemoFrameLimitReached(pass.demoOptions,
                                                         context_.hostFrameStats.host_frames_completed)) {
            state_.headlessRunning = false;
        }
    } else {
        WexorNativeGame::ApplyWindowDemoFrameLimit(pass.demoOptions, *objects_.window,
                                                   context_.hostFrameStats.host_frames_completed);
    }
}

}  // namespace WexorA32Window
