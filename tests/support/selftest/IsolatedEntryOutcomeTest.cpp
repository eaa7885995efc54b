// How an isolated entry's run ends, seen from outside as CTest sees it: this binary started again as a
// child with WEXOR_ISOLATED set and a filter over the probe cases below. A filter that selects nothing
// fails, a run whose cases all skipped ends with the skipped status, and a failure is never hidden by a
// skip beside it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/IsolatedEntryOutcome.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

bool Probing() {
    const char* value = std::getenv("WEXOR_OUTCOME_PROBE");
    return value != nullptr && std::string(value) == "1";
}

// The probe cases do something only in the child (they are left out of the binary's discovery).
TEST(IsolatedEntryOutcomeProbe, Passes) {
    SUCCEED();
}

TEST(IsolatedEntryOutcomeProbe, Skips) {
    if (Probing()) {
        GTEST_SKIP() << "the probe skips";
    }
}

TEST(IsolatedEntryOutcomeProbe, Fails) {
    if (Probing()) {
        ADD_FAILURE() << "the probe fails";
    }
}

struct ChildOutcome {
    int status = -1;
    std::string output;
};

ChildOutcome RunSelf(const std::string& filter) {
    const fs::path log = fs::temp_directory_path() / ("isolated-outcome-" + std::to_string(::getpid()) + ".log");
    std::vector<std::string> environment = {"WEXOR_ISOLATED=outcome_probe", "WEXOR_OUTCOME_PROBE=1"};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (!text.starts_with("WEXOR_ISOLATED=") && !text.starts_with("WEXOR_OUTCOME_PROBE=")) {
            environment.push_back(text);
        }
    }
    std::vector<char*> envp;
    for (std::string& text : environment) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filterArgument = "--gtest_filter=" + filter;
    char* argv[] = {program.data(), filterArgument.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ChildOutcome outcome;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start the probe: " << spawned;
        return outcome;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream stream(log);
    outcome.output.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    fs::remove(log);
    return outcome;
}

TEST(IsolatedEntryOutcome, EndsAsCTestMustJudgeTheEntry) {
    struct Case {
        const char* filter;
        int status;
    };
    const Case cases[] = {
        {"NoSuchSuite.*", 1},                                                           // selects nothing
        {"IsolatedEntryOutcomeProbe.Skips", wexor::test::kIsolatedEntrySkippedStatus},  // all skipped
        {"IsolatedEntryOutcomeProbe.Passes:IsolatedEntryOutcomeProbe.Skips", 0},        // some ran
        {"IsolatedEntryOutcomeProbe.Skips:IsolatedEntryOutcomeProbe.Fails", 1},         // a failure stays one
        {"IsolatedEntryOutcomeProbe.Passes", 0},
    };
    for (const Case& c : cases) {
        const ChildOutcome outcome = RunSelf(c.filter);
        EXPECT_EQ(outcome.status, c.status) << c.filter << "\n" << outcome.output;
    }
    EXPECT_NE(
        RunSelf("NoSuchSuite.*").output.find("isolated test entry outcome_probe: the filter selects no test case"),
        std::string::npos);
}

}  // namespace
