// One host frame of the window session: how many guest refreshes it runs, the host input, the scheduled
// settings, the renderer's frame, the refreshes with one presentation after the last, the end of the
// frame, savestates and the frame limit. Renderer work is posted to the render command stream; everything
// else runs on the main thread. A headless session has no window, GUI, renderer or host input: its frames
// run the scheduler, the refreshes with their drain and services, the presentation's main-thread part and
// savestates, and its own running flag ends the run where a window would be closed.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <imgui.h>

#include "app/input/NativeA32GuestInput.h"
#include "app/input/PollNativeA32Input.h"
#include "app/savesync/SaveSync.h"
#include "app/timing/NativePresentationScheduler.h"
#include "app/timing/NativeRealtimeRefreshPacer.h"
#include "app/window/NativeA32WindowSession.h"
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

bool NativeA32WindowSession::SessionRunning() {
    return launch_.headless ? headlessRunning_ : window_->IsRunning();
}

void NativeA32WindowSession::CloseSessionWindow() {
    if (launch_.headless) {
        headlessRunning_ = false;
    } else {
        window_->Close();
    }
}

void NativeA32WindowSession::UpdatePresentationPacing() {
    const Frelk::Wexor::GraphicsSettings settings = Frelk::Wexor::GraphicsSettingsRuntime::Instance().Snapshot();
    const Frelk::Wexor::PresentationPacingPolicy policy =
        Frelk::Wexor::ResolvePresentationPacingPolicy(static_cast<std::uint8_t>(settings.FrameRate.Mode));
    if (!Frelk::Wexor::PresentationPacingPolicyChanged(pacingPolicy_, policy)) {
        return;
    }
    const Frelk::RendererDuomar::PicaFrameCompositionPolicy composition = ResolveFrameCompositionPolicy(policy);
    const bool interpolation =
        WexorNativeGame::ShouldUseNativeVisualInterpolation(frameRateContract_, composition.policyMode != 0);
    const bool compositionChanged = composition.policyMode != cachedCompositionPolicy_.policyMode ||
                                    composition.multiplier != cachedCompositionPolicy_.multiplier;
    const bool previousInterpolation = cachedVisualInterpolation_;
    pacingPolicy_ = policy;
    cachedCompositionPolicy_ = composition;
    cachedVisualInterpolation_ = interpolation;
    if (launch_.headless) {
        // Nothing paces or composes frames without a renderer; the render side keeps the main thread's view.
        presentation_.State().activeCompositionPolicy = composition;
        presentation_.State().visualInterpolation = interpolation;
        return;
    }
    const bool throughput = launch_.throughputBenchmark;
    renderStream_.Submit(
        [this, policy, composition, interpolation, previousInterpolation, compositionChanged, throughput] {
            presentation_.State().activeCompositionPolicy = composition;
            if (refreshPacer_) {
                refreshPacer_->Configure(policy.paced && !throughput, policy.presentationRate);
            }
            const bool sampled = composition.policyMode == 1 || composition.policyMode == 2;
            visualSampleCadence_.Configure(sampled ? composition.multiplier : 0);
            presentation_.State().visualInterpolation = interpolation;
            if (compositionChanged) {
                ++compositionPolicyChanges_;
            }
            if (interpolation != previousInterpolation) {
                presentation_.State().visualTransition.Reset();
                presentation_.State().previousVisualFrame.reset();
                presentation_.State().currentVisualFrame.reset();
                presentation_.State().interpolationSourceValid = false;
                visualSampleCadence_.Reset();
            }
        },
        false);
}

void NativeA32WindowSession::ApplyScheduledGraphicsSettings() {
    for (WexorNativeGame::GraphicsSettingsScheduleStep& step :
         settingsSchedule_.TakeDue(hostFrameStats_.host_frames_completed)) {
        Frelk::Wexor::GraphicsSettingsRuntime& runtime = Frelk::Wexor::GraphicsSettingsRuntime::Instance();
        const Frelk::Wexor::GraphicsSettings current = runtime.Snapshot();
        nlohmann::json document = Frelk::Wexor::SerializeGraphicsSettings(current);
        WexorNativeGame::MergeScheduledGraphics(document, step.graphics);
        const Frelk::Wexor::GraphicsSettingsLoadResult decoded =
            Frelk::Wexor::DeserializeGraphicsSettings(document, current);
        const bool decodeRejected =
            std::any_of(decoded.Issues.begin(), decoded.Issues.end(),
                        [](const Frelk::Wexor::GraphicsSettingsIssue& issue) { return !issue.Accepted; });
        const Frelk::Wexor::GraphicsSettingsValidation applied = runtime.Apply(decoded.Settings, false);
        const bool accepted = applied.Accepted();
        std::fprintf(stderr,
                     "KESTROWE_GRAPHICS_SETTINGS_SCHEDULE frame=%u accepted=%d decode_issues=%zu apply_issues=%zu\n",
                     step.frame, accepted ? 1 : 0, decoded.Issues.size(), applied.Issues.size());
        if (decodeRejected || !accepted) {
            throw std::runtime_error("graphics settings schedule step at frame " + std::to_string(step.frame) +
                                     " was rejected");
        }
    }
}

bool NativeA32WindowSession::ConfigureRendererFrame(std::uint32_t width, std::uint32_t height) {
    Frelk::Wexor::GraphicsSettingsRuntime& runtime = Frelk::Wexor::GraphicsSettingsRuntime::Instance();
    const std::uint64_t revision = runtime.SnapshotWithRevision().revision;
    const bool presentationOverride = runtime.NativePresentationOverrideActive();
    const Frelk::Wexor::PresentationTransactionStatus status = runtime.PresentationStatus();
    const bool wasSuspended = presentationSuspended_.exchange(false);

    const std::uint64_t hostFrame = hostFrameStats_.host_frame_index;
    auto configure = [this, width, height, hostFrame] {
        Frelk::GfxRenderingAPI& api = *renderingApi_;
        api.UpdateFramebufferParameters(0, width, height, 1, false, true, true, true);
        if (titleBackend_ != nullptr) {
            titleBackend_->SetPresentationSettingsHeld(!renderStream_.InSynchronousCommand());
        }
        api.StartFrame();
        const bool active = api.HasActiveFrame();
        noActiveFrame_ = !active;
        if (!active) {
            presentationSuspended_.store(true, std::memory_order_release);
            return;
        }
        presentation_.State().picaScheduler.BeginPresentation(hostFrame);
        api.StartDrawToFramebuffer(0, 1.0f);
        api.SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        api.ClearFramebuffer(true, true);
        api.SetViewport(0, 0, static_cast<int>(width), static_cast<int>(height));
        api.SetScissor(0, 0, static_cast<int>(width), static_cast<int>(height));
    };
    const bool synchronous = renderStream_.CurrentMode() == WexorNativeGame::NativeRenderCommandStream::Mode::Inline ||
                             status.state != Frelk::Wexor::PresentationTransactionState::Idle || wasSuspended ||
                             !frameConfigurationCached_ || width != cachedOutputWidth_ ||
                             height != cachedOutputHeight_ || revision != cachedSettingsRevision_ ||
                             presentationOverride != cachedPresentationOverride_;
    if (synchronous) {
        renderStream_.Run(configure);
    } else {
        renderStream_.Submit(configure, false);
    }
    frameConfigurationCached_ = true;
    cachedOutputWidth_ = width;
    cachedOutputHeight_ = height;
    cachedSettingsRevision_ = revision;
    cachedPresentationOverride_ = presentationOverride;
    return synchronous;
}

void NativeA32WindowSession::HoldGuestClock(const WexorNativeGame::NativePresentationSchedulerState& before,
                                            const char* restoreMessage, std::chrono::milliseconds sleep,
                                            bool resetLastFrameEnd) {
    std::string error;
    if (!presentationScheduler_->Restore(before, &error)) {
        throw std::runtime_error(restoreMessage + error);
    }
    if (std::shared_ptr<Vuri::Gui> gui = window_->GetGui()) {
        gui->EndDraw();
    }
    Frelk::RastelWindow* window = window_;
    renderStream_.Submit([window] { window->EndFrame(); }, true);
    std::this_thread::sleep_for(sleep);
    renderStream_.Submit(
        [this] {
            if (refreshPacer_) {
                refreshPacer_->ResetDeadline();
            }
        },
        false);
    const Clock::time_point now = Clock::now();
    passTime_ = now;
    if (resetLastFrameEnd) {
        lastFrameEnd_ = now;
    }
}

void NativeA32WindowSession::PostFrameEnd(std::uint32_t width, std::uint32_t height) {
    std::string label = std::move(hostFrameStats_.pending_screenshot_label);
    hostFrameStats_.pending_screenshot_label.clear();
    const std::uint64_t hostFrame = hostFrameStats_.host_frame_index;
    const WexorNativeGame::FramebufferScreenshotOptions screenshot{launch_.screenshotPath};
    renderStream_.Submit(
        [this, label = std::move(label), width, height, hostFrame, screenshot] {
            if (!label.empty()) {
                screenshotState_.pending_path = label;
            }
            if (noActiveFrame_) {
                screenshotTemporalSampleSet_ = false;
                window_->EndFrame();
                if (refreshPacer_) {
                    refreshPacer_->ResetDeadline();
                }
                return;
            }
            WexorNativeGame::MaybeWriteFramebufferScreenshot(
                screenshot, renderingApi_, width, height, hostFrame, screenshotState_,
                screenshotTemporalSampleSet_ ? &screenshotTemporalSample_ : nullptr);
            screenshotTemporalSampleSet_ = false;
            if (refreshPacer_) {
                const Clock::time_point waitStart = Clock::now();
                refreshPacer_->WaitForNextRefresh();
                renderChargedStats_->seconds.pacing_wait_seconds += SecondsSince(waitStart);
            }
            window_->EndFrame();
        },
        true);
}

void NativeA32WindowSession::RunScriptedSavestates() {
    const std::uint32_t completed = hostFrameStats_.host_frames_completed;
    if (savestateLibrary_) {
        for (const WexorNativeGameLaunch::ScriptedSavestateAction& action : launch_.savestateActions) {
            if (action.frame + 1u == completed) {
                savestateLibrary_->Request(WexorNativeGame::SavestateRequest{
                    static_cast<std::uint8_t>(action.load ? 1 : 0), action.withSettings, action.path.string()});
            }
        }
    }
    ServiceSavestateRequests();
    if (launch_.saveStatePath.empty() || !launch_.hasSaveStateFrame || saveStateDone_ || saveStateFailed_ ||
        completed <= launch_.saveStateFrame) {
        return;
    }
    savestates_.State().savestateError.clear();
    if (SaveState(launch_.saveStatePath, launch_.saveStateWithSettings, std::nullopt)) {
        saveStateDone_ = true;
        saveStateHostFrame_ = completed - 1;
        saveStateRefreshes_ = hostFrameStats_.guest_refreshes_run;
    } else if (!savestates_.State().savestateError.empty()) {
        saveStateFailed_ = true;
    }
    // Otherwise a host continuation is pending: the save is tried again next frame.
}

// The values one host frame's steps hand each other.
struct NativeA32WindowSession::HostFramePass {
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

bool NativeA32WindowSession::RunFrame() {
    HostFramePass pass;
    pass.headless = launch_.headless;
    pass.singleScreen = launch_.uiProfile == WexorNativeGame::WexorUiProfile::TopScreen;
    pass.demoOptions = DemoFrameOptions(launch_);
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
bool NativeA32WindowSession::BeginFramePass(HostFramePass& pass) {
    // 1. The cloud-save tick, the block-entry policy's frame, the seconds at the frame's start.
    SolvaneSaveSyncTick(SolvaneFrontend::StartupVisible);
    projectionState_.hostFrame = static_cast<std::uint32_t>(hostFrameStats_.host_frame_index);
    pass.atFrameStart = hostFrameStats_.seconds;

    // 2. In the background the GPU may not be used: keep the window's events flowing, and reset the
    // timing so that the frame after the return neither measures nor catches up the time away.
    auto gpuInactive = [this] { return lifecycleGate_ && !lifecycleGate_->gpuActive.load(); };
    if (!pass.headless && gpuInactive()) {
        window_->HandleEvents();
        std::this_thread::sleep_for(kBackgroundSleep);
        windowTiming_.last_frame_time = WexorNativeGame::WindowDemoNow();
        passTime_ = lastFrameEnd_ = Clock::now();
        return false;
    }

    // 3. Window events, the wall-clock limit and frame readiness; headless frames are always ready. The
    // events may have sent the application to the background.
    if (pass.headless) {
        const std::int64_t now = WexorNativeGame::WindowDemoNow();
        if (WexorNativeGame::WindowDemoWallClockLimitReached(pass.demoOptions, windowTiming_, now)) {
            headlessRunning_ = false;
            return false;
        }
        (void)WexorNativeGame::AcceptWindowDemoFrame(pass.demoOptions, windowTiming_, now);
        return true;
    }
    WexorNativeGame::WindowDemoFrameTiming timing;
    return WexorNativeGame::PrepareNextWindowDemoFrame(pass.demoOptions, *window_, windowTiming_, timing) &&
           !gpuInactive();
}

// Steps 4-7: the pacing policy, the presentation observed at this pass, the frame delta and the refreshes
// it is worth.
void NativeA32WindowSession::AdvancePresentationClock(HostFramePass& pass) {
    UpdatePresentationPacing();
    const Clock::time_point now = Clock::now();
    if (!pass.headless) {
        renderStream_.Submit(
            [this, now] {
                if (refreshPacer_) {
                    refreshPacer_->ObservePresentation(now);
                }
            },
            false);
    }
    // A headless run has no display to keep pace with: without a fixed step each of its frames is one 60 Hz
    // refresh long, however fast it runs. The first measured pass has no previous one to measure from; the
    // scheduler discards the first step anyway.
    if (launch_.fixedDeltaSeconds > 0.0) {
        pass.delta = launch_.fixedDeltaSeconds;
    } else if (pass.headless) {
        pass.delta = kHeadlessFrameSeconds;
    } else if (passTime_) {
        pass.delta = SecondsBetween(*passTime_, now);
    }
    passTime_ = now;
    pass.schedulerBefore = presentationScheduler_->CaptureState();
    const WexorNativeGame::NativePresentationStep step = presentationScheduler_->Advance(pass.delta);
    pass.refreshes = step.guest_refreshes;
    pass.alpha = static_cast<float>(std::clamp(step.visual_alpha, 0.0, 1.0));
}

// Steps 8-10: the HUD configuration and the UI bridge's host frame, the output size, the frame start.
void NativeA32WindowSession::StartFrameOutput(HostFramePass& pass) {
    ApplyTopScreenConfigSnapshot();
    if (uiBridge_) {
        uiBridge_->BeginHostFrame(static_cast<std::uint32_t>(hostFrameStats_.host_frame_index));
        if (textureOverrideRuntime_) {
            textureOverrideRuntime_->Observe(*uiBridge_);
        }
    }

    // The output size, with the GUI's framebuffer scale where it reports a sensible one.
    pass.width = std::max<std::uint32_t>(pass.headless ? launch_.width : window_->GetWidth(), 1);
    pass.height = std::max<std::uint32_t>(pass.headless ? launch_.height : window_->GetHeight(), 1);
    if (!pass.headless && ImGui::GetCurrentContext() != nullptr) {
        const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
        if (scale.x >= kMinFramebufferScale && scale.x <= kMaxFramebufferScale && scale.y >= kMinFramebufferScale &&
            scale.y <= kMaxFramebufferScale) {
            pass.width = std::max<std::uint32_t>(ScaledExtent(pass.width, scale.x), 1);
            pass.height = std::max<std::uint32_t>(ScaledExtent(pass.height, scale.y), 1);
        }
    }
    hdFontRuntime_.SetOutputHeight(pass.height);
    {
        const Frelk::Wexor::GraphicsSettings settings = Frelk::Wexor::GraphicsSettingsRuntime::Instance().Snapshot();
        UpdateScenePresentation(pass.width, pass.height, settings.Camera.FovMultiplier,
                                settings.Camera.ExtendedDrawDistance);
    }

    // The mouse, the GUI frame and the window frame.
    pass.frameStart = Clock::now();
    if (!pass.headless) {
        Frelk::RendererDuomar::SlowStepTrace trace("host_frame_start");
        if (std::shared_ptr<Vuri::MouseStateManager> mouse = window_->GetMouseStateManager()) {
            mouse->StartFrame();
        }
        trace.Mark("mouse");
        if (std::shared_ptr<Vuri::Gui> gui = window_->GetGui()) {
            gui->StartDraw();
        }
        trace.Mark("gui_start_draw");
        Frelk::RastelWindow* window = window_;
        renderStream_.Submit([window] { window->StartFrame(); }, false);
        trace.Mark("render_start_frame");
    }
    hostFrameStats_.seconds.host_frame_start_seconds += SecondsSince(pass.frameStart);
}

// Steps 11-17: the savestate hot keys, the guest-dependent input context, the host input, the settings
// schedule and Start's latch; false when a quit input ends the run before any refresh.
bool NativeA32WindowSession::PollFrameInput(HostFramePass& pass) {
    const Clock::time_point inputStart = Clock::now();
    if (!pass.headless) {
        ObserveSavestateHotKeys();
    }

    // The guest-dependent input context.
    if (process_) {
        WexorNativeGame::NativeA32Memory& memory = process_->Memory();
        if (uiBridge_) {
            pass.touchEnabled = ResolveNativeA32TouchInputEnabled(memory, *uiBridge_, pass.singleScreen);
        }
        const bool read = memory.Read32(kGuestInputContextWord, &pass.guestWord);
        singleScreenInput_.guestWordValid = read && pass.guestWord <= 1;
        pass.gameplay = uiBridge_ && uiBridge_->NativeGameplayPresentationActive() &&
                        singleScreenInput_.guestWordValid && pass.guestWord == 0;
    }

    if (!pass.headless && !PollHostInput(pass)) {
        return false;
    }

    // The settings schedule, then Start's latch and routing for the refreshes to come.
    ApplyScheduledGraphicsSettings();
    if (!inputTimeline_.Enabled()) {
        const bool startHeld = WexorNativeGame::IsButtonHeld(pass.polled, DuomarRecomp::Input::Button::Start);
        WexorNativeGame::ObserveNativeA32PolledButton(startHeld, singleScreenInput_.startLatch);
        WexorNativeGame::ReleaseTopScreenStartRoutingLatch(startHeld, singleScreenInput_.startRouting);
    }
    hostFrameStats_.seconds.input_poll_seconds += SecondsSince(inputStart);
    return true;
}

// Savestate hot keys: a load wins over a save pressed in the same frame.
void NativeA32WindowSession::ObserveSavestateHotKeys() {
    const bool f5 = window_->IsKeyDown(kKeyF5);
    const bool f8 = window_->IsKeyDown(kKeyF8);
    const bool shift = window_->IsKeyDown(kKeyLeftShift) || window_->IsKeyDown(kKeyRightShift);
    if (savestateLibrary_) {
        if (f8 && !previousF8_) {
            savestateLibrary_->Request(WexorNativeGame::SavestateRequest{1, shift, {}});
        } else if (f5 && !previousF5_) {
            savestateLibrary_->Request(WexorNativeGame::SavestateRequest{0, shift, {}});
        }
    }
    previousF5_ = f5;
    previousF8_ = f8;
}

// Input polling with the aim transform and the GUI's claim on input; Oxbrim's Start opens the settings
// instead of reaching the game; false when the input asks to quit.
bool NativeA32WindowSession::PollHostInput(HostFramePass& pass) {
    const WexorNativeGame::NativeAimProfileTransform aim = AimTransform(pass.singleScreen, topScreenConfig_);
    bool guiCaptures = SolvaneFrontend::NativeFrontendEnabled.load() && SolvaneFrontend::StartupVisible;
    if (std::shared_ptr<Vuri::Gui> gui = window_->GetGui()) {
        guiCaptures = gui->GetMenuOrMenubarVisible() || gui->GetAnyGuiWindowVisible() || guiCaptures;
    }
    if (controlConfigRuntime_) {
        pass.polled = PollNativeA32Input(*window_, pass.touchEnabled, guiCaptures, pass.singleScreen,
                                         topScreenConfig_.free_camera_enabled, *controlConfigRuntime_, aim, pass.delta,
                                         pass.refreshes > 0, controlPolling_);
    }
    if (launch_.uiProfile == WexorNativeGame::WexorUiProfile::Oxbrim) {
        const std::uint32_t start = static_cast<std::uint32_t>(DuomarRecomp::Input::Button::Start);
        const bool startHeld = (pass.polled.buttons & start) != 0;
        pass.polled.buttons &= ~start;
        if (startHeld && !previousOxbrimStart_) {
            const DuomarRecomp::Input::BindingCaptureState capture =
                controlConfigRuntime_ ? controlConfigRuntime_->BindingCaptureStatus().state
                                      : DuomarRecomp::Input::BindingCaptureState::Idle;
            if (capture == DuomarRecomp::Input::BindingCaptureState::Idle ||
                capture == DuomarRecomp::Input::BindingCaptureState::Cancelled) {
                Frelk::Wexor::RequestUnifiedSettingsToggle();
            }
        }
        previousOxbrimStart_ = startHeld;
    }
    if (pass.polled.close_requested) {
        window_->Close();
        return false;
    }
    return true;
}

// Steps 18-21: the renderer's frame configuration and the holds that keep guest time still; true when the
// frame is held and ends here.
bool NativeA32WindowSession::HoldForRenderer(HostFramePass& pass) {
    const Clock::time_point rendererStart = Clock::now();
    if (preparationBackend_ != nullptr) {
        pass.preparation = preparationBackend_->PreparationStatus();
    } else {
        pass.preparation.programs_ready = true;
        pass.preparation.upscaler_ready = true;
    }
    if (!pass.headless) {
        if (ConfigureRendererFrame(pass.width, pass.height) && noActiveFrame_) {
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
    pass.guiFrame = !pass.headless && window_->GetGui() != nullptr;
    if (preparationScreen_.HoldsGuest(pass.preparation, Clock::now())) {
        if (pass.guiFrame) {
            preparationScreen_.Draw(pass.preparation);
        }
        if (pass.headless) {
            std::string error;
            if (!presentationScheduler_->Restore(pass.schedulerBefore, &error)) {
                throw std::runtime_error("cannot restore the presentation clock during preparation: " + error);
            }
            std::this_thread::sleep_for(kPreparationHoldSleep);
            passTime_ = lastFrameEnd_ = Clock::now();
        } else {
            HoldGuestClock(pass.schedulerBefore,
                           "cannot restore the presentation clock during preparation: ", kPreparationHoldSleep, true);
        }
        return true;
    }
    hostFrameStats_.seconds.renderer_frame_start_seconds += SecondsSince(rendererStart);
    hostFrameStats_.seconds.frame_start_seconds += SecondsSince(pass.frameStart);
    return false;
}

// Step 23: the refreshes, then one presentation after the last (also when there are none). A refresh whose
// input or services end the run leaves the loop without presenting.
void NativeA32WindowSession::RunFrameRefreshes(HostFramePass& pass) {
    const std::uint32_t slots = std::max<std::uint32_t>(pass.refreshes, 1);
    for (std::uint32_t slot = 1; slot <= slots; ++slot) {
        const bool runsRefresh = slot - 1 < pass.refreshes;
        if (runsRefresh) {
            const std::uint32_t index = slot - 1;
            NativeA32InputFrame guest;
            if (!SampleGuestRefreshInput(index, pass.touchEnabled, pass.guestWord, pass.gameplay, pass.polled, guest) ||
                !UpdateGuestServicesForRefresh(pass.gameplay, guest)) {
                if (pass.headless) {
                    headlessRunning_ = false;
                }
                break;
            }
            RunGuestRefresh();
        }
        if (slot == slots) {
            PresentVisualFrame(pass.delta, pass.alpha);
        }
        if (runsRefresh) {
            ++hostFrameStats_.guest_refreshes_run;
        }
    }
}

// Steps 24-25: the input consumers' diagnostics, and the native UI planes over the game, each posted with
// its textures resolved here. The single-screen profile draws its own HUD and its song text and nothing of
// the game's other subsystems (the HUD's free-camera option labels and pause-shared quads are not part of
// this build). The other profiles redraw a subsystem only when the integrated UI runtime plans it drawn;
// that runtime is not part of this build, so none is.
void NativeA32WindowSession::PostUiPlanes(const HostFramePass& pass) {
    if (launch_.extendedDiagnostics && process_) {
        inputConsumerDiagnostics_.Observe(process_->Memory(), hostFrameStats_.guest_refreshes_run);
    }
    if (pass.headless || !pass.singleScreen || !uiRenderer_ || !uiBridge_) {
        return;
    }
    const std::uint32_t width = pass.width;
    const std::uint32_t height = pass.height;
    for (const wexor::ui::UiSubsystem subsystem :
         {wexor::ui::UiSubsystem::GameplayHud, wexor::ui::UiSubsystem::TouchControls}) {
        std::vector<wexor::ui::UiPrimitive> primitives = uiBridge_->BuildTopScreenPresentation(subsystem);
        if (subsystem == wexor::ui::UiSubsystem::TouchControls && velloruTextRuntime_) {
            velloruTextRuntime_->Append(primitives);
        }
        uiPlanePrimitives_[static_cast<std::size_t>(subsystem)] = primitives;
        PostUiPlane(std::move(primitives), width, height);
    }
}

// One UI plane: its textures resolved here, drawn in the presentation closure. Without a frame to draw into
// the textures are still staged, so no upload is lost. A missing or invalid texture costs only its
// primitives and is logged once per key; a broken overlay or draw path ends the run.
void NativeA32WindowSession::PostUiPlane(std::vector<wexor::ui::UiPrimitive> primitives, std::uint32_t width,
                                         std::uint32_t height) {
    std::vector<wexor::ui::PreparedUiTexture> prepared = uiRenderer_->PrepareTextures(primitives);
    renderStream_.Submit(
        [this, primitives = std::move(primitives), prepared = std::move(prepared), width, height]() mutable {
            if (noActiveFrame_) {
                uiRenderer_->Stage(std::move(prepared));
                return;
            }
            std::string error;
            const bool drawn = uiRenderer_->Render(primitives, width, height, wexor::ui::OrbinUiCanvasMode::Native,
                                                   std::move(prepared), &error);
            uiTextureFailureLog_.Log(uiRenderer_->LastTextureFailures(), "integrated Orbin UI: ");
            if (!drawn && wexor::ui::IsFatalOrbinUiRenderFailure(uiRenderer_->LastRenderFailure())) {
                throw std::runtime_error("integrated Orbin UI presentation failed: " + error);
            }
        },
        false);
}

// Steps 26-32: the end of the frame, the frame boundary, the preparation screen's watch, benchmark
// accounting, savestates and the frame limit. The touch HUD overlay is not part of this build: the front
// end's touch HUD is never live.
void NativeA32WindowSession::EndHostFrame(HostFramePass& pass) {
    const Clock::time_point presentStart = Clock::now();
    if (!pass.headless) {
        Frelk::RendererDuomar::SlowStepTrace trace("present");
        if (pass.guiFrame) {
            preparationScreen_.Draw(pass.preparation);
        }
        if (std::shared_ptr<Vuri::Gui> gui = window_->GetGui()) {
            gui->EndDraw();
        }
        trace.Mark("gui_end_draw");
        PostFrameEnd(pass.width, pass.height);
        trace.Mark("render_end_frame");
    }

    // The frame boundary.
    if (semanticTrace_) {
        semanticTrace_->RecordFrameBoundary(hostFrameStats_.host_frame_index, hostFrameStats_.guest_refreshes_run,
                                            pass.refreshes != 0);
    }
    hostFrameStats_.seconds.present_seconds += SecondsSince(presentStart);
    ++hostFrameStats_.host_frame_index;
    ++hostFrameStats_.host_frames_completed;

    // The preparation screen watches the first frames until they run smoothly.
    const Clock::time_point now = Clock::now();
    if (preparationScreen_.CurrentPhase() != WexorNativeGame::NativePreparationScreen::kFinished) {
        const double frameMilliseconds = lastFrameEnd_ ? SecondsBetween(*lastFrameEnd_, now) * 1000.0 : 0.0;
        preparationScreen_.ObserveFrame(frameMilliseconds, now);
        if (preparationScreen_.CurrentPhase() == WexorNativeGame::NativePreparationScreen::kFinished) {
            std::fputs(preparationScreen_.InitialPreparationLine().c_str(), stderr);
        }
    }
    lastFrameEnd_ = now;

    // Benchmark accounting.
    NativeBenchmarkFrame benchmark;
    benchmark.now = now;
    benchmark.preparation_finished =
        preparationScreen_.CurrentPhase() == WexorNativeGame::NativePreparationScreen::kFinished;
    benchmark.completed_host_frames = hostFrameStats_.host_frames_completed;
    benchmark.warmup_frames = launch_.benchmarkWarmupFrames;
    benchmark.at_frame_start = pass.atFrameStart;
    benchmark.at_frame_end = hostFrameStats_.seconds;
    AccountBenchmarkFrame(benchmarkStats_, benchmark);

    // Savestates, then the frame limit.
    RunScriptedSavestates();
    if (pass.headless) {
        if (WexorNativeGame::WindowDemoFrameLimitReached(pass.demoOptions, hostFrameStats_.host_frames_completed)) {
            headlessRunning_ = false;
        }
    } else {
        WexorNativeGame::ApplyWindowDemoFrameLimit(pass.demoOptions, *window_, hostFrameStats_.host_frames_completed);
    }
}

}  // namespace WexorA32Window
