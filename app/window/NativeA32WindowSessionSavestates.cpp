// The window session's side of savestates: when the game may be saved, the session's section of a state
// (timing, the single-screen HUD state, the guest framebuffers the renderer holds, the settings block), the
// restore of every runtime after a load, and the requests the GUI and the hot keys post to the savestate
// library. The state itself is the savestate library's; this build keeps the last one in memory for the run.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "app/timing/NativeFrameRatePolicy.h"
#include "app/input/NativeControlPollingState.h"
#include "app/timing/NativePresentationScheduler.h"
#include "app/timing/NativeRealtimeRefreshPacer.h"
#include "app/window/NativeA32GuestFramebufferMapping.h"
#include "app/window/NativeA32WindowSession.h"
#include "frelk/interfaces/PicaRenderBackend.h"
#include "frelk/interfaces/TitleRenderBackend.h"
#include "frelk/wexor/grass/GrassInteractionBridge.h"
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

namespace WexorA32Window {

namespace {

namespace fs = std::filesystem;
using namespace WexorNativeGame;

// Reads the steady clock, so a change of the system's wall time cannot bend or negate the
// durations that SaveState and LoadState add to their statistics.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// A runtime that does not exist counts as idle. SaveState asks this and gives up for the frame on
// true. LoadState does not ask, because RestoreLoadedState resets the same runtimes and the actor
// visibility state, which drops whatever they had half done. A new runtime that spans several
// guest steps needs an entry here and a reset there.
bool NativeA32WindowSession::SavestateBusy() const {
    // Between two halves of a native operation the guest cannot be saved consistently.
    return (velloruTextRuntime_ && velloruTextRuntime_->CaptureRunning()) ||
           (pauseTransactionRuntime_ && pauseTransactionRuntime_->Busy()) ||
           (systemPageRuntime_ && systemPageRuntime_->Busy()) ||
           (itemDescriptionRuntime_ && itemDescriptionRuntime_->Busy()) || (objectBank_ && objectBank_->Pending()) ||
           (rainAdapter_ && rainAdapter_->Busy()) ||
           WexorNativeGame::NativeActorVisibilityHasPendingRestore(projectionState_.actorVisibility);
}

// Capture and restore both go through this, so a state's settings block is applied to the same
// owners it was taken from. The single-screen owner is filled in only under the TopScreen profile;
// under another profile that field keeps its default while controls and language still take part.
WexorNativeGame::SavestateSettingsOwners NativeA32WindowSession::SavestateSettingsOwners() const {
    WexorNativeGame::SavestateSettingsOwners owners;
    if (launch_.uiProfile == WexorUiProfile::TopScreen) {
        owners.topScreen = topScreenConfigRuntime_;
    }
    owners.controls = controlConfigRuntime_;
    owners.language = languageSettings_;
    return owners;
}

// Leaves a non-empty savestateError_, which is how ServiceSavestateRequests tells a real failure
// from a save put off because the session was busy. Messages passed here must therefore never be
// empty. It returns false so that a caller can fail in a single return statement.
bool NativeA32WindowSession::FailSave(const std::string& message) {
    std::fprintf(stderr, "wexor_native_game: %s\n", message.c_str());
    ++savestateStats_.failed_saves;
    savestateError_ = message;
    return false;
}

// Turns each guest render target back into the guest's own pixel format and stores the bytes as an
// overlay tied to a guest address, next to a snapshot stripped of its pixels.
// RestoreSavestatePicaColorTargets later reads the pixels from guest memory by those addresses. On
// failure the state may be half filled; SaveState then drops it before anything is written.
bool NativeA32WindowSession::CaptureGuestFramebuffers(NativeA32SavestateRuntimeState& state) {
    // Set before the renderer check, so a state saved without a renderer still takes the guest
    // framebuffer branch on load, with an empty target list, and is not counted as lacking colour
    // targets.
    state.guest_framebuffers_present = true;
    if (picaBackend_ == nullptr) {
        // The flag is shared with RestoreSavestatePicaColorTargets, so once either side has
        // printed its message, the other stays quiet.
        if (!savestateNoRendererNoted_) {
            // A session without a renderer has no colour targets to keep; a state it writes restores none.
            std::fprintf(stderr, "wexor_native_game: savestate without a renderer keeps no colour targets\n");
            savestateNoRendererNoted_ = true;
        }
        return true;
    }
    std::vector<Frelk::RendererDuomar::PicaRenderTargetColorSnapshot> captured;
    std::string error;
    if (!picaBackend_->CapturePicaColorTargets(captured, &error)) {
        return FailSave("native PICA color capture failed: " + error);
    }
    const std::span<const NativeA32DspPhysicalRegion> regions =
        dspHle_ != nullptr ? dspHle_->PhysicalRegions() : std::span<const NativeA32DspPhysicalRegion>{};
    // An overlay the load could not write back would make a state that fails only after it has replaced
    // the guest, so a buffer counts as inside emulated memory only where the guest has it mapped writable.
    const NativeA32Memory& memory = process_->Memory();
    // Checks the whole length and not just the first byte, since a buffer may begin in mapped
    // memory and run past its end. An empty result makes the caller fail the save.
    const auto mapGuest = [&](std::uint32_t physical, std::size_t length) -> std::optional<std::uint32_t> {
        const auto guest = MapPicaPhysicalToGuest(regions, physical, length);
        if (!guest || !memory.IsMapped(*guest, length)) {
            return std::nullopt;
        }
        return guest;
    };
    for (Frelk::RendererDuomar::PicaRenderTargetColorSnapshot& target : captured) {
        if (target.renderTargetNamespace != 1) {
            continue;  // only the guest's own targets have guest buffers behind them
        }
        const std::uint32_t width = target.framebufferWidth;
        const std::uint32_t height = target.framebufferHeight;
        // Encoding assumes one image pixel for each guest pixel. A 240 by 400 framebuffer held as
        // a 480 by 800 image, or one with a nonzero render scale, fails the whole save rather than
        // being skipped or resampled.
        if (target.renderScalePermille != 0 || target.imageWidth != width || target.imageHeight != height) {
            return FailSave("native PICA color capture is not at the guest extent");
        }
        try {
            std::vector<std::uint8_t> color = Frelk::RendererDuomar::EncodePicaFramebuffer(
                target.colorRgba8, width, height, width, height, target.framebufferColorFormat);
            // The encoded size depends on the colour format, so the range is checked with the
            // finished bytes. It must be checked before the vector is moved into the overlay,
            // after which its size can no longer be relied on.
            const auto colorGuest = mapGuest(target.colorPhysicalAddress, color.size());
            if (!colorGuest) {
                return FailSave("native PICA color target lies outside emulated memory");
            }
            state.guest_framebuffer_overlays.push_back({*colorGuest, std::move(color)});
            const std::uint8_t depthFormat = target.framebufferDepthFormat;
            // Depth formats 0, 2 and 3 pass; 1 and anything above 3 do not. The depth array must
            // also hold exactly width times height values, with the product taken in size_t. A
            // target that misses one of these conditions gets a colour overlay only, and the save
            // carries on.
            if (target.depthPhysicalAddress != 0 && depthFormat <= 3 && depthFormat != 1 &&
                target.depth.size() == std::size_t{width} * height) {
                std::vector<std::uint8_t> depth = Frelk::RendererDuomar::EncodePicaDepthStencil(
                    target.depth, target.stencil, width, height, depthFormat);
                const auto depthGuest = mapGuest(target.depthPhysicalAddress, depth.size());
                if (!depthGuest) {
                    return FailSave("native PICA depth target lies outside emulated memory");
                }
                state.guest_framebuffer_overlays.push_back({*depthGuest, std::move(depth)});
            }
        } catch (const std::exception& exception) {
            // Keeps an encoder's exception, or a failed allocation, from leaving SaveState: it
            // becomes an ordinary failed save and the game goes on.
            return FailSave(std::string("native PICA framebuffer encode failed: ") + exception.what());
        }
        // The pixels travel in the overlays; the snapshot keeps only what the load needs to read them back.
        target.colorRgba8.clear();
        target.depth.clear();
        target.stencil.clear();
        // What moves into the state is the addresses, extents and formats. This has to come after
        // both encodes, which read the pixel arrays emptied just above.
        state.guest_framebuffer_targets.push_back(std::move(target));
    }
    // Counts targets as captured, before the file is written, unlike the save and byte counters,
    // which wait for the write to succeed.
    savestateStats_.saved_color_targets += state.guest_framebuffer_targets.size();
    return true;
}

// Has three outcomes: true for a written state, false with savestateError_ set for a failure, and
// false with it empty when the session is busy. A settings text handed in is stored as it is and
// wins over withSettings, even when that is false.
bool NativeA32WindowSession::SaveState(const fs::path& path, bool withSettings,
                                       const std::optional<std::string>& settings) {
    // The render stream may run on a worker thread, so it is emptied before the renderer's targets
    // and the session's counters are read; otherwise they could change during the capture.
    renderStream_.Drain();
    // Must come before the busy check. A message left over from an earlier attempt would make a
    // busy frame look like a failure, and the request would be dropped instead of retried.
    savestateError_.clear();
    if (SavestateBusy()) {
        return false;  // nothing written, nothing said: the caller retries at a later frame
    }
    const auto start = std::chrono::steady_clock::now();
    NativeA32SavestateRuntimeState state;
    // The frame number, the two clock values and the run status are the four that
    // RestoreRefreshCounters puts back; a value added to one side needs its partner on the other.
    // A session whose guest has not run yet stores status 0.
    state.guest_frame_count = hostFrameStats_.guest_refreshes_run;
    state.refresh_tick_remainder = refreshStats_.clock.tick_remainder;
    state.next_vblank_tick = refreshStats_.clock.tick_target;
    state.process_run_kind = lastGuestRun_ ? lastGuestRun_->status : 0;
    // Each section carries a flag saying that it is there. The restore methods reset the matching
    // runtime and count a missing section when the flag is off, so a section must never be filled
    // without setting its flag.
    state.gameplay_clock_present = true;
    state.timing_mode = frameRateContract_.mode;
    state.gameplay_clock = frameRatePolicy_->GameplayClock().CaptureState();
    state.presentation_scheduler_present = true;
    state.presentation_scheduler = presentationScheduler_->CaptureState();
    state.temporal_state_present = true;
    state.temporal_state = frameRatePolicy_->CaptureTemporalState();
    // This flag says that the saving build knows about the single-screen section, the next one
    // whether that profile was in use. A load needs both before it takes the projection back,
    // although the projection is stored under every profile.
    state.topscreen_temporal_available = true;
    state.topscreen_profile_active = launch_.uiProfile == WexorUiProfile::TopScreen;
    state.projection_present = true;
    state.projection = uiBridge_->TopScreenPauseProjection();
    // The reason has already been printed and stored by FailSave, so nothing is added here.
    if (!CaptureGuestFramebuffers(state)) {
        return false;
    }
    if (settings) {
        state.settings_present = true;
        state.settings = *settings;
    } else if (withSettings) {
        state.settings_present = true;
        state.settings = CaptureSavestateSettings(SavestateSettingsOwners());
    }
    NativeA32SavestateIoResult io;
    std::string error;
    // Writing comes last, when every section has been captured, so a failed capture never reaches
    // the file. The guest process, console services, front end, queue and DSP are handed over
    // whole, in the same order LoadState passes them.
    if (!SaveNativeA32State(path, savestateCompatibility_, state, *process_, *hostServices_, *picaFrontend_,
                            *submissionQueue_, dspHle_.get(), &io, &error)) {
        return FailSave("savestate save failed: " + error);
    }
    ++savestateStats_.saves;
    savestateStats_.saved_bytes += io.file_bytes;
    savestateStats_.last_saved_file_bytes = io.file_bytes;
    savestateStats_.save_seconds += SecondsSince(start);
    std::fprintf(stdout, "wexor_native_game: saved state at frame %u to %s\n", state.guest_frame_count,
                 path.string().c_str());
    savestateError_.clear();
    return true;
}

// After this call savestateError_ holds notes about a load that is otherwise good, not a failure.
// ServiceSavestateRequests appends them to its success message. Loading without settings leaves it
// empty, which also clears text from an earlier request.
void NativeA32WindowSession::ApplyLoadedSavestateSettings(const NativeA32SavestateRuntimeState& state,
                                                          bool withSettings) {
    savestateError_.clear();
    if (!withSettings) {
        return;
    }
    if (!state.settings_present) {
        savestateError_ = "this state has no saved settings; current settings kept";
        std::fprintf(stdout, "wexor_native_game: savestate settings: none stored\n");
        return;
    }
    const SavestateSettingsApplyResult result = ApplySavestateSettings(state.settings, SavestateSettingsOwners());
    for (const std::string& message : result.messages) {
        std::fprintf(stdout, "wexor_native_game: savestate settings: %s\n", message.c_str());
        // The separator goes in only between messages: two messages "a" and "b" become two lines
        // with no blank line before or after them.
        if (!savestateError_.empty()) {
            savestateError_ += '\n';
        }
        savestateError_ += message;
    }
}

// Handles three sections independently. One that is absent is reset and counted, so older states
// still load; one that is present but refused throws, because running on with a mixture of old and
// new timing would not match the loaded guest.
void NativeA32WindowSession::RestoreSavestateTiming(const NativeA32SavestateRuntimeState& state) {
    if (!state.gameplay_clock_present) {
        frameRatePolicy_->ResetGameplayClock();
        ++savestateStats_.missing_gameplay_clocks;
        std::fprintf(stderr,
                     "wexor_native_game: legacy savestate has no gameplay clock; starting at a quiescent logical-frame "
                     "boundary\n");
    } else if (!frameRatePolicy_->RestoreGameplayClock(state.timing_mode, state.gameplay_clock)) {
        throw std::runtime_error("savestate gameplay clock restore failed: " + frameRatePolicy_->LastError());
    }
    std::string error;
    if (!state.presentation_scheduler_present) {
        presentationScheduler_->Reset();
        ++savestateStats_.missing_presentation_schedulers;
    } else if (!presentationScheduler_->Restore(state.presentation_scheduler, &error)) {
        throw std::runtime_error("savestate presentation scheduler restore failed: " + error);
    }
    if (!state.temporal_state_present) {
        frameRatePolicy_->ResetTemporalState();
        ++savestateStats_.missing_temporal_states;
    } else if (!frameRatePolicy_->RestoreTemporalState(state.temporal_state, &error)) {
        throw std::runtime_error("savestate frame-rate policy restore failed: " + error);
    }
}

// Counts a missing section only in a TopScreen session, and only when the state was not saved
// under that profile. In that case the projection stays as the earlier resets left it.
void NativeA32WindowSession::RestoreSavestateTopScreenTemporalState(const NativeA32SavestateRuntimeState& state) {
    if (launch_.uiProfile != WexorUiProfile::TopScreen) {
        return;  // another profile has no single-screen state to take back
    }
    if (!state.topscreen_temporal_available || !state.topscreen_profile_active) {
        ++savestateStats_.missing_topscreen_sections;
        return;
    }
    if (state.projection_present) {
        // The minimap's visibility follows the session, not the state: positions captured before the save
        // keep undoing the same offsets.
        uiBridge_->TopScreenPauseProjection() = state.projection;
        // Must follow the assignment above, which overwrites the whole projection including its
        // visibility.
        uiBridge_->TopScreenPauseProjection().visible = topScreenConfig_.minimap_visible;
    }
}

// An absent cache is merely counted, but a cache that is present needs a renderer to receive it. A
// session without one therefore fails the load here, where the guest framebuffers would just be
// skipped.
void NativeA32WindowSession::RestoreSavestatePicaTextureCache(const NativeA32SavestateRuntimeState& state) {
    if (!state.texture_cache_present) {
        ++savestateStats_.missing_texture_caches;
        return;
    }
    std::string error;
    if (picaBackend_ == nullptr || !picaBackend_->RestorePicaTextureCache(state.texture_cache, &error)) {
        throw std::runtime_error("savestate native PICA texture restore failed: " +
                                 (picaBackend_ == nullptr ? std::string("no renderer") : error));
    }
    savestateStats_.restored_texture_entries += state.texture_cache.size();
}

// Accepts two forms of state. The preferred form keeps the pixels in guest memory and needs the
// guest already loaded; the other carries finished pixels in the state itself. When both are
// present the second is ignored, since each path through the first branch returns.
void NativeA32WindowSession::RestoreSavestatePicaColorTargets(const NativeA32SavestateRuntimeState& state) {
    using Frelk::RendererDuomar::PicaRenderTargetColorSnapshot;
    // Both forms end here. The submission queue learns which colour addresses the GPU owns only
    // after the renderer has accepted the targets, so it never treats a target as held by a
    // renderer that refused it. Byte counts follow the element sizes: 240 by 400 pixels without
    // stencil add 384000 bytes of colour and 384000 of depth.
    const auto handOver = [&](std::span<const PicaRenderTargetColorSnapshot> targets, const char* failure) {
        std::string error;
        if (!picaBackend_->RestorePicaColorTargets(targets, &error)) {
            throw std::runtime_error(failure + error);
        }
        std::vector<std::uint32_t> addresses;
        std::uint64_t bytes = 0;
        for (const PicaRenderTargetColorSnapshot& target : targets) {
            addresses.push_back(target.colorPhysicalAddress);
            bytes += target.colorRgba8.size() + target.depth.size() * sizeof(float) + target.stencil.size();
        }
        submissionQueue_->RestoreGpuColorRenderTargetOwnership(addresses);
        savestateStats_.restored_color_targets += targets.size();
        savestateStats_.restored_color_bytes += bytes;
    };
    if (state.guest_framebuffers_present) {
        // Not an error, because the pixels belong to the guest's own memory and stay there without
        // a renderer. The message appears only if the state really listed targets.
        if (picaBackend_ == nullptr) {
            if (!state.guest_framebuffer_targets.empty() && !savestateNoRendererNoted_) {
                std::fprintf(stderr, "wexor_native_game: savestate colour targets not restored: no renderer\n");
                savestateNoRendererNoted_ = true;
            }
            return;
        }
        // The state is const and its snapshots have no pixels, so they are filled in on a copy.
        // The copy is small, since the pixel arrays were emptied when the state was saved.
        std::vector<PicaRenderTargetColorSnapshot> targets = state.guest_framebuffer_targets;
        const std::span<const NativeA32DspPhysicalRegion> regions =
            dspHle_ != nullptr ? dspHle_->PhysicalRegions() : std::span<const NativeA32DspPhysicalRegion>{};
        const NativeA32Memory& memory = process_->Memory();
        for (PicaRenderTargetColorSnapshot& target : targets) {
            // Computed in 64 bits so that neither the pixel count nor its product with the bytes
            // per pixel can wrap to a small, wrongly acceptable length.
            const std::uint64_t pixels = std::uint64_t{target.framebufferWidth} * target.framebufferHeight;
            // Either returns all the bytes asked for or throws, so the decoders below never see a
            // short buffer.
            const auto read = [&](std::uint32_t address, std::uint32_t bytesPerPixel) {
                auto bytes = ReadPicaPhysicalBytes(regions, memory, address, pixels * bytesPerPixel);
                if (!bytes) {
                    throw std::runtime_error("savestate guest framebuffer lies outside emulated memory");
                }
                return std::move(*bytes);
            };
            const std::vector<std::uint8_t> color =
                read(target.colorPhysicalAddress,
                     Frelk::RendererDuomar::PicaColorBytesPerPixel(target.framebufferColorFormat));
            target.colorRgba8 = Frelk::RendererDuomar::DecodePicaFramebuffer(
                color, target.framebufferWidth, target.framebufferHeight, target.framebufferColorFormat);
            const std::uint32_t depthBytes =
                Frelk::RendererDuomar::PicaDepthBytesPerPixel(target.framebufferDepthFormat);
            // Both conditions matter: a format of zero bytes per pixel has nothing to decode, and
            // a zero address means no depth buffer is attached. A 240 by 400 target failing either
            // one gets 96000 depth values of 1.0 and no stencil.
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
        // Reached only once every target has been read and decoded, so an unreadable buffer throws
        // before the renderer has received part of the set.
        handOver(targets, "savestate guest framebuffer restore failed: ");
        return;
    }
    if (state.native_color_targets_present) {
        // Unlike the branch above, the pixels exist only in the state here, so without a renderer
        // they would have nowhere to go and the load fails.
        if (picaBackend_ == nullptr) {
            throw std::runtime_error("savestate native PICA color restore failed: no renderer");
        }
        handOver(state.native_color_targets, "savestate native PICA color restore failed: ");
        return;
    }
    // With neither form present the load continues, and the renderer keeps the empty start that
    // ResetPicaState gave it.
    ++savestateStats_.missing_color_targets;
}

void NativeA32WindowSession::RestoreSavestatePicaPresentationState(const NativeA32SavestateRuntimeState& state) {
    if (!state.presentation_state_present) {
        ++savestateStats_.missing_presentation_states;
        return;
    }
    std::string error;
    if (picaBackend_ == nullptr || !picaBackend_->RestorePicaPresentationState(state.presentation_state, &error)) {
        throw std::runtime_error("savestate native PICA presentation restore failed: " +
                                 (picaBackend_ == nullptr ? std::string("no renderer") : error));
    }
    savestateStats_.restored_display_images += state.presentation_state.displayImages.size();
}

void NativeA32WindowSession::RestoreSavestatePicaVisualReplayState(const NativeA32SavestateRuntimeState& state) {
    // Without stored history each member that describes earlier frames goes back to its start
    // together. Leaving even one behind would let a frame or transfer of the abandoned timeline be
    // mixed with the first frames of the loaded one.
    if (!state.visual_replay_present) {
        picaScheduler_.Reset();
        continuityTracker_.RestoreState({});
        visualTransition_.Reset();
        previousVisualFrame_.reset();
        currentVisualFrame_.reset();
        interpolationSourceValid_ = false;
        visualSampleCadence_.Reset();
        latestTransfers_.clear();
        drainState_.lastDrainedDrawId = 0;
        lastSelectedTransferId_ = 0;
        ++savestateStats_.missing_visual_replays;
        return;
    }
    WexorPicaVisualReplayState replay;
    std::string error;
    // Decodes into a local first, so a damaged block throws before any of the session's own
    // history has been touched.
    if (!DecodeWexorPicaVisualReplayState(state.visual_replay, replay, &error)) {
        throw std::runtime_error("savestate native PICA visual replay restore failed: " + error);
    }
    // The scheduler goes first and a refusal ends the test there, so the continuity history is
    // replaced only once the scheduler has accepted its part.
    if (!picaScheduler_.RestoreState(std::move(replay.scheduler_state)) ||
        !continuityTracker_.RestoreState({replay.continuity_residuals})) {
        throw std::runtime_error(
            "savestate native PICA visual replay restore failed: the scheduler or the continuity history refused "
            "the state");
    }
    previousVisualFrame_ = std::move(replay.previous_frame);
    currentVisualFrame_ = std::move(replay.current_frame);
    visualTransition_.Reset();
    visualSampleCadence_.Reset();
    // The stored flag is a claim that still has to be confirmed. With both frames present, Prepare
    // decides, so a saved true becomes false if the pair cannot be prepared, while a saved false
    // skips the work. The frames must already be in place and the transition reset before this.
    bool ready = replay.interpolation_ready;
    if (ready && previousVisualFrame_ && currentVisualFrame_) {
        ready = visualTransition_.Prepare(*previousVisualFrame_, *currentVisualFrame_, nullptr);
    }
    interpolationSourceValid_ = ready;
    latestTransfers_ = std::move(replay.top_screen_transfers);
    lastSelectedTransferId_ = replay.last_presented_transfer_id;
    drainState_.lastDrainedDrawId = replay.session_value;
    savestateStats_.restored_visual_replay_bytes += state.visual_replay.size();
}

// Every runtime restored from a loaded state, for a load while the game runs and for the state loaded at
// start in place of the boot. The start-up load has nothing earlier to undo, so it stops after the renderer's
// sections; it takes the state's counters and timing before the UI profile and the renderer reset, a running
// load after its renderer sections. Failures throw std::runtime_error naming the part that did not restore.
void NativeA32WindowSession::RestoreLoadedState(const NativeA32SavestateRuntimeState& state, bool withSettings,
                                                bool initial) {
    // Settings, transient gameplay state and motion.
    ApplyLoadedSavestateSettings(state, withSettings);
    if (initial) {
        // The settings block is kept as it came, so that a conversion stores it again unchanged.
        initialStateSettings_.reset();
        // Kept whether or not the caller asked for settings to be applied. The reset above ensures
        // that a state without settings leaves nothing to store again.
        if (state.settings_present) {
            initialStateSettings_ = state.settings;
        }
    }
    ResetWexorTypedGameplayTransientState();
    WexorNativeGame::ResetNativeActorVisibilityAfterStateLoad(projectionState_.actorVisibility);
    // Both resets happen on each path, just at different places: a start-up load resets the
    // composition tracker further down, and a running load resets the fonts in
    // ResetRuntimesAfterStateLoad.
    if (initial) {
        hdFontRuntime_.Reset();
    } else {
        compositionTracker_.Reset();
    }
    // The motion sensor continues from the guest's last accelerometer sample.
    const NativeA32HidRuntimeProfile hid = hostServices_->HidRuntimeProfile();
    RestoreNativeControlPolling(
        controlPolling_, {static_cast<float>(hid.last_accelerometer[0]), static_cast<float>(hid.last_accelerometer[1]),
                          static_cast<float>(hid.last_accelerometer[2])});
    if (initial) {
        compositionTracker_.Reset();
        RestoreRefreshCounters(state);
        RestoreSavestateTiming(state);
    }
    ApplySelectedUiProfile();

    // The renderer starts afresh and takes the guest's framebuffers back. At start its reasons are the
    // session's error text, as every failure of Setup's is.
    std::string loadError;
    std::string& error = initial ? error_ : loadError;
    if (picaBackend_ != nullptr && !picaBackend_->ResetPicaState(&error)) {
        throw std::runtime_error((initial ? "native PICA reset before initial savestate restore failed: "
                                          : "native PICA reset after savestate load failed: ") +
                                 error);
    }
    if (titleBackend_ != nullptr && !titleBackend_->ResetTitleState(&error)) {
        throw std::runtime_error((initial ? "WEXOR renderer reset before initial savestate restore failed: "
                                          : "WEXOR renderer reset after savestate load failed: ") +
                                 error);
    }
    // The three renderer sections must follow the two backend resets above, which would otherwise
    // throw away what they put in.
    RestoreSavestatePicaTextureCache(state);
    RestoreSavestatePicaColorTargets(state);
    RestoreSavestatePicaPresentationState(state);
    if (initial) {
        RestoreSavestatePicaVisualReplayState(state);
        RestoreSavestateTopScreenTemporalState(state);
        return;
    }
    // Drops sound already queued from before the load, so that it does not play over the restored
    // game.
    if (audioPlayer_ != nullptr && audioPlayer_->IsInitialized()) {
        audioPlayer_->Flush();
    }
    // The guest clock's deadline goes back with the guest's ticks, or the next refresh would run the restored
    // guest to a deadline of the abandoned timeline.
    RestoreRefreshCounters(state);
    RestoreSavestateTiming(state);
    picaFrontend_->SetPacketSink(submissionQueue_.get());
    ResetRuntimesAfterStateLoad(state);
    // Comes after the UI bridge has been reset and given its configuration, so that neither step
    // can overwrite the projection taken from the state.
    RestoreSavestateTopScreenTemporalState(state);
    // Scene observers and the visual pipeline.
    if (sceneEnvironment_ != nullptr) {
        sceneEnvironment_->ObserveScene(std::nullopt, SceneEnvironmentTime{}, std::nullopt);
    }
    Frelk::Wexor::GrassInteractionBridge::Instance().Reset();
    if (uiRenderer_) {
        uiRenderer_->Release();
    }
    // Commands not yet drained belong to the abandoned timeline. They are cleared before the
    // visual replay restore sets the last drained draw id for the loaded one.
    drainState_.stream.Clear();
    RestoreSavestatePicaVisualReplayState(state);
}

// The guest frame number, the guest clock's deadline and the last guest run come from the state.
void NativeA32WindowSession::RestoreRefreshCounters(const NativeA32SavestateRuntimeState& state) {
    // This number outlives the rest of its statistics: ConfigureRenderCommandStream clears them at
    // the end of setup but carries the frame number across, so a state loaded at start keeps its
    // place.
    hostFrameStats_.guest_refreshes_run = state.guest_frame_count;
    refreshStats_.clock.tick_remainder = state.refresh_tick_remainder;
    refreshStats_.clock.tick_target = state.next_vblank_tick;
    // Assigning a fresh result gives the optional a value, which the next line needs, and keeps
    // other details of the previous run from surviving beside the restored status.
    lastGuestRun_ = NativeA32ProcessRunResult{};
    lastGuestRun_->status = state.process_run_kind;
}

// The UI and the single-screen runtimes start from the loaded guest; the pause routes and the free camera's
// held stick belong to the abandoned timeline.
void NativeA32WindowSession::ResetRuntimesAfterStateLoad(const NativeA32SavestateRuntimeState& state) {
    uiBridge_->ResetAfterStateLoad(state.guest_frame_count);
    hdFontRuntime_.Reset();
    // These runtimes are reset in place and not rebuilt, because BuildTopScreenRuntimes gave the
    // candidate dispatch and the block-entry state pointers to them. Replacing one here would
    // require attaching it again.
    if (velloruTextRuntime_) {
        velloruTextRuntime_->Reset();
    }
    if (pauseTransactionRuntime_) {
        pauseTransactionRuntime_->Reset();
    }
    if (systemPageRuntime_) {
        systemPageRuntime_->Reset();
    }
    if (itemDescriptionRuntime_) {
        itemDescriptionRuntime_->Reset();
    }
    if (wideItemsRuntime_) {
        wideItemsRuntime_->Reset();
    }
    if (gameplayRuntime_) {
        gameplayRuntime_->Reset();
    }
    if (objectBank_) {
        objectBank_->Reset();
    }
    if (rainAdapter_) {
        rainAdapter_->Reset();
    }
    uiBridge_->SetTopScreenConfig(topScreenConfig_);
    // Clears requests made by input before the load, so that a page asked for in the old timeline
    // does not open in the restored game.
    singleScreenInput_.routing.pauseRoute = {};
    singleScreenInput_.routing.systemOpen = {};
    singleScreenInput_.routing.pauseRouteActive = false;
    singleScreenInput_.routing.openLastPageRequested = false;
    singleScreenInput_.routing.openLastPage = 0;
    ResetNativeCandidateDispatchAfterStateLoad(candidateDispatch_);
    candidateDispatch_.freeCameraAxis.Reset();
    // A new state also loses its configuration, so the following line has to apply the session's
    // configuration afterwards.
    candidateDispatch_.freeCameraState = TopScreenFreeCameraState{};
    ApplyTopScreenFreeCameraConfig(candidateDispatch_.freeCameraState, topScreenConfig_);
}

// Returns false only when the state could not be read, with the reason in savestateError_. A part
// that refuses to restore afterwards throws instead, by which time the guest has already been
// replaced, and the exception passes through to the caller.
bool NativeA32WindowSession::LoadState(const fs::path& path, bool withSettings) {
    // 1-2. Nothing in flight reads the renderer while the guest state is replaced.
    renderStream_.Drain();
    const auto start = std::chrono::steady_clock::now();
    NativeA32SavestateRuntimeState state;
    NativeA32SavestateIoResult io;
    std::string error;
    if (!LoadNativeA32State(path, savestateCompatibility_, state, *process_, *hostServices_, *picaFrontend_,
                            *submissionQueue_, dspHle_.get(), &io, &error)) {
        std::fprintf(stderr, "wexor_native_game: savestate load failed: %s\n", error.c_str());
        savestateError_ = error;
        return false;
    }
    RestoreLoadedState(state, withSettings, false);
    // 19-20.
    if (refreshPacer_ != nullptr) {
        // The old deadline takes no account of the time spent loading. A start-up load needs no
        // such step, since the pacer is created after it.
        refreshPacer_->ResetDeadline();
    }
    ++savestateStats_.loads;
    savestateStats_.loaded_bytes += io.file_bytes;
    savestateStats_.load_seconds += SecondsSince(start);
    std::fprintf(stdout, "wexor_native_game: loaded state at frame %u from %s\n", state.guest_frame_count,
                 path.string().c_str());
    return true;
}

// Sends one outcome to three places: the log, the on-screen notice, whose last argument is true
// for a failure, and the savestate library. Deferred saves skip it, so waiting for a free frame
// does not produce a stream of notices.
void NativeA32WindowSession::ReportSavestateRequest(bool succeeded, const std::string& message) {
    std::fprintf(stdout, "wexor_native_game: savestate request %s: %s\n", succeeded ? "succeeded" : "failed",
                 message.c_str());
    Frelk::Wexor::PostHostNotice(message, !succeeded);
    savestateLibrary_->Report(succeeded, message);
}

// Handles at most one request per call. Kind 1 loads and any other kind saves. Each path either
// reports an outcome or, for a busy save, puts the request back.
void NativeA32WindowSession::ServiceSavestateRequests() {
    if (savestateLibrary_ == nullptr) {
        return;
    }
    std::optional<SavestateRequest> request = savestateLibrary_->TakeRequest();
    if (!request) {
        return;
    }
    if (request->kind == 1) {
        std::optional<fs::path> path;
        // A request that names no file loads the last state, which is updated after each
        // successful save or load here. A failed attempt leaves it alone, so the next such request
        // still reaches the last state that worked.
        if (!request->path.empty()) {
            path = fs::path(request->path);
        } else {
            path = savestateLibrary_->LastState();
        }
        if (!path) {
            ReportSavestateRequest(false, "No save state to load yet");
            return;
        }
        std::error_code error;
        // A state kept in memory for this run has no file behind it.
        if (!fs::is_regular_file(*path, error) && !HoldsNativeA32State(*path)) {
            // A folder path names its last element, with or without a trailing separator.
            const fs::path name = path->filename().empty() ? path->parent_path().filename() : path->filename();
            ReportSavestateRequest(false, "Save state not found: " + name.string());
            return;
        }
        if (!LoadState(*path, request->withSettings)) {
            ReportSavestateRequest(false, "Load failed: " + savestateError_);
            return;
        }
        savestateLibrary_->SetLastState(*path);
        std::string message = std::string(request->withSettings ? "State and settings loaded: " : "State loaded: ") +
                              path->filename().string();
        // A successful load can still carry notes about its settings, which go on a new line under
        // the file name, for example when settings were requested but the state has none.
        if (!savestateError_.empty()) {
            message += "\n" + savestateError_;
        }
        ReportSavestateRequest(true, message);
        return;
    }
    // The path is built anew on each attempt, so a save that had to wait is named with the time of
    // the attempt that succeeds, not of the key press.
    const fs::path path = savestateLibrary_->NewStatePath(request->withSettings, std::chrono::system_clock::now());
    std::error_code error;
    // A bare file name has no folder to create. The error code then stays clear and the check
    // below passes. A folder that already exists is no error either.
    if (!path.parent_path().empty()) {
        fs::create_directories(path.parent_path(), error);
    }
    if (error) {
        ReportSavestateRequest(false, "Save state failed: cannot create the folder (" + error.message() + ")");
        return;
    }
    if (SaveState(path, request->withSettings, std::nullopt)) {
        savestateLibrary_->SetLastState(path);
        ReportSavestateRequest(true,
                               std::string(request->withSettings ? "State and settings saved: " : "State saved: ") +
                                   path.filename().string());
        return;
    }
    // An empty text here means SaveState found the session busy and wrote nothing. Every true
    // failure inside it goes through FailSave and leaves a message.
    if (savestateError_.empty()) {
        ++savestateStats_.deferred_saves;
        savestateLibrary_->Request(*request);  // retried at the next host frame, unreported
        return;
    }
    ReportSavestateRequest(false, "Save state failed: " + savestateError_);
}

}  // namespace WexorA32Window
