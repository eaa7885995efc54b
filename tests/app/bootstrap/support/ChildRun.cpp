// Child processes for the process-entry tests.

#include "tests/app/bootstrap/support/ChildRun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace bootstrap_test {

namespace fs = std::filesystem;

namespace {

// Distinguishes folders made within one process; the process id in the name does so between
// processes.
std::atomic<unsigned> gFolderCounter{0};

}  // namespace

std::string ReadText(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// The flush comes before the check because a buffered write can fail only once it reaches the
// file. A stream that never opened fails the same check, so both cases throw.
void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << text;
    if (!stream.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

fs::path FreshFolder(const fs::path& scratch, const std::string& stem) {
    const fs::path folder =
        scratch / (stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(gFolderCounter.fetch_add(1)));
    // A process id can be reused, so a folder of this name may remain from an earlier process; its
    // contents go first.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

Environment BaseEnvironment(const fs::path& scratch) {
    const fs::path suppressions = scratch / "lsan-suppressions.txt";
    if (!fs::exists(suppressions)) {
        // The text is written under a per-process name and then renamed into place, so test
        // processes starting together never read a half-written suppressions file. If two get here
        // at once, the later rename replaces the file with the same text.
        const fs::path temporary = scratch / ("lsan-suppressions.txt." + std::to_string(::getpid()));
        WriteText(temporary,
                  "leak:libdbus-1.so\nleak:libvulkan.so\nleak:libvulkan_lvp.so\nleak:swrast_dri.so\nleak:libLLVM\n"
                  "leak:libVkLayer_khronos_validation.so\n");
        fs::rename(temporary, suppressions);
    }
    const char* path = std::getenv("PATH");
    return {{"PATH", path != nullptr ? path : "/usr/bin:/bin"},
            {"LSAN_OPTIONS", "suppressions=" + suppressions.string()},
            {"SDL_AUDIODRIVER", "dummy"}};
}

namespace {

// Starts the child, hands its id to `whileRunning` if one is set, then polls until it is reaped.
// The output files have fixed names in `folder`, so runs that overlap in time need different
// folders.
ChildResult Run(const fs::path& program, const std::vector<std::string>& arguments, const Environment& environment,
                const fs::path& folder, const std::optional<std::string>& argv0,
                const std::function<void(int)>& whileRunning, std::chrono::seconds timeout) {
    const fs::path out = folder / ".child-stdout";
    const fs::path err = folder / ".child-stderr";
    std::vector<std::string> argumentText;
    argumentText.push_back(argv0.value_or(program.string()));
    argumentText.insert(argumentText.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environmentText;
    for (const auto& [name, value] : environment) {
        environmentText.push_back(name + "=" + value);
    }
    // These arrays point into the strings above, which must stay unchanged until execve has read
    // them. execve finds the end of each array by its null pointer.
    std::vector<char*> argv;
    for (std::string& text : argumentText) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& text : environmentText) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);

    // All strings and arrays are built before the fork, so the child makes nothing but plain
    // system calls before execve, as a fork from a multi-threaded process requires.
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        // The output files are opened before chdir, so a relative `folder` still resolves from the
        // parent's directory, while a relative `program` resolves from `folder`. Status 126 means
        // that this preparation failed, 127 that execve returned.
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0 || ::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    if (whileRunning) {
        whileRunning(child);
    }
    ChildResult result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // With WNOHANG the result is 0 while the child runs; an interrupted call just leads to
        // another round after the sleep.
        const pid_t waited = ::waitpid(child, &status, WNOHANG);
        if (waited == child) {
            break;
        }
        if (waited < 0 && errno != EINTR) {
            throw std::runtime_error("waitpid failed");
        }
        // The flag limits the kill to one. The loop then goes on until waitpid has collected the
        // killed child, so no zombie is left.
        if (!result.timedOut && std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            result.timedOut = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The child has been reaped by now, so everything it wrote itself is in the files.
    result.out = ReadText(out);
    result.err = ReadText(err);
    fs::remove(out);
    fs::remove(err);
    return result;
}

}  // namespace

ChildResult RunChild(const fs::path& program, const std::vector<std::string>& arguments, const Environment& environment,
                     const fs::path& folder, const std::optional<std::string>& argv0, std::chrono::seconds timeout) {
    return Run(program, arguments, environment, folder, argv0, {}, timeout);
}

bool ChildEnded(int pid) {
    // WNOWAIT leaves the status for the later waitpid. While the child runs, waitid succeeds and
    // si_pid stays 0; a failing call, as for an id already reaped, counts as ended.
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

ChildResult RunChildWatched(const fs::path& program, const std::vector<std::string>& arguments,
                            const Environment& environment, const fs::path& folder,
                            const std::function<void(int)>& whileRunning, std::chrono::seconds timeout) {
    return Run(program, arguments, environment, folder, std::nullopt, whileRunning, timeout);
}

fs::path ScratchFolder() {
    const fs::path folder = WEXOR_BOOTSTRAP_SCRATCH_DIR;
    fs::create_directories(folder);
    return folder;
}

fs::path BundleLauncher() {
    return WEXOR_BUNDLE_LAUNCHER;
}

fs::path DefaultTitleFolder() {
    return WEXOR_DEFAULT_TITLE_DIR;
}

}  // namespace bootstrap_test
