// The state files of a run through the launcher and the built-in test title, as a scripted run meets
// them: a --save-state that cannot be written fails the run, naming the file and why; a refused
// --load-state names its file once; a hostile state file of a few kilobytes is refused without the
// runtime growing by its declared size; and temporaries of state writers killed mid-save go at start.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/bootstrap/support/ChildRun.h"
#include "tests/game/savestate/support/SavestateOracles.h"

namespace {

namespace fs = std::filesystem;
using bootstrap_test::ChildResult;

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// The lines of `text` that contain `part`.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        const std::string line = text.substr(start, end - start);
        if (line.find(part) != std::string::npos) {
            lines.push_back(line);
        }
        start = end + 1;
    }
    return lines;
}

// A process id that no process has: a child that has been waited for.
pid_t DeadProcessId() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

class StateFileRun : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = bootstrap_test::FreshFolder(bootstrap_test::ScratchFolder(), "state-file-run");
        fs::create_directories(root_ / "home");
        fs::create_directories(work_ = root_ / "work");
        environment_ = bootstrap_test::BaseEnvironment(bootstrap_test::ScratchFolder());
        environment_["HOME"] = (root_ / "home").string();
        environment_["SOLVANE_SETUP_KIT"] = (root_ / "no-kit.json").string();
        profile_ = work_ / "title.json";
        bootstrap_test::WriteText(profile_, R"({"format": "wexor_native_game_launch_profile_v1",
  "variables": {"title": ")" + bootstrap_test::DefaultTitleFolder().string() +
                                                R"("},
  "arguments": ["--a32-process-manifest", "${title}/manifest.json", "--title-plugin",
                "${title}/kestrowe_title_aot.dylib", "--resource-root", "${title}/resources",
                "--save-data", "${profile_dir}/saves"]})");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(work_ / "read-only", fs::perms::owner_all, ignored);
        fs::remove_all(root_, ignored);
    }

    ChildResult Launch(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"--launch-profile", profile_.string()});
        return bootstrap_test::RunChild(bootstrap_test::BundleLauncher(), arguments, environment_, work_);
    }

    ChildResult Save(const fs::path& state) const {
        return Launch({"--frames", "4", "--save-state", state.string(), "--save-state-frame", "2"});
    }

    fs::path root_;
    fs::path work_;
    fs::path profile_;
    bootstrap_test::Environment environment_;
};

// A scripted save is the run's output: one that cannot be written ends the run with status 1, as a PCM
// dump that cannot be written does, in one line that names the state file once and says why, and nothing
// at the path is replaced.
TEST_F(StateFileRun, AScriptedSaveThatCannotBeWrittenFailsTheRunNamingTheFileAndWhy) {
    fs::create_directories(work_ / "occupied.wexorsav");
    bootstrap_test::WriteText(work_ / "occupied.wexorsav" / "keep", "mine");
    bootstrap_test::WriteText(work_ / "plain", "a file");
    fs::create_directories(work_ / "read-only");
    fs::permissions(work_ / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
    const struct {
        const char* name;
        fs::path state;
        std::string reason;  // empty: the save succeeds
    } cases[] = {
        {"a writable path", work_ / "fine.wexorsav", ""},
        {"a folder at the path", work_ / "occupied.wexorsav",
         "could not atomically replace savestate file: the target is a folder, not a regular file"},
        {"a path under a file", work_ / "plain" / "state.wexorsav",
         "could not create savestate directory: Not a directory"},
        {"a read-only folder", work_ / "read-only" / "state.wexorsav",
         "could not write savestate file: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "a read-only folder" && ::geteuid() == 0) {
            continue;  // root writes into a read-only folder
        }
        const ChildResult result = Save(c.state);
        if (c.reason.empty()) {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_TRUE(fs::is_regular_file(c.state));
            continue;
        }
        EXPECT_EQ(result.status, 1) << result.err;
        const std::vector<std::string> lines = LinesWith(result.err + result.out, c.state.string());
        ASSERT_EQ(lines.size(), 1u) << result.err << result.out;
        EXPECT_EQ(lines[0], "wexor_native_game: savestate save failed: " + c.state.string() + ": " + c.reason);
        EXPECT_EQ(Count(lines[0], c.state.string()), 1u);
    }
    EXPECT_EQ(bootstrap_test::ReadText(work_ / "occupied.wexorsav" / "keep"), "mine");
    EXPECT_EQ(bootstrap_test::ReadText(work_ / "plain"), "a file");
}

// A state file the reader refuses ends the run once, naming the file: not twice, and not without it.
TEST_F(StateFileRun, ARefusedLoadStateNamesTheFileOnce) {
    const fs::path good = work_ / "good.wexorsav";
    ASSERT_EQ(Save(good).status, 0);
    const std::string bytes = bootstrap_test::ReadText(good);
    const fs::path truncated = work_ / "truncated.wexorsav";
    bootstrap_test::WriteText(truncated, bytes.substr(0, bytes.size() / 2));
    const struct {
        const char* name;
        fs::path state;
        std::string reason;
    } cases[] = {
        {"a truncated state", truncated, truncated.string() + ": savestate container header is invalid"},
        {"a missing state", work_ / "missing.wexorsav",
         "could not open savestate file: " + (work_ / "missing.wexorsav").string() + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult result = Launch({"--frames", "4", "--load-state", c.state.string()});
        EXPECT_EQ(result.status, 1) << result.err;
        const std::string all = result.err + result.out;
        EXPECT_EQ(Count(all, c.state.string()), 1u) << all;
        EXPECT_EQ(LinesWith(all, c.state.string()),
                  std::vector<std::string>{"wexor_native_game: native savestate load failed: " + c.reason});
    }
}

// A state of 32 KiB that declares a gigabyte is refused before anything is decompressed: the run grows by
// nowhere near its declared size (it used to take the whole gigabyte first).
TEST_F(StateFileRun, AHostileStateOfAFewKilobytesIsRefusedWithoutItsDeclaredCost) {
    const fs::path hostile = work_ / "hostile.wexorsav";
    const std::uint64_t gib = std::uint64_t{1} << 30;
    savestate_test::WriteBytes(
        hostile, savestate_test::Container({.uncompressed_size = gib}, savestate_test::RunLengthFrame({}, 0, gib)));
    ASSERT_LT(fs::file_size(hostile), 40000u);
    const ChildResult baseline = Launch({"--frames", "4"});
    ASSERT_EQ(baseline.status, 0) << baseline.err;
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const std::uint64_t baselinePeak = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;

    const ChildResult refused = Launch({"--frames", "4", "--load-state", hostile.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(LinesWith(refused.err, hostile.string()).size(), 1u) << refused.err;
    EXPECT_NE(refused.err.find("cannot expand to 1073741824 bytes"), std::string::npos) << refused.err;
    ::getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(static_cast<std::uint64_t>(usage.ru_maxrss) * 1024, baselinePeak + (std::uint64_t{256} << 20));
}

// Temporaries "<state>.tmp.<pid>.<n>" of writers that are gone go at start, in the state folder (of
// ".wexorsav" states) and beside the quick-state file (of it); a live writer's, a link, and files of
// other names stay.
TEST_F(StateFileRun, DeadWritersTemporariesAreSweptAtStart) {
    const std::string dead = std::to_string(DeadProcessId());
    const std::string live = std::to_string(::getpid());
    const fs::path states = work_ / "savestates";  // beside the save-data folder
    const fs::path quick = work_ / "quick";
    fs::create_directories(states);
    fs::create_directories(quick);
    bootstrap_test::WriteText(work_ / "victim", "victim");
    const struct {
        fs::path path;
        bool link;
        bool swept;
    } files[] = {
        {states / ("state-a.wexorsav.tmp." + dead + ".0"), false, true},
        {states / ("state-b+settings.wexorsav.tmp." + dead + ".17"), false, true},
        {states / ("state-a.wexorsav.tmp." + live + ".1"), false, false},
        {states / ("state-c.wexorsav.tmp." + dead + ".2"), true, false},
        {states / ("notes.txt.tmp." + dead + ".0"), false, false},
        {states / ("state-a.wexorsav.tmp." + dead), false, false},
        {quick / ("q.state.tmp." + dead + ".3"), false, true},
        {quick / ("other.state.tmp." + dead + ".3"), false, false},
    };
    for (const auto& file : files) {
        if (file.link) {
            fs::create_symlink(work_ / "victim", file.path);
        } else {
            bootstrap_test::WriteText(file.path, "half a state");
        }
    }
    ASSERT_EQ(Launch({"--frames", "2"}).status, 0);
    ASSERT_EQ(Launch({"--frames", "2", "--quick-state", (quick / "q.state").string()}).status, 0);
    for (const auto& file : files) {
        SCOPED_TRACE(file.path.filename().string());
        EXPECT_EQ(fs::exists(fs::symlink_status(file.path)), !file.swept);
    }
    EXPECT_EQ(bootstrap_test::ReadText(work_ / "victim"), "victim");
}

}  // namespace
