/*
 * Moves one setup from the user's choice to a result, driven by the user's actions and by a poll
 * in every frame. Prepare clears the files of an earlier run and starts the kit; Poll then copies
 * the kit's messages into the status, and Finish either closes the setup or returns it to idle for
 * another try. The exchange with a running kit goes through two files, progress read here and
 * cancel written here. Shutdown belongs after the last poll.
 */
#include "app/firstrun/FirstRunSetup.h"

#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "vuri/resource/BoundedJson.h"

namespace WexorNativeGame {

namespace {

namespace fs = std::filesystem;

// Removes a file that may be absent; any other failure throws.
void RemoveIfPresent(const fs::path& path) {
    std::error_code error;
    fs::remove(path, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        throw fs::filesystem_error("cannot remove", path, error);
    }
}

}  // namespace

FirstRunSetup::FirstRunSetup(FirstRunMode mode, const fs::path& profile, fs::path kitDescription)
    : mode_(mode), files_(SetupDataFilesFor(profile)), kitDescription_(std::move(kitDescription)) {
    kitAvailable_ = NamesRegularFile(kitDescription_);
    status_ = mode_ == FirstRunMode::Update ? kSetupUpdateMessage : kSetupChooseMessage;
    // The missing-tools message replaces the one chosen for either mode, since the game image
    // controls stay disabled without a kit.
    if (!kitAvailable_) {
        status_ = kSetupToolsMissingMessage;
    }
}

void FirstRunSetup::Shutdown() {
    // The kit is joined first, so the cancel file stays in place for as long as the run lasts.
    kit_.Join();
    RemoveIfPresent(files_.cancel);
}

void FirstRunSetup::SetGameImage(std::string path) {
    // A path of 9000 bytes keeps its first 8191, which leaves room for the terminating zero.
    if (path.size() > kGameImageFieldBytes - 1) {
        path.resize(kGameImageFieldBytes - 1);
    }
    gameImage_ = std::move(path);
}

void FirstRunSetup::Drop(const std::string& path) {
    if (state_ == FirstRunState::Idle) {
        SetGameImage(path);
    }
}

void FirstRunSetup::QuitRequested() {
    if (state_ == FirstRunState::Idle) {
        state_ = FirstRunState::Closed;
    }
}

void FirstRunSetup::Prepare() {
    if (state_ != FirstRunState::Idle || !PrepareEnabled()) {
        return;
    }
    try {
        // Built before anything on disk is touched, so an error here leaves the earlier run's
        // files alone.
        std::vector<std::string> commandLine = SetupKitCommandLine(kitDescription_, gameImage_, files_);
        fs::create_directories(files_.root);
        // Without this, Poll could show the last message of an earlier run, and the new run would
        // begin with a cancel file already there.
        RemoveIfPresent(files_.progress);
        RemoveIfPresent(files_.cancel);
        status_ = kSetupStartingMessage;
        state_ = FirstRunState::Running;
        kit_.Start(std::move(commandLine));
    } catch (const std::exception& error) {
        // A failure of any step, the start included, becomes the status text, and the idle state
        // lets the user try again.
        status_ = error.what();
        state_ = FirstRunState::Idle;
    }
}

void FirstRunSetup::Cancel() {
    if (state_ != FirstRunState::Running) {
        return;
    }
    // The temporary stream is destroyed at the end of the statement, which writes out and closes
    // the file. The state stays Running until Poll learns that the kit has ended.
    std::ofstream(files_.cancel, std::ios::binary | std::ios::trunc) << "cancel";
    status_ = kSetupCancellingMessage;
}

void FirstRunSetup::ContinueWithExisting() {
    if (state_ == FirstRunState::Idle && mode_ == FirstRunMode::Update) {
        result_ = true;
        state_ = FirstRunState::Closed;
    }
}

void FirstRunSetup::Close() {
    if (state_ == FirstRunState::Idle) {
        state_ = FirstRunState::Closed;
    }
}

void FirstRunSetup::Poll() {
    // The flag is taken before the progress file is read, so the message a kit writes just before it ends
    // is always seen.
    const bool finished = kit_.TakeFinished();
    if (state_ == FirstRunState::Running) {
        ReadProgress();
    }
    if (finished) {
        Finish();
    }
}

void FirstRunSetup::ReadProgress() {
    try {
        std::ifstream stream(files_.progress, std::ios::binary);
        // Until the kit has written its first progress there is nothing to open, and the status
        // keeps its text.
        if (!stream) {
            return;
        }
        const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
        const nlohmann::json progress = Vuri::ParseBoundedJson(text, false);
        const auto message = progress.find("message");
        if (progress.is_object() && message != progress.end() && message->is_string()) {
            status_ = message->get<std::string>();
        }
    } catch (const std::exception&) {
        // The kit may be half-way through writing it; the next frame reads it again.
    }
}

void FirstRunSetup::Finish() {
    kit_.Join();
    // Both conditions are needed: an exit code of 0 without a profile on disk counts as
    // unfinished.
    if (kit_.ExitStatus() == 0 && NamesRegularFile(files_.profile)) {
        result_ = true;
        state_ = FirstRunState::Closed;
        return;
    }
    // The kit's last message normally stays as the explanation; the general text only fills an
    // empty one.
    if (status_.empty()) {
        status_ = kSetupUnfinishedMessage;
    }
    state_ = FirstRunState::Idle;
}

}  // namespace WexorNativeGame
