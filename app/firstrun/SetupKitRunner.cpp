/*
 * Turns a profile path and a game image into one run of the preparation kit: the shared paths are
 * derived first, the kit's description is parsed into an argument vector, and that vector becomes
 * a child process started from a worker thread. The worker and the owner of the runner share just
 * two atomics, the exit status and the finished flag. The thread handle has no lock, so Start and
 * Join belong to one thread.
 */
#include "app/firstrun/SetupKitRunner.h"

#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/firstrun/ChildProcess.h"
#include "platform/ExecutablePath.h"
#include "platform/SystemLog.h"
#include "vuri/resource/BoundedJson.h"

namespace WexorNativeGame {

namespace {

namespace fs = std::filesystem;

fs::path Canonical(const fs::path& path) {
    std::error_code ignored;
    // A failure here gives an empty path instead of an exception, and the next line then falls
    // back to a purely lexical form.
    fs::path canonical = fs::weakly_canonical(fs::absolute(path), ignored);
    return canonical.empty() ? fs::absolute(path).lexically_normal() : canonical;
}

// The interpreter: a bare name ("python3") stays bare so that the spawn searches PATH for it.
std::string InterpreterPath(const fs::path& folder, const std::string& value) {
    // With the folder "/kit", "python3" is returned unchanged, while "env/bin/python" becomes
    // "/kit/env/bin/python".
    if (value.find('/') == std::string::npos) {
        return value;
    }
    return (folder / value).string();
}

}  // namespace

SetupDataFiles SetupDataFilesFor(const fs::path& profile) {
    SetupDataFiles files;
    files.profile = profile;
    // Made absolute before the parent is taken, because the parent of a bare file name such as
    // "game.json" would be empty.
    files.root = fs::absolute(profile).lexically_normal().parent_path();
    files.progress = files.root / "setup-progress.json";
    files.cancel = files.root / "setup-cancel";
    return files;
}

fs::path SetupKitDescriptionPath() {
    fs::path path;
    if (const char* configured = std::getenv("SOLVANE_SETUP_KIT")) {
        path = configured;
    } else {
        std::string base;
        // SDL allocates this string and the caller frees it; on null the base stays empty, and the
        // path then resolves against the working directory.
        if (char* reported = SDL_GetBasePath()) {
            base = reported;
            SDL_free(reported);
        }
        path = fs::path(base) / "../Resources/setup/kit.json";
    }
    path = Canonical(path);
    wexor::platform::SystemLog("Setup kit description: " + path.string());
    return path;
}

std::vector<std::string> SetupKitCommandLine(const fs::path& description, const std::string& gameImage,
                                             const SetupDataFiles& files) {
    std::ifstream stream(description, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    const nlohmann::json kit = Vuri::ParseBoundedJson(text, false);
    const fs::path folder = description.parent_path();
    const std::string interpreter = InterpreterPath(folder, kit.at("python").get<std::string>());
    // An absolute value replaces the folder when joined.
    const fs::path script = folder / kit.at("script").get<std::string>();

    const std::string program = wexor::platform::ExecutablePath();
    if (program.empty()) {
        throw std::runtime_error("Cannot locate the running app");
    }
    return {interpreter,       script.string(),
            "--kit",           description.string(),
            "--host",          Canonical(program).string(),
            "--rom",           gameImage,
            "--data-root",     files.root.string(),
            "--progress-file", files.progress.string(),
            "--cancel-file",   files.cancel.string()};
}

int32_t RunSetupKitProcess(const std::vector<std::string>& argv) {
    pid_t child = 0;
    if (const int error = SpawnChildProcess(argv, nullptr, child); error != 0) {
        return error;
    }
    return WaitForChildExit(child);
}

SetupKitRunner::~SetupKitRunner() {
    Join();
}

void SetupKitRunner::Start(std::vector<std::string> argv) {
    // Assigning over a thread that is still joinable would terminate the process, so an earlier
    // run is waited for first.
    Join();
    // Cleared before the new worker exists, so an untaken end of the previous run cannot pass for
    // the end of this one.
    finished_.store(false);
    worker_ = std::thread([this, argv = std::move(argv)] {
        exitStatus_.store(RunSetupKitProcess(argv));
        // Set last, so an owner that sees the flag also reads this run's exit status.
        finished_.store(true);
    });
}

bool SetupKitRunner::TakeFinished() {
    return finished_.exchange(false);
}

void SetupKitRunner::Join() {
    // Joining makes the thread unjoinable, so repeated calls, the destructor's included, return at
    // once.
    if (worker_.joinable()) {
        worker_.join();
    }
}

}  // namespace WexorNativeGame
