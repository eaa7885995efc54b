// The window session's side of savestates: when the game may be saved, the session's section of a state,
// the settings block, and the requests the GUI and the hot keys post to the savestate library. The state
// file itself is the savestate library's; in this build it can be neither written nor read, so saves fail
// with the writer's message and loads with the reader's, and the requests report those outcomes.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "app/timing/NativeFrameRatePolicy.h"
#include "app/timing/NativePresentationScheduler.h"
#include "app/window/NativeA32WindowSession.h"
#include "frelk/wexor/settings_panel/HostNotice.h"
#include "game/savestate/SavestateLibrary.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"

namespace WexorA32Window {

namespace {

namespace fs = std::filesystem;
using namespace WexorNativeGame;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

bool NativeA32WindowSession::SavestateBusy() const {
    // Between two halves of a native operation the guest cannot be saved consistently.
    return (objectBank_ && objectBank_->Pending()) || (rainAdapter_ && rainAdapter_->Busy());
}

WexorNativeGame::SavestateSettingsOwners NativeA32WindowSession::SavestateSettingsOwners() const {
    WexorNativeGame::SavestateSettingsOwners owners;
    if (launch_.uiProfile == WexorUiProfile::TopScreen) {
        owners.topScreen = topScreenConfigRuntime_;
    }
    owners.controls = controlConfigRuntime_;
    owners.language = languageSettings_;
    return owners;
}

bool NativeA32WindowSession::FailSave(const std::string& message) {
    std::fprintf(stderr, "wexor_native_game: %s\n", message.c_str());
    ++savestateStats_.failed_saves;
    savestateError_ = message;
    return false;
}

bool NativeA32WindowSession::SaveState(const fs::path& path, bool withSettings,
                                       const std::optional<std::string>& settings) {
    renderStream_.Drain();
    savestateError_.clear();
    if (SavestateBusy()) {
        return false;  // nothing written, nothing said: the caller retries at a later frame
    }
    const auto start = std::chrono::steady_clock::now();
    NativeA32SavestateRuntimeState state;
    state.guest_frame_count = hostFrameStats_.guest_refreshes_run;
    state.process_run_kind = lastGuestRun_ ? lastGuestRun_->status : 0;
    state.gameplay_clock_present = true;
    state.timing_mode = frameRateContract_.mode;
    state.gameplay_clock = frameRatePolicy_->GameplayClock().CaptureState();
    state.presentation_scheduler_present = true;
    state.presentation_scheduler = presentationScheduler_->CaptureState();
    state.temporal_state_present = true;
    state.temporal_state = frameRatePolicy_->CaptureTemporalState();
    state.topscreen_present = true;
    state.topscreen_profile_active = launch_.uiProfile == WexorUiProfile::TopScreen;
    if (picaBackend_ == nullptr && !savestateNoRendererNoted_) {
        // A session without a renderer has no colour targets to keep; a state it writes restores none.
        std::fprintf(stderr, "wexor_native_game: savestate without a renderer keeps no colour targets\n");
        savestateNoRendererNoted_ = true;
    }
    state.guest_framebuffers_present = true;
    if (settings) {
        state.settings_present = true;
        state.settings = *settings;
    } else if (withSettings) {
        state.settings_present = true;
        state.settings = CaptureSavestateSettings(SavestateSettingsOwners());
    }
    NativeA32SavestateIoResult io;
    std::string error;
    if (!SaveNativeA32State(path, savestateCompatibility_, state, *process_, *hostServices_, *picaFrontend_,
                            *submissionQueue_, dspHle_.get(), io, &error)) {
        return FailSave("savestate save failed: " + error);
    }
    ++savestateStats_.saves;
    savestateStats_.saved_bytes += io.file_bytes;
    savestateStats_.save_seconds += SecondsSince(start);
    std::fprintf(stdout, "wexor_native_game: saved state at frame %u to %s\n", state.guest_frame_count,
                 path.string().c_str());
    savestateError_.clear();
    return true;
}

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
        if (!savestateError_.empty()) {
            savestateError_ += '\n';
        }
        savestateError_ += message;
    }
}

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

bool NativeA32WindowSession::LoadState(const fs::path& path, bool withSettings) {
    renderStream_.Drain();
    const auto start = std::chrono::steady_clock::now();
    NativeA32SavestateRuntimeState state;
    NativeA32SavestateIoResult io;
    std::string error;
    if (!LoadNativeA32State(path, savestateCompatibility_, state, *process_, *hostServices_, *picaFrontend_,
                            *submissionQueue_, dspHle_.get(), io, &error)) {
        std::fprintf(stderr, "wexor_native_game: savestate load failed: %s\n", error.c_str());
        savestateError_ = error;
        return false;
    }
    ApplyLoadedSavestateSettings(state, withSettings);
    lastGuestRun_ = NativeA32ProcessRunResult{};
    lastGuestRun_->status = state.process_run_kind;
    RestoreSavestateTiming(state);
    picaFrontend_->SetPacketSink(submissionQueue_.get());
    uiBridge_->ResetAfterStateLoad(state.guest_frame_count);
    uiBridge_->SetTopScreenConfig(topScreenConfig_);
    ++savestateStats_.loads;
    savestateStats_.loaded_bytes += io.file_bytes;
    savestateStats_.load_seconds += SecondsSince(start);
    std::fprintf(stdout, "wexor_native_game: loaded state at frame %u from %s\n", state.guest_frame_count,
                 path.string().c_str());
    return true;
}

void NativeA32WindowSession::ReportSavestateRequest(bool succeeded, const std::string& message) {
    std::fprintf(stdout, "wexor_native_game: savestate request %s: %s\n", succeeded ? "succeeded" : "failed",
                 message.c_str());
    Frelk::Wexor::PostHostNotice(message, !succeeded);
    savestateLibrary_->Report(succeeded, message);
}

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
        if (!fs::is_regular_file(*path, error)) {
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
        if (!savestateError_.empty()) {
            message += "\n" + savestateError_;
        }
        ReportSavestateRequest(true, message);
        return;
    }
    const fs::path path = savestateLibrary_->NewStatePath(request->withSettings, std::chrono::system_clock::now());
    std::error_code error;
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
    if (savestateError_.empty()) {
        ++savestateStats_.deferred_saves;
        savestateLibrary_->Request(*request);  // retried at the next host frame, unreported
        return;
    }
    ReportSavestateRequest(false, "Save state failed: " + savestateError_);
}

}  // namespace WexorA32Window
