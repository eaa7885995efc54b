#pragma once
// The preparation kit: where its description lives, the command line it is started with, and one run of it
// on a worker thread. The kit is an outside script started with its interpreter; it reports progress and
// watches for cancellation through two files only, so the runner just starts it, waits for it and
// publishes the outcome. The command line always goes to the kit as an argument vector, never through a
// shell.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace WexorNativeGame {

// The files one preparation shares with the kit, all in the profile's folder.
struct SetupDataFiles {
    std::filesystem::path profile;   // the launch profile the kit writes
    std::filesystem::path root;      // the profile's folder, made absolute
    std::filesystem::path progress;  // "setup-progress.json": {"message": text}
    std::filesystem::path cancel;    // "setup-cancel": holds "cancel" to ask the kit to stop
};
SetupDataFiles SetupDataFilesFor(const std::filesystem::path& profile);

// The kit description's path: `SOLVANE_SETUP_KIT`, or else the program's base folder joined with
// "../Resources/setup/kit.json"; made absolute and canonical as far as it exists.
std::filesystem::path SetupKitDescriptionPath();

// The fourteen entries the kit is started with. Reads the description ("python" and "script", relative to
// its folder unless absolute; a bare interpreter name is left for the PATH search) and the running
// program's path; throws std::runtime_error or the JSON library's error with a message for the user.
std::vector<std::string> SetupKitCommandLine(const std::filesystem::path& description, const std::string& gameImage,
                                             const SetupDataFiles& files);

// Starts `argv[0]` (searched in PATH when it has no folder part) with `argv` and the current environment and
// waits for it: its exit code, −1 when it ended by a signal or waiting failed, or the spawn error number
// when it could not start.
int32_t RunSetupKitProcess(const std::vector<std::string>& argv);

// One kit run at a time on a worker thread. The worker stores the exit status, then sets the finished flag;
// the owner polls with TakeFinished once per frame and then joins. Destruction joins a worker still running.
class SetupKitRunner {
public:
    SetupKitRunner() = default;
    ~SetupKitRunner();
    SetupKitRunner(const SetupKitRunner&) = delete;
    SetupKitRunner& operator=(const SetupKitRunner&) = delete;

    // Starts a run; the command line is copied into the worker.
    void Start(std::vector<std::string> argv);
    // True once after a run has ended (the flag is taken and reset atomically).
    bool TakeFinished();
    // Waits for the worker, if one was started.
    void Join();
    int32_t ExitStatus() const { return exitStatus_.load(); }

private:
    std::atomic<int32_t> exitStatus_{1};
    std::atomic<bool> finished_{false};
    std::thread worker_;
};

}  // namespace WexorNativeGame
