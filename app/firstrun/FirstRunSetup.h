#pragma once
// The first-run setup without its window: the idle, running and closed states, the status message, the game
// image field, what each control does and when it is enabled. The window (FirstRunWindow) draws this state
// and forwards the user's actions; tests drive it directly.
//
// Idle: the user fills the game image field (typing, choosing or dropping) and starts the kit. Running: the
// kit's progress messages replace the status; only "Cancel setup" is offered; quitting is refused. The
// setup closes with true (continue with the profile) after a kit run that ended with 0 and wrote the
// profile, or with "Continue with existing game" in update mode; with false after "Close" or a quit request.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/firstrun/FirstRunDecision.h"
#include "app/firstrun/SetupKitRunner.h"

namespace WexorNativeGame {

inline constexpr const char* kSetupChooseMessage = "Choose your decrypted Velloru Saga 3D USA ROM (.duomar or .tci).";
inline constexpr const char* kSetupUpdateMessage =
    "Prepare your ROM again to enable the new game features. Saves, textures, and settings are preserved.";
inline constexpr const char* kSetupToolsMissingMessage =
    "The ROM preparation tools are missing from this preview. Install the preparation kit before continuing.";
inline constexpr const char* kSetupStartingMessage = "Starting local preparation...";
inline constexpr const char* kSetupCancellingMessage = "Cancelling after the current preparation step...";
inline constexpr const char* kSetupUnfinishedMessage = "Setup did not finish. Your existing files are unchanged.";

// The game image field holds at most this many bytes, its terminating zero included.
inline constexpr std::size_t kGameImageFieldBytes = 8192;

enum class FirstRunState { Idle, Running, Closed };

class FirstRunSetup {
public:
    // The kit description's presence is tested here once; it decides for the setup's whole life whether the
    // game image controls are enabled.
    FirstRunSetup(FirstRunMode mode, const std::filesystem::path& profile, std::filesystem::path kitDescription);
    FirstRunSetup(const FirstRunSetup&) = delete;
    FirstRunSetup& operator=(const FirstRunSetup&) = delete;

    FirstRunMode Mode() const { return mode_; }
    FirstRunState State() const { return state_; }
    bool Running() const { return state_ == FirstRunState::Running; }
    bool Result() const { return result_; }
    const std::string& Status() const { return status_; }
    const std::string& GameImage() const { return gameImage_; }
    const SetupDataFiles& Files() const { return files_; }
    bool KitAvailable() const { return kitAvailable_; }

    // The field and "Choose ROM...": idle with a kit. "Prepare game": the same, with a non-empty field.
    bool GameImageEnabled() const { return kitAvailable_ && !Running(); }
    bool PrepareEnabled() const { return GameImageEnabled() && !gameImage_.empty(); }

    // Replaces the field (cut to the field's size); typing, choosing and dropping all come here.
    void SetGameImage(std::string path);
    // A file dropped on the window: taken only while idle.
    void Drop(const std::string& path);
    // The window system's quit request: closes unless the kit runs.
    void QuitRequested();

    // The buttons. Each does nothing in a state that does not offer it.
    void Prepare();
    void Cancel();
    void ContinueWithExisting();
    void Close();

    // Once per frame: takes the kit's progress message and, after the kit has ended, settles its outcome.
    void Poll();

    // After the window has closed: waits for a kit run still in progress and removes the cancel file (a
    // failure other than absence throws). Destruction only waits for the kit.
    void Shutdown();

private:
    void ReadProgress();
    void Finish();

    FirstRunMode mode_;
    SetupDataFiles files_;
    std::filesystem::path kitDescription_;
    bool kitAvailable_ = false;
    FirstRunState state_ = FirstRunState::Idle;
    bool result_ = false;
    std::string status_;
    std::string gameImage_;
    SetupKitRunner kit_;
};

}  // namespace WexorNativeGame
