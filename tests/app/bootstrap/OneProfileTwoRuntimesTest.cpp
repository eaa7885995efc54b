// Two runtimes started by two users (two HOMEs, so two data folders) on one launch profile: the profile's
// configuration and save folders are locked as the data folder is, so the second start ends with a message
// naming the folder instead of writing the same save beside the first.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/bootstrap/support/ChildRun.h"

namespace {

namespace fs = std::filesystem;
using bootstrap_test::ChildResult;
using bootstrap_test::Environment;

// Starts the launcher without waiting for it; its output goes to `log`. The launcher replaces itself with
// the runtime, so the id stays the runtime's.
pid_t Start(const std::vector<std::string>& arguments, const Environment& environment, const fs::path& folder,
            const fs::path& log) {
    std::vector<std::string> texts = {bootstrap_test::BundleLauncher().string()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> variables;
    for (const auto& [name, value] : environment) {
        variables.push_back(name + "=" + value);
    }
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (std::string& text : texts) {
            argv.push_back(text.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& variable : variables) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || ::chdir(folder.c_str()) != 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) {
            _exit(127);
        }
        ::execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

// Ends the started runtime however the test leaves.
struct Stopper {
    pid_t pid;
    ~Stopper() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

TEST(OneProfileTwoRuntimes, TheSecondStartEndsNamingTheProfilesFolder) {
    const fs::path root = bootstrap_test::FreshFolder(bootstrap_test::ScratchFolder(), "one-profile");
    const fs::path shared = root / "shared";
    fs::create_directories(shared);
    const fs::path title = bootstrap_test::DefaultTitleFolder();
    const fs::path profile = shared / "title.json";
    bootstrap_test::WriteText(profile, R"({"format": "wexor_native_game_launch_profile_v1",
  "arguments": ["--a32-process-manifest", ")" +
                                           (title / "manifest.json").string() + R"(", "--title-plugin", ")" +
                                           (title / "kestrowe_title_aot.dylib").string() +
                                           R"(", "--resource-root", ")" + (title / "resources").string() +
                                           R"(", "--config", "${profile_dir}/wexor_native_game.json",
                "--save-data", "${profile_dir}/saves"]})");
    Environment first = bootstrap_test::BaseEnvironment(bootstrap_test::ScratchFolder());
    first["SOLVANE_SETUP_KIT"] = (root / "no-kit.json").string();
    Environment second = first;
    first["HOME"] = (root / "home-a").string();
    second["HOME"] = (root / "home-b").string();
    for (const char* folder : {"home-a", "home-b", "work-a", "work-b"}) {
        fs::create_directories(root / folder);
    }

    // Options beside the profile make these ordinary starts, not the first-run check of a bare one.
    // The first runs until the test ends it; the second, were it not refused, would end after a few frames.
    const pid_t running =
        Start({"--launch-profile", profile.string(), "--max-seconds", "600"}, first, root / "work-a", root / "a.log");
    ASSERT_GT(running, 0);
    Stopper stopper{running};
    // The save folder is the last one the first runtime locks; its note appears once the lock is held.
    const fs::path lastLock = shared / "saves" / "runtime.lock";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    bool exited = false;
    while (bootstrap_test::ReadText(lastLock).empty() && std::chrono::steady_clock::now() < deadline) {
        if (waitpid(running, &status, WNOHANG) == running) {
            exited = true;
            stopper.pid = 0;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(exited) << bootstrap_test::ReadText(root / "a.log");
    ASSERT_FALSE(bootstrap_test::ReadText(lastLock).empty()) << bootstrap_test::ReadText(root / "a.log");

    const ChildResult refused =
        bootstrap_test::RunChild(bootstrap_test::BundleLauncher(),
                                 {"--launch-profile", profile.string(), "--frames", "30"}, second, root / "work-b");
    ::kill(running, SIGKILL);
    ASSERT_EQ(waitpid(running, &status, 0), running);
    stopper.pid = 0;
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find("wexor_native_game: Unable to lock the data folder " + shared.string() +
                               ": another runtime is already using it"),
              std::string::npos)
        << refused.err;

    std::error_code ignored;
    fs::remove_all(root, ignored);
}

}  // namespace
