// The host frame's pacing and its frame edges: the pacing policy and what it configures on the render side,
// the scheduled graphics settings, the renderer's frame configuration with its cache, the held frames, the
// frame end with its screenshot and pacing wait, and the scripted savestates.

#include "app/window/frame/NativeHostFrame.h"

#include "app/window/frame/ReportedRunFailure.h"
#include "tools/automation/GraphicsSettingsSchedule.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/session/NativePreparationScreen.h"
#include "app/session/NativeRenderCommandStream.h"
#include "game/timing/NativeFrameRateContract.h"
#include "game/timing/NativePresentationScheduler.h"
#include "app/timing/NativeRealtimeRefreshPacer.h"
#include "app/timing/NativeVisualSampleCadence.h"
#include "app/window/SessionStats.h"
#include "app/window/presentation/NativeVisualPresentation.h"
#include "app/window/savestate/NativeSessionSavestates.h"
#include "frelk/engine_window/RastelWindow.h"
#include "frelk/interfaces/GfxRenderingAPI.h"
#include "frelk/interfaces/TitleRenderBackend.h"
#include "frelk/wexor/settings/decoding/GraphicsSettingsDecoding.h"
#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "game/savestate/SavestateLibrary.h"
#include "vuri/window/gui/Gui.h"
#include "tools/diagnostics/CpuPhaseProbe.h"

namespace WexorA32Window {

namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system's wall time cannot bend the result.
// PostFrameEnd uses it to time the pacing wait.
double SecondsSince(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

}  // namespace

// The headless flag is tested first because such a session has a null window. A windowed session
// must have had Bind give it the window before this is called.
bool NativeHostFrame::SessionRunning() {
    return context_.launch.headless ? state_.headlessRunning : objects_.window->IsRunning();
}

// Interrupts nothing by itself in a headless session: the cleared flag takes effect when the loop
// next asks SessionRunning.
void NativeHostFrame::CloseSessionWindow() {
    if (context_.launch.headless) {
        state_.headlessRunning = false;
    } else {
        objects_.window->Close();
    }
}

// Resolves the policy from the current frame-rate mode each call, but derives and posts the rest
// only when that policy differs from the cached one. The main thread keeps its own copies in
// state_, and the render side gets the same values through a posted command.
void NativeHostFrame::UpdatePresentationPacing() {
    const Frelk::Wexor::GraphicsSettings settings = Frelk::Wexor::GraphicsSettingsRuntime::Instance().Snapshot();
    const Frelk::Wexor::PresentationPacingPolicy policy =
        Frelk::Wexor::ResolvePresentationPacingPolicy(static_cast<std::uint8_t>(settings.FrameRate.Mode));
    if (!Frelk::Wexor::PresentationPacingPolicyChanged(state_.pacingPolicy, policy)) {
        return;
    }
    const Frelk::RendererDuomar::PicaFrameCompositionPolicy composition =
        WexorNativeGame::ResolveNativeFrameCompositionPolicy(policy, context_.frameRateContract);
    const bool interpolation =
        WexorNativeGame::ShouldUseNativeVisualInterpolation(context_.frameRateContract, composition.policyMode != 0);
    // Compared before the cached values are overwritten below; afterwards both sides would be
    // equal. Going from multiplier 2 to 3 in the same mode counts as a change, while a new
    // presentation rate alone does not.
    const bool compositionChanged = composition.policyMode != state_.cachedCompositionPolicy.policyMode ||
                                    composition.multiplier != state_.cachedCompositionPolicy.multiplier;
    const bool previousInterpolation = state_.cachedVisualInterpolation;
    state_.pacingPolicy = policy;
    state_.cachedCompositionPolicy = composition;
    state_.cachedVisualInterpolation = interpolation;
    if (context_.launch.headless) {
        // Nothing paces or composes frames without a renderer; the render side keeps the main thread's view.
        context_.presentation.State().activeCompositionPolicy = composition;
        context_.presentation.State().visualInterpolation = interpolation;
        return;
    }
    const bool throughput = context_.launch.throughputBenchmark;
    // The values are captured by copy because the command may run after the main thread has moved
    // on and replaced the cached ones in state_.
    context_.renderStream.Submit(
        [this, policy, composition, interpolation, previousInterpolation, compositionChanged, throughput] {
            context_.presentation.State().activeCompositionPolicy = composition;
            if (state_.refreshPacer) {
                // A throughput benchmark switches pacing off even for a paced policy, while the
                // presentation rate is still passed on.
                state_.refreshPacer->Configure(policy.paced && !throughput, policy.presentationRate);
            }
            // Modes 1 and 2 sample at the multiplier and every other mode gives the cadence 0.
            // With multiplier 3, mode 2 configures 3 and mode 0 configures 0.
            const bool sampled = composition.policyMode == 1 || composition.policyMode == 2;
            context_.visualSampleCadence.Configure(sampled ? composition.multiplier : 0);
            context_.presentation.State().visualInterpolation = interpolation;
            if (compositionChanged) {
                ++state_.compositionPolicyChanges;
            }
            // Visual history and sample cadence start over when interpolation is switched on or
            // off, so samples gathered under the old choice are not carried into the new one. A
            // mere multiplier change keeps them.
            if (interpolation != previousInterpolation) {
                context_.presentation.State().RestartVisualHistory();
                context_.visualSampleCadence.Reset();
            }
        },
        false);
}

// Takes the steps due at the number of completed host frames and lays each over the live settings
// through their JSON form, so fields a step leaves out keep their current values. A rejected step
// ends the run by throwing.
void NativeHostFrame::ApplyScheduledGraphicsSettings() {
    for (const WexorNativeGame::GraphicsSettingsScheduleStep* step :
         state_.settingsSchedule->TakeDue(context_.hostFrameStats.host_frames_completed)) {
        Frelk::Wexor::GraphicsSettingsRuntime& runtime = Frelk::Wexor::GraphicsSettingsRuntime::Instance();
        // Read afresh for each step: when two steps fall due together, the second merges over what
        // the first has applied.
        const Frelk::Wexor::GraphicsSettings current = runtime.Snapshot();
        const nlohmann::json document =
            WexorNativeGame::MergeScheduledGraphics(Frelk::Wexor::SerializeGraphicsSettings(current), step->graphics);
        const Frelk::Wexor::GraphicsSettingsLoadResult decoded =
            Frelk::Wexor::DeserializeGraphicsSettings(document, current);
        // A newer schema is never read, and a value the decoder refused would leave the step half applied;
        // corrected values are accepted issues and pass.
        const bool decodeRejected =
            decoded.NewerSchemaPreserved ||
            std::any_of(decoded.Issues.begin(), decoded.Issues.end(),
                        [](const Frelk::Wexor::GraphicsSettingsIssue& issue) { return !issue.Accepted; });
        const Frelk::Wexor::GraphicsSettingsValidation applied = runtime.Apply(decoded.Settings, false);
        const bool accepted = applied.Accepted();
        // Written before the check below, so a rejected step still leaves its issue counts on
        // stderr. The accepted value is Apply's verdict; a decoder rejection shows in the
        // exception instead.
        std::fprintf(stderr,
                     "KESTROWE_GRAPHICS_SETTINGS_SCHEDULE frame=%u accepted=%d decode_issues=%zu apply_issues=%zu\n",
                     step->frame, accepted ? 1 : 0, decoded.Issues.size(), applied.Issues.size());
        if (decodeRejected || !accepted) {
            throw std::runtime_error("graphics settings schedule step at frame " + std::to_string(step->frame) +
                                     " was rejected");
        }
    }
}

// Compares this frame's inputs with those of the last call to decide between waiting for the
// configuration and posting it. Steady frames are posted; a frame in which something changed runs
// synchronously, so the caller goes on with the new configuration in effect.
bool NativeHostFrame::ConfigureRendererFrame(std::uint32_t width, std::uint32_t height) {
    Frelk::Wexor::GraphicsSettingsRuntime& runtime = Frelk::Wexor::GraphicsSettingsRuntime::Instance();
    const std::uint64_t revision = runtime.SnapshotWithRevision().revision;
    const bool presentationOverride = runtime.NativePresentationOverrideActive();
    const Frelk::Wexor::PresentationTransactionStatus status = runtime.PresentationStatus();
    // Reads and clears the flag in one step, before this frame's command is handed over. Clearing
    // it later could wipe out a suspension that this very command reports.
    const bool wasSuspended = state_.presentationSuspended.exchange(false);

    const std::uint64_t hostFrame = context_.hostFrameStats.host_frame_index;
    auto configure = [this, width, height, hostFrame] {
        Frelk::GfxRenderingAPI& api = *objects_.renderingApi;
        api.UpdateFramebufferParameters(0, width, height, 1, false, true, true, true);
        if (objects_.titleBackend != nullptr) {
            // Settings are held while the command runs posted and released while it runs
            // synchronously, when the main thread is waiting for it.
            objects_.titleBackend->SetPresentationSettingsHeld(!context_.renderStream.InSynchronousCommand());
        }
        api.StartFrame();
        // Without an active frame nothing may be drawn: noActiveFrame tells the frame-end command
        // to skip its capture and wait, and presentationSuspended makes a later configuration run
        // synchronously.
        const bool active = api.HasActiveFrame();
        context_.presentation.State().noActiveFrame = !active;
        if (!active) {
            state_.presentationSuspended.store(true, std::memory_order_release);
            return;
        }
        context_.presentation.State().picaScheduler.BeginPresentation(hostFrame);
        api.StartDrawToFramebuffer(0, 1.0f);
        api.SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        api.ClearFramebuffer(true, true);
        api.SetViewport(0, 0, static_cast<int>(width), static_cast<int>(height));
        api.SetScissor(0, 0, static_cast<int>(width), static_cast<int>(height));
    };
    // Any one condition is enough. With 1280x720 cached, a resize to 1920x1080 runs synchronously
    // once; the next frame at that size is posted again if nothing else differs.
    const bool synchronous =
        context_.renderStream.CurrentMode() == WexorNativeGame::NativeRenderCommandStream::Mode::Inline ||
        status.state != Frelk::Wexor::PresentationTransactionState::Idle || wasSuspended ||
        !state_.frameConfigurationCached || width != state_.cachedOutputWidth || height != state_.cachedOutputHeight ||
        revision != state_.cachedSettingsRevision || presentationOverride != state_.cachedPresentationOverride;
    if (synchronous) {
        context_.renderStream.Run(configure);
    } else {
        context_.renderStream.Submit(configure, false);
    }
    // Updated on both paths, and even if the renderer got no frame: the cache records what was
    // asked for, and a suspension is carried by its own flag.
    state_.frameConfigurationCached = true;
    state_.cachedOutputWidth = width;
    state_.cachedOutputHeight = height;
    state_.cachedSettingsRevision = revision;
    state_.cachedPresentationOverride = presentationOverride;
    return synchronous;
}

// Undoes the scheduler's Advance so that the held time does not turn into guest refreshes, then
// finishes the frame already begun. Restoring comes first, so a failure throws before any command
// is posted.
void NativeHostFrame::HoldGuestClock(const WexorNativeGame::NativePresentationSchedulerState& before,
                                     const char* restoreMessage, std::chrono::milliseconds sleep,
                                     bool resetLastFrameEnd) {
    std::string error;
    if (!state_.presentationScheduler->Restore(before, &error)) {
        throw std::runtime_error(restoreMessage + error);
    }
    if (std::shared_ptr<Vuri::Gui> gui = objects_.window->GetGui()) {
        gui->EndDraw();
    }
    Frelk::RastelWindow* window = objects_.window;
    // The window pointer is copied into the command, which therefore needs nothing else of the
    // host frame.
    context_.renderStream.Submit([window] { window->EndFrame(); }, true);
    std::this_thread::sleep_for(sleep);
    // The deadline is reset on the render side, where the pacer is used, and after the sleep, so
    // the pacer does not count the pause as lateness to catch up on.
    context_.renderStream.Submit(
        [this] {
            if (state_.refreshPacer) {
                state_.refreshPacer->ResetDeadline();
            }
        },
        false);
    // Read after the sleep so that the next measured delta leaves the hold out: a 10 ms sleep adds
    // nothing to it.
    const Clock::time_point now = Clock::now();
    state_.passTime = now;
    if (resetLastFrameEnd) {
        state_.lastFrameEnd = now;
    }
}

// Collects the main thread's values, then posts one command whose order matters: the screenshot
// reads the framebuffer before EndFrame gives the frame up, and the pacing wait comes just before
// EndFrame so that presentation falls on the deadline.
void NativeHostFrame::PostFrameEnd(std::uint32_t width, std::uint32_t height) {
    std::string label = std::move(context_.hostFrameStats.pending_screenshot_label);
    // A moved-from string has unspecified contents, so clearing it makes sure that one request
    // yields one label.
    context_.hostFrameStats.pending_screenshot_label.clear();
    const std::uint64_t hostFrame = context_.hostFrameStats.host_frame_index;
    const WexorNativeGame::FramebufferScreenshotOptions screenshot{
        context_.launch.screenshotPath, context_.launch.screenshotSequence, context_.launch.screenshotStartFrame,
        context_.launch.screenshotInterval};
    // A frame drawn under the preparation screen does not show the game.
    const bool showsGame =
        state_.preparationScreen.CurrentPhase() == WexorNativeGame::NativePreparationScreen::kFinished;
    context_.renderStream.Submit(
        [this, label = std::move(label), width, height, hostFrame, screenshot, showsGame] {
            // An empty label leaves an earlier pending path alone. A path set here in a frame
            // without a renderer frame stays in screenshotState for a later frame end.
            if (!label.empty()) {
                state_.screenshotState.pending_path = label;
            }
            // The window frame must still be ended, but there is nothing to capture or pace.
            // Resetting the deadline keeps the undrawn time from counting against the next drawn
            // frame.
            if (context_.presentation.State().noActiveFrame) {
                context_.presentation.State().screenshotTemporalSampleSet = false;
                objects_.window->EndFrame();
                if (state_.refreshPacer) {
                    state_.refreshPacer->ResetDeadline();
                }
                return;
            }
            WexorNativeGame::MaybeWriteFramebufferScreenshot(
                screenshot, objects_.renderingApi, width, height, hostFrame, state_.screenshotState,
                context_.presentation.State().screenshotTemporalSampleSet
                    ? &context_.presentation.State().screenshotTemporalSample
                    : nullptr);
            // The temporal sample belongs to this frame alone; left set, it would be passed along
            // with the next frame's screenshot.
            context_.presentation.State().screenshotTemporalSampleSet = false;
            if (state_.refreshPacer) {
                const Clock::time_point waitStart = Clock::now();
                {
                    // The inner block ends the CPU phase right after the wait, keeping the
                    // statistics and EndFrame out of it.
                    const WexorNativeGame::CpuPhaseScope cpuPhase(
                        WexorNativeGame::CpuPhaseProbe::Phase("pacing_excluded"));
                    state_.refreshPacer->WaitForNextRefresh();
                }
                context_.presentation.State().renderChargedStats->seconds.pacing_wait_seconds +=
                    SecondsSince(waitStart);
            }
            objects_.window->EndFrame();
            if (showsGame) {
                state_.presentedFrameMarker.FramePresented();
            }
        },
        true);
}

// Queues the launch's scripted actions, has the pending requests served, then attempts the
// --save-state save. Without attached savestates it does nothing.
void NativeHostFrame::RunScriptedSavestates() {
    const std::uint32_t completed = context_.hostFrameStats.host_frames_completed;
    if (savestates_ != nullptr) {
        for (const WexorNativeGameLaunch::ScriptedSavestateAction& action : context_.launch.savestateActions) {
            // Action frames count from zero and completed frames from one, so an action for frame
            // 59 is requested when 60 frames are complete. The request precedes the service call
            // below and can be served in the same pass.
            if (action.frame + 1u == completed) {
                savestates_->Request(
                    WexorNativeGame::SavestateRequest{action.load ? WexorNativeGame::SavestateRequestKind::Load
                                                                  : WexorNativeGame::SavestateRequestKind::Save,
                                                      action.withSettings, action.path});
            }
        }
    }
    if (savestates_ == nullptr) {
        return;
    }
    savestates_->ServiceSavestateRequests();
    // A threshold rather than an exact match, so that a save can be retried: for frame 59 the
    // first attempt comes at 60 completed frames, and later calls pass too until it is done or has
    // failed.
    if (context_.launch.saveStatePath.empty() || !context_.launch.hasSaveStateFrame || state_.saveStateDone ||
        state_.saveStateFailed || completed <= context_.launch.saveStateFrame) {
        return;
    }
    std::string& note = savestates_->State().savestateError;
    // Cleared so that a message left by an earlier request is not taken for a failure of this
    // save; an empty note after a false result means try again.
    note.clear();
    if (savestates_->SaveState(context_.launch.saveStatePath, context_.launch.saveStateWithSettings, std::nullopt)) {
        state_.saveStateDone = true;
        // Records the zero-based frame actually saved, which may lie past the requested one:
        // success at 62 completed frames stores 61. The threshold above guarantees at least 1, so
        // the subtraction cannot wrap.
        state_.saveStateHostFrame = completed - 1;
        state_.saveStateRefreshes = context_.hostFrameStats.guest_refreshes_run;
    } else if (!note.empty()) {
        // The state is the scripted run's output: without it the run has failed. The save said why.
        state_.saveStateFailed = true;
        throw ReportedRunFailure(note);
    }
    // Otherwise a host continuation is pending: the save is tried again next frame.
}

}  // namespace WexorA32Window
