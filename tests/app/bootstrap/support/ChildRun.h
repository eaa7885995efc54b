#pragma once
// Runs a program as a child process with exactly the given environment and working folder, and collects its
// exit status and both output streams (through files, so a chatty child can never block on a full pipe).

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bootstrap_test {

struct ChildResult {
    int status = -1;        // the exit status, or -1 when the child ended by a signal or could not start
    bool timedOut = false;  // the child outlived the run's time bound and was killed
    std::string out;
    std::string err;
};

using Environment = std::map<std::string, std::string>;

// `arguments` are those after the program name; `argv0` defaults to the program's path. A child still
// running after `timeout` is killed, so that a start that hangs fails its test instead of hanging it.
ChildResult RunChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                     const Environment& environment, const std::filesystem::path& folder,
                     const std::optional<std::string>& argv0 = std::nullopt,
                     std::chrono::seconds timeout = std::chrono::seconds(600));

// As RunChild with the program as argv[0], and `whileRunning` is called on the calling thread with the
// child's process id as soon as it has started (to watch it, or signal it); the time bound counts from
// when it returns.
ChildResult RunChildWatched(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                            const Environment& environment, const std::filesystem::path& folder,
                            const std::function<void(int pid)>& whileRunning,
                            std::chrono::seconds timeout = std::chrono::seconds(600));

// Whether the child has ended, without reaping it (RunChildWatched still collects its status).
bool ChildEnded(int pid);

// What every child of these tests starts with: PATH and the leak check's suppressions for the libraries
// that keep per-process caches (written once into `scratch`).
Environment BaseEnvironment(const std::filesystem::path& scratch);

// A fresh, empty folder below `scratch` with a name unique in this process and across processes.
std::filesystem::path FreshFolder(const std::filesystem::path& scratch, const std::string& stem);

std::string ReadText(const std::filesystem::path& path);
void WriteText(const std::filesystem::path& path, const std::string& text);

// The build's scratch folder, the staged bundle's launcher and the built-in title's folder.
std::filesystem::path ScratchFolder();
std::filesystem::path BundleLauncher();
std::filesystem::path DefaultTitleFolder();

}  // namespace bootstrap_test
