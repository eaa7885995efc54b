// The one restore of every runtime after a loaded state replaced the guest, for a load while the game runs
// and for the state loaded at start.

#include "app/window/savestate/NativeSessionSavestates.h"

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "game/timing/NativeFrameRatePolicy.h"
#include "app/input/NativeControlPollingState.h"
#include "game/timing/NativePresentationScheduler.h"
#include "app/timing/NativeRealtimeRefreshPacer.h"
#include "game/timing/NativeWidescreenProjectionState.h"
#include "app/window/NativeA32GuestFramebufferMapping.h"
#include "frelk/interfaces/PicaRenderBackend.h"
#include "frelk/interfaces/TitleRenderBackend.h"
#include "frelk/wexor/grass/interaction/GrassInteractionBridge.h"
#include "frelk/wexor/settings_panel/HostNotice.h"
#include "game/environment/SceneEnvironmentRuntime.h"
#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/actors/NativeActorVisibilityHook.h"
#include "game/savestate/SavestateLibrary.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/pica/framebuffer/PicaFramebufferCodec.h"
#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/presentation/WexorPicaVisualReplayState.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/services/dsp/NativeA32DspHle.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "vuri/audio/AudioPlayer.h"
#include "app/launch/WexorNativeGameLaunch.h"
#include "app/session/NativeRenderCommandStream.h"
#include "app/window/refresh/NativeGuestRefresh.h"
#include "app/window/frame/NativeSessionAppliers.h"
#include "app/window/presentation/NativeVisualPresentation.h"
#include "app/window/refresh/NativePicaDrain.h"
#include "app/window/refresh/NativeSingleScreenInput.h"
#include "app/timing/NativeVisualSampleCadence.h"
#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/pause/TopScreenPauseRuntimes.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "game/topscreen/song/TopScreenVelloruTextRuntime.h"
#include "game/ui/render/NativeHdFontRuntime.h"
#include "game/ui/render/OrbinUiRastelRenderer.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/pica/composition/WexorNativePicaCompositionTracker.h"

namespace WexorA32Window {

namespace {

using namespace WexorNativeGame;

}  // namespace

// Settles which settings the session runs with after a load and leaves the outcome as text in
// savestateError. Three cases: the caller did not ask for settings, the state holds none, or the
// stored block is applied through the owners and each returned message is both logged and kept.
// None of the three throws here, so a load goes on with the current settings when there is nothing
// to apply.
void NativeSessionSavestates::ApplyLoadedSavestateSettings(const NativeA32SavestateRuntimeState& state,
                                                           bool withSettings) {
    // Cleared before the early return, so that text from an earlier load does not stay visible
    // after a load without settings.
    state_.savestateError.clear();
    if (!withSettings) {
        return;
    }
    // Asking for settings that the state does not hold is reported to the user but does not stop
    // the load.
    if (!state.host_settings_present) {
        state_.savestateError = "this state has no saved settings; current settings kept";
        std::fprintf(stdout, "wexor_native_game: savestate settings: none stored\n");
        return;
    }
    const SavestateSettingsApplyResult result = ApplySavestateSettings(state.host_settings, SavestateSettingsOwners());
    for (const std::string& message : result.messages) {
        std::fprintf(stdout, "wexor_native_game: savestate settings: %s\n", message.c_str());
        // The separator goes in only between messages: the text was emptied above, so two messages
        // "a" and "b" become "a", a line break, "b", with no break at either end.
        if (!state_.savestateError.empty()) {
            state_.savestateError += '\n';
        }
        state_.savestateError += message;
    }
}

// Takes back three independent parts: the gameplay clock, the presentation scheduler and the
// frame-rate policy's temporal state. A part absent from the state is reset and counted, and the
// load continues; a part that is present but refused throws, since the guest would otherwise run
// on with timing from two timelines. The clock and the temporal state both live in the frame-rate
// policy, so they are handled by separate calls on the same object.
void NativeSessionSavestates::RestoreSavestateTiming(const NativeA32SavestateRuntimeState& state) {
    if (!state.gameplay_clock_available) {
        objects_.frameRatePolicy->ResetGameplayClock();
        ++state_.savestateStats.missing_gameplay_clocks;
        std::fprintf(stderr,
                     "wexor_native_game: legacy savestate has no gameplay clock; starting at a quiescent logical-frame "
                     "boundary\n");
    } else if (!objects_.frameRatePolicy->RestoreGameplayClock(state.timing_mode, state.gameplay_clock)) {
        // The clock restore reports its reason through LastError, unlike the two restores below,
        // which fill the local error string.
        throw std::runtime_error("savestate gameplay clock restore failed: " + objects_.frameRatePolicy->LastError());
    }
    std::string error;
    if (!state.presentation_scheduler_available) {
        objects_.presentationScheduler->Reset();
        ++state_.savestateStats.missing_presentation_schedulers;
    } else if (!objects_.presentationScheduler->Restore(state.presentation_scheduler, &error)) {
        throw std::runtime_error("savestate presentation scheduler restore failed: " + error);
    }
    if (!state.frame_rate_policy_available) {
        objects_.frameRatePolicy->ResetTemporalState();
        ++state_.savestateStats.missing_temporal_states;
    } else if (!objects_.frameRatePolicy->RestoreTemporalState(state.frame_rate_policy_temporal_state, &error)) {
        throw std::runtime_error("savestate frame-rate policy restore failed: " + error);
    }
}

// Puts the pause routes, the touch latch, the projection and the page redraw back from the state.
// In a running load it must come after ResetRuntimesAfterStateLoad, which clears these same
// fields; called earlier, its values would be wiped.
void NativeSessionSavestates::RestoreSavestateTopScreenTemporalState(const NativeA32SavestateRuntimeState& state) {
    if (context_.launch.uiProfile != WexorUiProfile::TopScreen) {
        return;  // another profile has no single-screen state to take back
    }
    // A state saved without this section, or with the profile inactive, counts as missing the
    // section and leaves the fields as they are.
    if (!state.topscreen_temporal_available || !state.profile_active) {
        ++state_.savestateStats.missing_topscreen_sections;
        return;
    }
    // The projection is optional within the section; without it the bridge keeps the projection it
    // has, and the routes below are still restored.
    if (state.projection_present) {
        // The minimap's visibility follows the session, not the state: positions captured before the save
        // keep undoing the same offsets.
        objects_.uiBridge->TopScreenPauseProjection() = state.projection;
        objects_.uiBridge->TopScreenPauseProjection().visible = context_.topScreenConfig.minimap_visible;
    }
    // The pause route and the touch latch go back to where the save took them from; the load has just
    // cleared them with the rest of the abandoned timeline's single-screen state.
    context_.singleScreenInput.routing.pauseRoute = {
        state.pause_route_previous_runtime_mode, state.pause_route_transition_phase, state.pause_route_remaining_calls};
    context_.candidateDispatch.touchRuntimeSceneLatch = state.touch_coordinate_runtime_scene_latch ? 1 : 0;
    // The candidate dispatch keeps a pause route of its own beside the one in the single-screen
    // input. Each is saved and restored from its own three values, so neither may be filled from
    // the other.
    context_.candidateDispatch.pauseRouteState = {state.aot_pause_route_previous_runtime_mode,
                                                  state.aot_pause_route_transition_phase,
                                                  state.aot_pause_route_remaining_calls};
    // The state stores an unsigned 16-bit count but the hold is signed, so it is capped at 0x7FFF
    // first. A stored 40000 becomes 32767; a plain cast would turn it into -25536, a negative
    // hold.
    context_.projectionState.pausePageRedraw.redraw_hold =
        static_cast<std::int16_t>(std::min<std::uint16_t>(state.pause_page_redraw_delay_calls, 0x7FFF));
    context_.projectionState.pausePageRedrawActive = state.pause_page_redraw_active ? 1 : 0;
}

// Hands the saved texture entries to the renderer. Absent entries are merely counted, while
// entries that are present need a renderer that accepts them, or the load fails. The statistics
// are raised after success, so a refused cache adds nothing to them.
void NativeSessionSavestates::RestoreSavestatePicaTextureCache(const NativeA32SavestateRuntimeState& state) {
    if (!state.texture_cache_available) {
        ++state_.savestateStats.missing_texture_caches;
        return;
    }
    std::string error;
    if (PicaBackend() == nullptr || !PicaBackend()->RestorePicaTextureCache(state.texture_cache, &error)) {
        // The reason string is empty when there was no renderer to fill it, so that case supplies
        // its own text.
        throw std::runtime_error("savestate native PICA texture restore failed: " +
                                 (PicaBackend() == nullptr ? std::string("no renderer") : error));
    }
    state_.savestateStats.restored_texture_entries += state.texture_cache.size();
    for (const Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot& entry : state.texture_cache) {
        state_.savestateStats.restored_texture_bytes += entry.pixelBytes.size();
    }
}

// Fills the renderer's colour targets from one of two sources, in order of preference. With guest
// framebuffers the state holds only descriptions that matter here, and the pixels are read and
// decoded from the loaded guest's memory; otherwise the colour targets stored in the state are
// handed over as they are. With neither, the gap is counted. The guest's memory must already be
// the loaded one when this runs.
void NativeSessionSavestates::RestoreSavestatePicaColorTargets(const NativeA32SavestateRuntimeState& state) {
    using Frelk::RendererDuomar::PicaRenderTargetColorSnapshot;
    // The last step shared by both sources. The renderer must accept the targets before the
    // submission queue is told which addresses the GPU owns; in the other order a refusal would
    // leave the queue claiming targets that the renderer does not hold.
    const auto handOver = [&](std::span<const PicaRenderTargetColorSnapshot> targets, const char* failure) {
        std::string error;
        if (!PicaBackend()->RestorePicaColorTargets(targets, &error)) {
            throw std::runtime_error(failure + error);
        }
        std::vector<std::uint32_t> addresses;
        std::uint64_t bytes = 0;
        for (const PicaRenderTargetColorSnapshot& target : targets) {
            addresses.push_back(target.colorPhysicalAddress);
            bytes += PicaColorTargetBytes(target);
        }
        // Ownership is passed as the whole list of colour addresses in one call, and the list is
        // empty when there were no targets.
        objects_.submissionQueue->RestoreGpuColorRenderTargetOwnership(addresses);
        state_.savestateStats.restored_color_targets += targets.size();
        state_.savestateStats.restored_color_bytes += bytes;
    };
    if (state.guest_framebuffers_available) {
        // Without a renderer this path returns instead of throwing, unlike the stored colour
        // targets below: the pixels are in guest memory, so the guest itself loses nothing. The
        // note is printed once per session state, and only when there was something to restore.
        if (PicaBackend() == nullptr) {
            if (!state.guest_framebuffers.empty() && !state_.savestateNoRendererNoted) {
                std::fprintf(stderr, "wexor_native_game: savestate colour targets not restored: no renderer\n");
                state_.savestateNoRendererNoted = true;
            }
            return;
        }
        // The state is const and the loop writes decoded colour, depth and stencil into each
        // target, so it works on a copy.
        std::vector<PicaRenderTargetColorSnapshot> targets = state.guest_framebuffers;
        // Framebuffers may lie in the DSP's physical regions as well as in process memory, so both
        // are given to the reader. Without a DSP the span is empty and the process memory alone is
        // searched.
        const std::span<const NativeA32DspPhysicalRegion> regions = objects_.dspHle != nullptr
                                                                        ? objects_.dspHle->PhysicalRegions()
                                                                        : std::span<const NativeA32DspPhysicalRegion>{};
        const NativeA32Memory& memory = objects_.process->Memory();
        for (PicaRenderTargetColorSnapshot& target : targets) {
            // One factor is widened before multiplying so that the product is formed in 64 bits. A
            // target of 240 by 400 gives 96000 pixels, and at 3 bytes per pixel the reader below
            // asks for 288000 bytes.
            const std::uint64_t pixels = std::uint64_t{target.framebufferWidth} * target.framebufferHeight;
            const auto read = [&](std::uint32_t address, std::uint32_t bytesPerPixel) {
                auto bytes = ReadPicaPhysicalBytes(regions, memory, address, pixels * bytesPerPixel);
                // An unreadable range ends the restore before anything has been handed to the
                // renderer, since the hand-over happens after the whole loop.
                if (!bytes) {
                    throw std::runtime_error("savestate guest framebuffer lies outside emulated memory");
                }
                return std::move(*bytes);
            };
            const std::vector<std::uint8_t> color =
                read(target.colorPhysicalAddress,
                     Frelk::RendererDuomar::PicaColorBytesPerPixel(target.framebufferColorFormat));
            // The guest's bytes are converted from the target's own colour format into the RGBA8
            // pixels that the snapshot carries.
            target.colorRgba8 = Frelk::RendererDuomar::DecodePicaFramebuffer(
                color, target.framebufferWidth, target.framebufferHeight, target.framebufferColorFormat);
            const std::uint32_t depthBytes =
                Frelk::RendererDuomar::PicaDepthBytesPerPixel(target.framebufferDepthFormat);
            // Both tests are needed: a format may have no depth bytes, and a target with a depth
            // format may still have no depth buffer address.
            if (depthBytes != 0 && target.depthPhysicalAddress != 0) {
                const std::vector<std::uint8_t> depth = read(target.depthPhysicalAddress, depthBytes);
                Frelk::RendererDuomar::DecodePicaDepthStencil(depth, target.framebufferWidth, target.framebufferHeight,
                                                              target.framebufferDepthFormat, target.depth,
                                                              target.stencil);
            } else {
                // No depth buffer behind the target: the renderer starts it cleared to the far plane.
                target.depth.assign(static_cast<std::size_t>(pixels), 1.0f);
                target.stencil.clear();
            }
        }
        handOver(targets, "savestate guest framebuffer restore failed: ");
        return;
    }
    if (state.color_targets_available) {
        if (PicaBackend() == nullptr) {
            throw std::runtime_error("savestate native PICA color restore failed: no renderer");
        }
        handOver(state.color_targets, "savestate native PICA color restore failed: ");
        return;
    }
    ++state_.savestateStats.missing_color_targets;
}

// Restores the images last put on display, so that there is something to show before the guest
// draws again. It follows the same rule as the texture cache: absent is counted, present but not
// restorable throws.
void NativeSessionSavestates::RestoreSavestatePicaPresentationState(const NativeA32SavestateRuntimeState& state) {
    if (!state.presentation_available) {
        ++state_.savestateStats.missing_presentation_states;
        return;
    }
    std::string error;
    if (PicaBackend() == nullptr || !PicaBackend()->RestorePicaPresentationState(state.presentation, &error)) {
        throw std::runtime_error("savestate native PICA presentation restore failed: " +
                                 (PicaBackend() == nullptr ? std::string("no renderer") : error));
    }
    state_.savestateStats.restored_display_images += state.presentation.displayImages.size();
    for (const Frelk::RendererDuomar::PicaDisplayImageColorSnapshot& image : state.presentation.displayImages) {
        state_.savestateStats.restored_display_image_bytes += image.colorRgba8.size();
    }
}

// Rebuilds the history from which in-between pictures are made: the scheduler, the continuity
// residuals, the two latest visual frames and the transfer and draw ids. Without a stored payload
// all of it goes back to empty together, because an id or a frame kept from the earlier timeline
// would be compared with draws that do not belong to it.
void NativeSessionSavestates::RestoreSavestatePicaVisualReplayState(const NativeA32SavestateRuntimeState& state) {
    if (!state.visual_replay_available) {
        context_.presentation.picaScheduler.Reset();
        context_.presentation.continuityTracker.RestoreState({});
        context_.presentation.RestartVisualHistory();
        context_.visualSampleCadence.Reset();
        context_.presentation.latestTransfers.clear();
        context_.drainState.lastDrainedDrawId = 0;
        context_.presentation.lastSelectedTransferId = 0;
        ++state_.savestateStats.missing_visual_replays;
        return;
    }
    WexorPicaVisualReplayState replay;
    std::string error;
    // The payload is decoded into a local first, so a malformed one throws while the live
    // presentation state is still untouched.
    if (!DecodeWexorPicaVisualReplayState(state.visual_replay_payload, replay, &error)) {
        throw std::runtime_error("savestate native PICA visual replay restore failed: " + error);
    }
    // The scheduler is asked first, and if it refuses, the continuity tracker is not called. The
    // scheduler's state is moved out of the replay, so it must not be read from there afterwards.
    if (!context_.presentation.picaScheduler.RestoreState(std::move(replay.scheduler_state)) ||
        !context_.presentation.continuityTracker.RestoreState({replay.continuity_residuals})) {
        throw std::runtime_error(
            "savestate native PICA visual replay restore failed: the scheduler or the continuity history refused "
            "the state");
    }
    context_.presentation.previousVisualFrame = std::move(replay.previous_frame);
    context_.presentation.currentVisualFrame = std::move(replay.current_frame);
    // The old transition was prepared from frames that have just been replaced, so it is dropped
    // before a new one is prepared.
    context_.presentation.visualTransition.Reset();
    context_.visualSampleCadence.Reset();
    bool ready = replay.interpolation_ready;
    if (ready && context_.presentation.previousVisualFrame && context_.presentation.currentVisualFrame) {
        // The transition is recomputed from the two restored frames, and its result replaces the
        // stored flag: a state saved as ready becomes not ready when the frames can no longer be
        // paired.
        ready = context_.presentation.visualTransition.Prepare(*context_.presentation.previousVisualFrame,
                                                               *context_.presentation.currentVisualFrame, nullptr);
    }
    context_.presentation.interpolationSourceValid = ready;
    context_.presentation.latestTransfers = std::move(replay.top_screen_transfers);
    context_.presentation.lastSelectedTransferId = replay.last_presented_transfer_id;
    // Draining continues after the draw id in the payload, so it must be set after the stream has
    // been cleared and not be reset later in the load.
    context_.drainState.lastDrainedDrawId = replay.session_value;
    state_.savestateStats.restored_visual_replay_bytes += state.visual_replay_payload.size();
}

// Every runtime restored from a loaded state, for a load while the game runs and for the state loaded at
// start in place of the boot. The start-up load has nothing earlier to undo, so it stops after the renderer's
// sections; it takes the state's counters and timing before the UI profile and the renderer reset, a running
// load after its renderer sections. Failures throw std::runtime_error naming the part that did not restore.
void NativeSessionSavestates::RestoreLoadedState(const NativeA32SavestateRuntimeState& state, bool withSettings,
                                                 bool initial) {
    // Settings, transient gameplay state and motion.
    ApplyLoadedSavestateSettings(state, withSettings);
    if (initial) {
        // The settings block is kept as it came, so that a conversion stores it again unchanged.
        state_.initialStateSettings.reset();
        if (state.host_settings_present) {
            state_.initialStateSettings = state.host_settings;
        }
    }
    ResetWexorTypedGameplayTransientState();
    WexorNativeGame::ResetNativeActorVisibilityAfterStateLoad(context_.actorVisibility);
    if (initial) {
        context_.hdFontRuntime.Reset();
    } else {
        context_.compositionTracker.Reset();
    }
    // The motion sensor continues from the guest's last accelerometer sample.
    const NativeA32HidRuntimeProfile hid = objects_.hostServices->HidRuntimeProfile();
    RestoreNativeControlPolling(context_.controlPolling, {static_cast<float>(hid.last_accelerometer[0]),
                                                          static_cast<float>(hid.last_accelerometer[1]),
                                                          static_cast<float>(hid.last_accelerometer[2])});
    if (initial) {
        context_.compositionTracker.Reset();
        RestoreRefreshCounters(state);
        RestoreSavestateTiming(state);
    }
    // Applied before the renderer reset and before the runtimes are reset, so that what follows
    // works under the profile the session selected.
    context_.appliers.ApplySelectedUiProfile();

    // The renderer starts afresh and takes the guest's framebuffers back. At start its reasons are the
    // session's error text, as every failure of Setup's is.
    std::string loadError;
    // One name for two destinations: at start the reason lands in the session's error text as well
    // as in the exception, while a running load keeps it local and leaves the session's text
    // alone.
    std::string& error = initial ? context_.sessionError : loadError;
    // A session without a renderer passes this test; the sections below then decide, so a stored
    // texture cache or presentation still throws while guest framebuffers are just noted.
    if (PicaBackend() != nullptr && !PicaBackend()->ResetPicaState(&error)) {
        throw std::runtime_error((initial ? "native PICA reset before initial savestate restore failed: "
                                          : "native PICA reset after savestate load failed: ") +
                                 error);
    }
    if (objects_.titleBackend != nullptr && !objects_.titleBackend->ResetTitleState(&error)) {
        throw std::runtime_error((initial ? "WEXOR renderer reset before initial savestate restore failed: "
                                          : "WEXOR renderer reset after savestate load failed: ") +
                                 error);
    }
    // All three must follow the resets above, which would otherwise discard what they restore.
    RestoreSavestatePicaTextureCache(state);
    RestoreSavestatePicaColorTargets(state);
    RestoreSavestatePicaPresentationState(state);
    if (initial) {
        RestoreSavestatePicaVisualReplayState(state);
        RestoreSavestateTopScreenTemporalState(state);
        return;
    }
    // Sound already queued comes from the timeline being left, so it is dropped instead of playing
    // over the restored guest.
    if (objects_.audioPlayer != nullptr && objects_.audioPlayer->IsInitialized()) {
        objects_.audioPlayer->Flush();
    }
    // The guest clock's deadline goes back with the guest's ticks, or the next refresh would run the restored
    // guest to a deadline of the abandoned timeline.
    RestoreRefreshCounters(state);
    RestoreSavestateTiming(state);
    objects_.picaFrontend->SetPacketSink(objects_.submissionQueue);
    // Clears first, and the call after it puts the saved pause routes and latches back; swapping
    // the two would lose them.
    ResetRuntimesAfterStateLoad(state);
    RestoreSavestateTopScreenTemporalState(state);
    // Scene observers and the visual pipeline.
    if (objects_.sceneEnvironment != nullptr) {
        objects_.sceneEnvironment->ObserveScene(std::nullopt, SceneEnvironmentTime{}, std::nullopt);
    }
    Frelk::Wexor::GrassInteractionBridge::Instance().Reset();
    if (objects_.uiRenderer) {
        objects_.uiRenderer->Release();
    }
    context_.drainState.stream.Clear();
    // Comes after the drain stream is cleared, so that no command of the abandoned timeline is
    // left when the last drained draw id is set.
    RestoreSavestatePicaVisualReplayState(state);
}

// The guest frame number, the guest clock's deadline and the last guest run come from the state.
void NativeSessionSavestates::RestoreRefreshCounters(const NativeA32SavestateRuntimeState& state) {
    context_.hostFrameStats.guest_refreshes_run = state.frame_count;
    // The remainder and the target belong together: the remainder carries the fraction of a
    // refresh not yet counted in ticks, so restoring one without the other would shift later
    // deadlines.
    context_.refresh.refreshStats.clock.tick_remainder = state.refresh_tick_remainder;
    context_.refresh.refreshStats.clock.tick_target = state.next_vblank_tick;
    // A fresh result replaces the previous run's whole record, so nothing but the status is
    // carried over from the state.
    context_.refresh.lastGuestRun = NativeA32ProcessRunResult{};
    context_.refresh.lastGuestRun->status = state.process_run_kind;
}

// The UI and the single-screen runtimes start from the loaded guest; the pause routes and the free camera's
// held stick belong to the abandoned timeline.
void NativeSessionSavestates::ResetRuntimesAfterStateLoad(const NativeA32SavestateRuntimeState& state) {
    objects_.uiBridge->ResetAfterStateLoad(state.frame_count);
    context_.hdFontRuntime.Reset();
    // The runtimes tested here may be absent, depending on how the session was set up; the bridge
    // is used without a test and must exist.
    if (objects_.velloruTextRuntime) {
        objects_.velloruTextRuntime->Reset();
    }
    if (objects_.pauseTransactionRuntime) {
        objects_.pauseTransactionRuntime->Reset();
    }
    if (objects_.systemPageRuntime) {
        objects_.systemPageRuntime->Reset();
    }
    if (objects_.itemDescriptionRuntime) {
        objects_.itemDescriptionRuntime->Reset();
    }
    if (objects_.wideItemsRuntime) {
        objects_.wideItemsRuntime->Reset();
    }
    if (objects_.gameplayRuntime) {
        objects_.gameplayRuntime->Reset();
    }
    if (objects_.objectBank) {
        objects_.objectBank->Reset();
    }
    if (objects_.rainAdapter) {
        objects_.rainAdapter->Reset();
    }
    // Given again after the bridge's reset, so that the session's HUD configuration is the one in
    // force for the loaded guest.
    objects_.uiBridge->SetTopScreenConfig(context_.topScreenConfig);
    // Requests to open a page go together with the route: one left set would open a menu page in
    // the restored game that the player asked for in the abandoned one.
    context_.singleScreenInput.routing.pauseRoute = {};
    context_.singleScreenInput.routing.systemOpen = {};
    context_.singleScreenInput.routing.pauseRouteActive = false;
    context_.singleScreenInput.routing.openLastPageRequested = false;
    context_.singleScreenInput.routing.openLastPage = 0;
    ResetNativeCandidateDispatchAfterStateLoad(context_.candidateDispatch);
    context_.candidateDispatch.pauseRouteState = {};
    // An item selection still waiting was made against the earlier guest's inventory, so it must
    // not be carried out in the loaded one.
    context_.candidateDispatch.itemDispatchRuntime.DropPendingSelection();
    context_.candidateDispatch.freeCameraAxis.Reset();
    context_.candidateDispatch.freeCameraState = TopScreenFreeCameraState{};
    // Must follow the assignment above, which returns the camera state to its defaults and with
    // them the configured values.
    ApplyTopScreenFreeCameraConfig(context_.candidateDispatch.freeCameraState, context_.topScreenConfig);
    // A pause child suppression and a page redraw belong to the abandoned timeline's pause draw.
    NativeWidescreenProjectionState& policy = context_.projectionState;
    // Cleared here and, where the state carries a redraw in progress, filled again by
    // RestoreSavestateTopScreenTemporalState.
    policy.pausePageRedraw = {};
    policy.pausePageRedrawActive = 0;
    policy.pauseDrawRedraws = 0;
    policy.pauseSuppressionsRedrawn = 0;
    policy.pauseSuppressionsOther = 0;
    policy.pauseChildActive = 0;
}

}  // namespace WexorA32Window
