/*
 * Finds a program that can ask the user for a file, then runs it and collects what it prints.
 * FindFileChooser only tests for executables and builds the argument vector, which RunFileChooser
 * takes as it stands. The answer travels through a pipe that is read to its end before the child's
 * exit code decides whether it counts.
 */
#include "app/firstrun/FileChooser.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "app/firstrun/ChildProcess.h"

namespace WexorNativeGame {

namespace {

namespace fs = std::filesystem;

bool IsExecutable(const fs::path& path) {
    std::error_code ignored;
    return fs::is_regular_file(path, ignored) && access(path.c_str(), X_OK) == 0;
}

// Whether the spawn's PATH search would find `program`.
bool Installed(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        return IsExecutable(program);
    }
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry means the current folder: "/usr/bin::/bin" is searched as
        // "/usr/bin", "." and "/bin".
        if (IsExecutable(fs::path(folder.empty() ? "." : folder) / program)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::vector<std::string>> FindFileChooser() {
    // A configured program is final: if it is not found, no other chooser is tried. An empty
    // variable counts as unset.
    if (const char* configured = std::getenv("SOLVANE_FILE_CHOOSER"); configured != nullptr && *configured != '\0') {
        if (!Installed(configured)) {
            return std::nullopt;
        }
        return std::vector<std::string>{configured, kChooseGameImagePrompt};
    }
    if (Installed("zenity")) {
        return std::vector<std::string>{"zenity", "--file-selection", std::string("--title=") + kChooseGameImagePrompt};
    }
    if (Installed("kdialog")) {
        return std::vector<std::string>{"kdialog", "--title", kChooseGameImagePrompt, "--getopenfilename"};
    }
    return std::nullopt;
}

std::optional<std::string> RunFileChooser(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return std::nullopt;
    }
    int pipeEnds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy made on its standard output
    // does not inherit the flag and stays open.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    // The chooser's complaints are not the user's business, as with the system's own chooser.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int error = SpawnChildProcess(argv, &actions, child);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go before reading, or the loop below would never see the end
    // of the output.
    close(pipeEnds[1]);
    std::string output;
    if (error == 0) {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(pipeEnds[0], buffer, sizeof buffer)) != 0) {
            if (got < 0 && errno != EINTR) {
                break;
            }
            if (got > 0) {
                output.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    close(pipeEnds[0]);
    if (error != 0) {
        return std::nullopt;
    }
    // Waiting only after the pipe is drained keeps a child with much output from blocking on a
    // full pipe.
    if (WaitForChildExit(child) != 0) {
        return std::nullopt;
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    if (output.empty()) {
        return std::nullopt;
    }
    return output;
}

}  // namespace WexorNativeGame
