// Saving, loading and the savestate library's requests; the restore after a load is in
// NativeSavestateRestore.cpp.

#include "app/window/savestate/NativeSessionSavestates.h"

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
#include "game/savestate/NativeA32SavestateFile.h"
#include "game/savestate/NativeA32SavestateObjects.h"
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

namespace fs = std::filesystem;
using namespace WexorNativeGame;

// Taken on the steady clock, so a change of the system time during a save or load cannot distort
// or negate the measured duration.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The context is mostly references, so moving it moves none of the objects behind them. They have
// to outlive this class.
NativeSessionSavestates::NativeSessionSavestates(NativeSessionSavestatesContext context)
    : context_(std::move(context)) {}

NativeSessionSavestates::~NativeSessionSavestates() = default;

// SaveState dereferences the process, the frame-rate policy, the presentation scheduler and the UI
// bridge without a null check, so a Bind that supplies them must come before the first save. The
// runtimes asked in SavestateBusy may stay null.
void NativeSessionSavestates::Bind(const NativeSessionObjects& objects) {
    objects_ = objects;
}

// Asked of the presentation at each use instead of being cached, because the renderer can go away
// during the session; callers must handle null.
Frelk::RendererDuomar::PicaRenderBackend* NativeSessionSavestates::PicaBackend() const {
    return context_.visualPresentation.PicaBackend();
}

// Only the pointer is kept, so the object must stay alive until another call replaces it or sets
// null.
void NativeSessionSavestates::UseStateObjects(NativeA32SavestateObjects* objects) {
    stateObjects_ = objects;
}

// Passes the body's result through unchanged and catches nothing. SaveState turns an exception
// into a failed save, while LoadState lets it escape, since by then the machine may be half
// restored.
bool NativeSessionSavestates::WithStateObjects(const std::function<bool(NativeA32SavestateObjects&)>& body) {
    if (stateObjects_ != nullptr) {
        return body(*stateObjects_);
    }
    // The adapter lives on the stack for this one call, so the body must not keep a reference to
    // it. All five objects are dereferenced here, and only on this path.
    LiveNativeA32SavestateObjects live(*objects_.process, *objects_.hostServices, *objects_.picaFrontend,
                                       *objects_.submissionQueue, *objects_.dspHle);
    return body(live);
}

// A runtime that was not bound counts as idle. SaveState asks this itself, but LoadState does not:
// for requested loads ServiceSavestateRequests asks first, and any other caller has to make sure
// that no native operation is half done.
bool NativeSessionSavestates::SavestateBusy() const {
    // Between two halves of a native operation the guest cannot be saved consistently.
    return (objects_.velloruTextRuntime && objects_.velloruTextRuntime->CaptureRunning()) ||
           (objects_.pauseTransactionRuntime && objects_.pauseTransactionRuntime->Busy()) ||
           (objects_.systemPageRuntime && objects_.systemPageRuntime->Busy()) ||
           (objects_.itemDescriptionRuntime && objects_.itemDescriptionRuntime->Busy()) ||
           (objects_.wideItemsRuntime && objects_.wideItemsRuntime->Busy()) ||
           (objects_.objectBank && objects_.objectBank->Pending()) ||
           (objects_.rainAdapter && objects_.rainAdapter->Busy()) ||
           (objects_.gameplayRuntime && objects_.gameplayRuntime->Busy()) ||
           context_.candidateDispatch.freeCameraState.UpdateInFlight() ||
           context_.projectionState.pauseChildActive != 0 ||
           WexorNativeGame::NativeActorVisibilityHasPendingRestore(context_.actorVisibility);
}

// The top-screen owner is filled in only under the TopScreen profile; under another profile it
// keeps its default, while the controls and language owners are passed either way.
WexorNativeGame::SavestateSettingsOwners NativeSessionSavestates::SavestateSettingsOwners() const {
    WexorNativeGame::SavestateSettingsOwners owners;
    if (context_.launch.uiProfile == WexorUiProfile::TopScreen) {
        owners.topScreen = objects_.topScreenConfigRuntime;
    }
    owners.controls = objects_.controlConfigRuntime;
    owners.language = objects_.languageSettings;
    return owners;
}

// Depth counts by element size, colour and stencil by the byte. With 4-byte floats, a full 4 by 2
// target holds 32 colour, 32 depth and 8 stencil bytes, 72 in all. A target whose pixels were
// already moved into overlays counts as 0.
std::uint64_t PicaColorTargetBytes(const Frelk::RendererDuomar::PicaRenderTargetColorSnapshot& target) {
    return target.colorRgba8.size() + target.depth.size() * sizeof(float) + target.stencil.size();
}

// Meant for a save that succeeded. Fields named last_ are overwritten, the others add up over the
// run. The targets in state.guest_framebuffers are not counted here, because
// CaptureGuestFramebuffers has already added them and their overlay bytes; counting them again
// would double the figures.
void ChargeSavestateSave(NativeSavestateStats& stats, const WexorNativeGame::NativeA32SavestateRuntimeState& state,
                         const WexorNativeGame::NativeA32SavestateIoResult& io) {
    ++stats.saves;
    stats.saved_bytes += io.file_bytes;
    stats.last_saved_file_bytes = io.file_bytes;
    stats.capture_seconds += io.capture_seconds;
    stats.encode_seconds += io.encode_seconds;
    stats.write_seconds += io.io_seconds;
    stats.last_semantic_fingerprint = io.state_hash;
    stats.captured_texture_entries += state.texture_cache.size();
    for (const Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot& entry : state.texture_cache) {
        stats.captured_texture_bytes += entry.pixelBytes.size();
    }
    stats.saved_color_targets += state.color_targets.size();
    for (const Frelk::RendererDuomar::PicaRenderTargetColorSnapshot& target : state.color_targets) {
        stats.saved_color_bytes += PicaColorTargetBytes(target);
    }
    stats.captured_display_images += state.presentation.displayImages.size();
    for (const Frelk::RendererDuomar::PicaDisplayImageColorSnapshot& image : state.presentation.displayImages) {
        stats.captured_display_image_bytes += image.colorRgba8.size();
    }
    stats.captured_visual_replay_bytes += state.visual_replay_payload.size();
}

// LoadState calls this after RestoreLoadedState returns, so neither a refused load nor one whose
// restore throws is counted.
void ChargeSavestateLoad(NativeSavestateStats& stats, const WexorNativeGame::NativeA32SavestateIoResult& io) {
    ++stats.loads;
    stats.loaded_bytes += io.file_bytes;
    stats.read_seconds += io.io_seconds;
    stats.decode_seconds += io.decode_seconds;
    stats.restore_seconds += io.restore_seconds;
}

// The message is built from savingPath_, so SaveState must set that first. The note left here is
// what lets ServiceSavestateRequests tell a real failure from a postponed save, and the constant
// false lets callers write return FailSave(...).
bool NativeSessionSavestates::FailSave(const std::string& what, const std::string& reason) {
    const std::string message = SavestateFailureMessage(what, savingPath_, reason);
    std::fprintf(stderr, "wexor_native_game: %s\n", message.c_str());
    ++state_.savestateStats.failed_saves;
    state_.savestateError = message;
    return false;
}

// Takes the renderer's targets, encodes each guest-owned one in the console's format, finds the
// guest address behind it and adds the bytes as a memory overlay. One target that cannot be
// encoded or mapped fails the whole save, so a state is never written with some of them silently
// left out.
bool NativeSessionSavestates::CaptureGuestFramebuffers(NativeA32SavestateRuntimeState& state) {
    // Set before the renderer is checked, so a session without one still writes a state that has
    // this section, with an empty list of targets.
    state.guest_framebuffers_available = true;
    if (PicaBackend() == nullptr) {
        // The flag keeps the message to one per session, however many saves follow.
        if (!state_.savestateNoRendererNoted) {
            // A session without a renderer has no colour targets to keep; a state it writes restores none.
            std::fprintf(stderr, "wexor_native_game: savestate without a renderer keeps no colour targets\n");
            state_.savestateNoRendererNoted = true;
        }
        return true;
    }
    // A capture that succeeds with no targets is not an error: the loops below do nothing and the
    // save goes on.
    std::vector<Frelk::RendererDuomar::PicaRenderTargetColorSnapshot> captured;
    std::string error;
    if (!PicaBackend()->CapturePicaColorTargets(captured, &error)) {
        return FailSave("native PICA color capture failed", error);
    }
    const std::span<const NativeA32DspPhysicalRegion> regions =
        objects_.dspHle != nullptr ? objects_.dspHle->PhysicalRegions() : std::span<const NativeA32DspPhysicalRegion>{};
    // An overlay the load could not write back would make a state that fails only after it has replaced
    // the guest, so a buffer counts as inside emulated memory only where the guest has it mapped writable.
    const NativeA32Memory& memory = objects_.process->Memory();
    // Checks the whole encoded length, not just the first byte, and folds both failures, no guest
    // address and not mapped, into one empty result that the callers below turn into a failed
    // save.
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
        // Only a scale of 0 is accepted as the guest extent. The image must also match the
        // framebuffer exactly, because the encoder is given the same width and height for both: a
        // 240 by 400 framebuffer held as a 480 by 800 image fails the save.
        if (target.renderScalePermille != 0 || target.imageWidth != width || target.imageHeight != height) {
            return FailSave("native PICA color capture is not at the guest extent");
        }
        // The encoders may throw, for instance on running out of memory. Catching here turns that
        // into a reported failed save instead of letting it leave SaveState, whose own handler
        // covers only the later write.
        try {
            std::vector<std::uint8_t> color = Frelk::RendererDuomar::EncodePicaFramebuffer(
                target.colorRgba8, width, height, width, height, target.framebufferColorFormat);
            const auto colorGuest = mapGuest(target.colorPhysicalAddress, color.size());
            if (!colorGuest) {
                return FailSave("native PICA color target lies outside emulated memory");
            }
            // The bytes are moved into the overlay, so mapGuest has to read color.size() before
            // this line.
            state.guest_memory_overlays.push_back({*colorGuest, std::move(color)});
            // Depth is optional. With a zero address, a format without depth bytes, or a capture
            // that does not hold one value per pixel (96000 for 240 by 400), the target is kept
            // with its colour alone and the save goes on.
            const std::uint8_t depthFormat = target.framebufferDepthFormat;
            if (target.depthPhysicalAddress != 0 && Frelk::RendererDuomar::PicaDepthBytesPerPixel(depthFormat) != 0 &&
                target.depth.size() == std::size_t{width} * height) {
                std::vector<std::uint8_t> depth = Frelk::RendererDuomar::EncodePicaDepthStencil(
                    target.depth, target.stencil, width, height, depthFormat);
                const auto depthGuest = mapGuest(target.depthPhysicalAddress, depth.size());
                if (!depthGuest) {
                    return FailSave("native PICA depth target lies outside emulated memory");
                }
                state.guest_memory_overlays.push_back({*depthGuest, std::move(depth)});
            }
        } catch (const std::exception& exception) {
            return FailSave("native PICA framebuffer encode failed", exception.what());
        }
        // The pixels travel in the overlays; the snapshot keeps only what the load needs to read them back.
        target.colorRgba8.clear();
        target.depth.clear();
        target.stencil.clear();
        // Overlays and targets do not line up by index: a target with depth followed by one
        // without gives three overlays (colour, depth, colour) but two entries here. The target is
        // moved from, so nothing may read it afterwards.
        state.guest_framebuffers.push_back(std::move(target));
    }
    // The pixels of these targets travel in the overlays, in the console's encoding.
    state_.savestateStats.saved_color_targets += state.guest_framebuffers.size();
    for (const auto& overlay : state.guest_memory_overlays) {
        state_.savestateStats.saved_color_bytes += overlay.bytes.size();
    }
    return true;
}

// Builds a fresh state in order: clocks, pause routes, projection, guest framebuffers, settings.
// Only then does SaveNativeA32State get the path, so a failure in an earlier step leaves an
// existing file there untouched.
bool NativeSessionSavestates::SaveState(const fs::path& path, bool withSettings,
                                        const std::optional<std::string>& settings, SavestatePublish publish) {
    context_.renderStream.Drain();
    // These resets must come before the busy check. ServiceSavestateRequests reads an empty note
    // as a postponed save, so a note left from an earlier failure would be reported as this one's,
    // and a stale saveNameTaken_ would send it on to another name.
    state_.savestateError.clear();
    saveNameTaken_ = false;
    savingPath_ = path;
    if (SavestateBusy()) {
        return false;  // nothing written, nothing said: the caller retries at a later frame
    }
    // Started after the drain, so save_seconds leaves out the wait for the render stream.
    const auto start = std::chrono::steady_clock::now();
    NativeA32SavestateRuntimeState state;
    state.frame_count = context_.hostFrameStats.guest_refreshes_run;
    state.refresh_tick_remainder = context_.refresh.refreshStats.clock.tick_remainder;
    state.next_vblank_tick = context_.refresh.refreshStats.clock.tick_target;
    // Before the first guest run there is no status to record, and 0 is stored.
    state.process_run_kind = context_.refresh.lastGuestRun ? context_.refresh.lastGuestRun->status : 0;
    // Each section is stored with its own flag, which lets a load tell a section the state lacks
    // from one that holds default values. Set the flag wherever the section is filled.
    state.gameplay_clock_available = true;
    state.timing_mode = context_.frameRateContract.mode;
    state.gameplay_clock = objects_.frameRatePolicy->GameplayClock().CaptureState();
    state.presentation_scheduler_available = true;
    state.presentation_scheduler = objects_.presentationScheduler->CaptureState();
    state.frame_rate_policy_available = true;
    state.frame_rate_policy_temporal_state = objects_.frameRatePolicy->CaptureTemporalState();
    state.topscreen_temporal_available = true;
    state.profile_active = context_.launch.uiProfile == WexorUiProfile::TopScreen;
    // The single-screen pause state the session keeps itself: a state saved inside a pause transition
    // continues it.
    const TopScreenPauseRouteState& route = context_.singleScreenInput.routing.pauseRoute;
    state.pause_route_previous_runtime_mode = route.previous_pause_state;
    state.pause_route_transition_phase = route.release_latch;
    state.pause_route_remaining_calls = route.release_hold;
    state.touch_coordinate_runtime_scene_latch = context_.candidateDispatch.touchRuntimeSceneLatch != 0;
    // The candidate dispatch keeps a pause route of its own, apart from the single-screen input's.
    // Both are stored, since the two can stand at different phases when the state is saved.
    const TopScreenPauseRouteState& hookRoute = context_.candidateDispatch.pauseRouteState;
    state.aot_pause_route_previous_runtime_mode = hookRoute.previous_pause_state;
    state.aot_pause_route_transition_phase = hookRoute.release_latch;
    state.aot_pause_route_remaining_calls = hookRoute.release_hold;
    // A hold counts down from its start, so a negative one is a hold already over.
    const std::int16_t redrawHold = context_.projectionState.pausePageRedraw.redraw_hold;
    // The clamp has to come before the cast: a hold of 3 is stored as 3 and one of -2 as 0, where
    // an unclamped -2 would become 65534 calls.
    state.pause_page_redraw_delay_calls = static_cast<std::uint16_t>(redrawHold > 0 ? redrawHold : 0);
    state.pause_page_redraw_active = context_.projectionState.pausePageRedrawActive != 0;
    state.projection_present = true;
    state.projection = objects_.uiBridge->TopScreenPauseProjection();
    // FailSave has already reported the reason and set the note, so it is enough to return.
    if (!CaptureGuestFramebuffers(state)) {
        return false;
    }
    // A block passed in wins over withSettings, so the current settings are not captured when both
    // are given. With neither, the state carries no settings from here.
    if (settings) {
        state.host_settings_present = true;
        state.host_settings = *settings;
    } else if (withSettings) {
        state.host_settings = CaptureSavestateSettings(SavestateSettingsOwners());
        state.host_settings_present = true;
    }
    NativeA32SavestateIoResult io;
    std::string error;
    bool saved = false;
    try {
        // The runtime state is complete at this point; this call adds the emulation objects and
        // writes the file, with publish deciding whether a file already at the path may be
        // replaced.
        saved = WithStateObjects([&](NativeA32SavestateObjects& objects) {
            return SaveNativeA32State(path, state_.savestateCompatibility, state, objects, &io, &error, publish);
        });
    } catch (const std::exception& exception) {
        // An object that cannot be captured fails this save; the game goes on with its unsaved progress.
        return FailSave("savestate capture failed", exception.what());
    }
    if (!saved) {
        // Compared with the raw error text, because FailSave wraps it in a longer message that
        // would no longer match.
        saveNameTaken_ = error == kSavestateNameTaken;
        return FailSave("savestate save failed", error);
    }
    ChargeSavestateSave(state_.savestateStats, state, io);
    state_.savestateStats.save_seconds += SecondsSince(start);
    std::fprintf(stdout, "wexor_native_game: saved state at frame %u to %s\n", state.frame_count,
                 path.string().c_str());
    state_.savestateError.clear();
    return true;
}

// Works in two stages. LoadNativeA32State either replaces the guest or returns false with the game
// as it was; only after it succeeds does RestoreLoadedState bring the session's runtimes in line
// with the new guest. Running the second stage after a refused load would put an unrelated state
// over a running game.
bool NativeSessionSavestates::LoadState(const fs::path& path, bool withSettings) {
    // 1-2. Nothing in flight reads the renderer while the guest state is replaced.
    context_.renderStream.Drain();
    const auto start = std::chrono::steady_clock::now();
    NativeA32SavestateRuntimeState state;
    NativeA32SavestateIoResult io;
    std::string error;
    // A rollback that fails throws: the machine is then half restored, and the exception ends the run.
    const bool loaded = WithStateObjects([&](NativeA32SavestateObjects& objects) {
        return LoadNativeA32State(path, state_.savestateCompatibility, state, objects, &io, &error);
    });
    if (!loaded) {
        // Not sent through FailSave, which would count a failed save and name savingPath_, the
        // file of the last save.
        state_.savestateError = SavestateFailureMessage("", path, error);
        std::fprintf(stderr, "wexor_native_game: savestate load failed: %s\n", state_.savestateError.c_str());
        return false;
    }
    // The last argument marks this as a load during play, not the state loaded at start.
    RestoreLoadedState(state, withSettings, false);
    // 19-20.
    if (objects_.refreshPacer != nullptr) {
        // Loading takes real time, so a deadline set before it no longer fits the refresh that
        // follows.
        objects_.refreshPacer->ResetDeadline();
    }
    ChargeSavestateLoad(state_.savestateStats, io);
    state_.savestateStats.load_seconds += SecondsSince(start);
    std::fprintf(stdout, "wexor_native_game: loaded state at frame %u from %s\n", state.frame_count,
                 path.string().c_str());
    return true;
}

// Sends the one message to standard output, the on-screen notice and the library. The notice takes
// a failure flag, hence the negation. The library is not checked for null here, so callers must
// have done that.
void NativeSessionSavestates::ReportSavestateRequest(bool succeeded, const std::string& message) {
    std::fprintf(stdout, "wexor_native_game: savestate request %s: %s\n", succeeded ? "succeeded" : "failed",
                 message.c_str());
    Frelk::Wexor::PostHostNotice(message, !succeeded);
    state_.savestateLibrary->Report(succeeded, message);
}

void NativeSessionSavestates::Request(const SavestateRequest& request) {
    if (state_.savestateLibrary != nullptr) {
        state_.savestateLibrary->Request(request);
    }
}

// Handles at most one request per call. The load branch returns on all its paths, so whatever
// comes after it deals with saving.
void NativeSessionSavestates::ServiceSavestateRequests() {
    if (state_.savestateLibrary == nullptr) {
        return;
    }
    // Taking the request removes it from the library, which is why a postponed one has to be
    // posted again below or it would be lost.
    std::optional<SavestateRequest> request = state_.savestateLibrary->TakeRequest();
    if (!request) {
        return;
    }
    if (request->kind == SavestateRequestKind::Load) {
        if (SavestateBusy()) {
            // A load now would replace the guest under a native call in flight: retried next frame, unreported.
            state_.savestateLibrary->Request(*request);
            return;
        }
        std::optional<fs::path> path;
        // A request that names a file wins; one without a path means the last state saved or
        // loaded.
        if (!request->path.empty()) {
            path = fs::path(request->path);
        } else {
            path = state_.savestateLibrary->LastState();
        }
        if (!path) {
            ReportSavestateRequest(false, "No save state to load yet");
            return;
        }
        // With the error code overload, a path that cannot be examined is reported as not found
        // instead of throwing. A folder ends up here too, since only a regular file passes.
        std::error_code error;
        if (!fs::is_regular_file(*path, error)) {
            // A folder path names its last element, with or without a trailing separator.
            const fs::path name = path->filename().empty() ? path->parent_path().filename() : path->filename();
            // For states/old/ the filename is empty, so the parent path states/old supplies the
            // name old.
            ReportSavestateRequest(false, "Save state not found: " + name.string());
            return;
        }
        // Exceptions are deliberately not caught here: LoadState throws only when the machine is
        // left half restored, and going on with the next frame would run that machine.
        if (!LoadState(*path, request->withSettings)) {
            ReportSavestateRequest(false, "Load failed: " + state_.savestateError);
            return;
        }
        // Done only after a successful load, so a failed one does not change which file the next
        // request without a path will pick.
        state_.savestateLibrary->SetLastState(*path);
        std::string message = std::string(request->withSettings ? "State and settings loaded: " : "State loaded: ") +
                              path->filename().string();
        // A note can be present although the load succeeded; it is shown as a second line and does
        // not turn the result into a failure.
        if (!state_.savestateError.empty()) {
            message += "\n" + state_.savestateError;
        }
        ReportSavestateRequest(true, message);
        return;
    }
    // A new state never replaces a file: when another writer took the name between NewStatePath and the
    // publish, the next name is taken. The quick-state file is replaced by design.
    const bool quickState = !state_.savestateLibrary->QuickStatePath().empty();
    // Replace lets the fixed quick-state file be overwritten, while NewName makes SaveState fail
    // and set saveNameTaken_ when the file already exists, which is what drives the loop below.
    const SavestatePublish publish = quickState ? SavestatePublish::Replace : SavestatePublish::NewName;
    // Bounds the retries, since each attempt drains the render stream and captures the whole state
    // again. If the last name is taken too, its error is reported as the failure.
    constexpr int kMaxNameAttempts = 16;
    fs::path path;
    bool saved = false;
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        // Asked again on each attempt with the current time, so that a name found taken can give
        // way to another.
        path = state_.savestateLibrary->NewStatePath(request->withSettings, std::chrono::system_clock::now());
        std::error_code error;
        // A bare file name has an empty parent, and creating an empty path could report an error.
        // A folder that already exists is not an error for create_directories.
        if (!path.parent_path().empty()) {
            fs::create_directories(path.parent_path(), error);
        }
        if (error) {
            ReportSavestateRequest(
                false, "Save state failed: " +
                           SavestateFailureMessage("", path, "cannot create the folder (" + error.message() + ")"));
            return;
        }
        // No ready settings block is passed, so withSettings alone decides whether the current
        // settings are captured.
        saved = SaveState(path, request->withSettings, std::nullopt, publish);
        // Only a taken name is worth another attempt. A busy session also returns false, but with
        // saveNameTaken_ cleared, so it leaves the loop at once and is postponed below.
        if (saved || !saveNameTaken_) {
            break;
        }
    }
    if (saved) {
        // Recorded only once the file is written, so that a load request without a path finds a
        // complete state.
        state_.savestateLibrary->SetLastState(path);
        ReportSavestateRequest(true,
                               std::string(request->withSettings ? "State and settings saved: " : "State saved: ") +
                                   path.filename().string());
        return;
    }
    // An empty note after a false result means that SaveState found the session busy. The count
    // goes up once per postponed frame, not per request: a save held off for ten frames adds 10.
    if (state_.savestateError.empty()) {
        ++state_.savestateStats.deferred_saves;
        state_.savestateLibrary->Request(*request);  // retried at the next host frame, unreported
        return;
    }
    ReportSavestateRequest(false, "Save state failed: " + state_.savestateError);
}

}  // namespace WexorA32Window
