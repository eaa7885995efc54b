// Atomic configuration writes: the old file survives every failure, links and temporaries, two writers.

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"
#include "vuri/config/Config.h"
#include "vuri/config/ConfigFileWriter.h"

namespace {

using vuri_test::ReadFile;
using vuri_test::TempDir;
using vuri_test::WriteFile;

std::size_t CountEntries(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++count;
    }
    return count;
}

TEST(ConfigFileWriterTest, ReplacesTheFileWhole) {
    TempDir dir;
    WriteFile(dir.Path() / "f.json", "old contents that are longer");
    const auto result = Vuri::WriteConfigFileAtomically(dir.Path() / "f.json", "new");
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(ReadFile(dir.Path() / "f.json"), "new");
    EXPECT_EQ(CountEntries(dir.Path()), 1u);

    const auto empty = Vuri::WriteConfigFileAtomically("", "x");
    EXPECT_FALSE(empty.success);
    EXPECT_EQ(empty.message, "empty config path");
}

TEST(ConfigFileWriterTest, FailedRenameKeepsTheOldTargetAndRemovesTheTemporary) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "target.json" / "child");
    const auto result = Vuri::WriteConfigFileAtomically(dir.Path() / "target.json", "data");
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message.rfind("unable to replace " + dir.File("target.json") + ": ", 0), 0u) << result.message;
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "target.json" / "child"));
    EXPECT_EQ(CountEntries(dir.Path()), 1u);
}

// A folder the process cannot write to: the save fails and the old file is kept as it was.
TEST(ConfigFileWriterTest, ReadOnlyFolderFailsTheSaveAndKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.File("settings.json");
    WriteFile(path, R"({"Old": 1})");
    Vuri::Config config(path);
    config.SetInt("New", 2);

    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (access(dir.Path().c_str(), W_OK) == 0) {
        GTEST_SKIP() << "this user can write to read-only folders (root); see the file-size limit case";
    }
    EXPECT_FALSE(config.Save());
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(ReadFile(path), R"({"Old": 1})");
    EXPECT_EQ(CountEntries(dir.Path()), 1u);
}

// The same guarantee when the write itself fails half-way, which even root cannot bypass: a
// file-size limit below the new contents. Process-wide, so it runs in its own process.
TEST(ConfigFileWriterTest, FailedWriteKeepsTheOldFile) {
    WEXOR_REQUIRE_ISOLATED("vuri_config_write_failure");
    TempDir dir;
    const std::string path = dir.File("settings.json");
    const std::string old = R"({"Old": 1})";
    WriteFile(path, old);
    Vuri::Config config(path);
    config.SetString("Big", std::string(8192, 'x'));

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const auto direct = Vuri::WriteConfigFileAtomically(path, std::string(4096, 'y'));
    const bool saved = config.Save();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);

    EXPECT_FALSE(direct.success);
    EXPECT_EQ(direct.message.rfind("unable to write temporary " + path + ".tmp.", 0), 0u) << direct.message;
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(CountEntries(dir.Path()), 1u);
}

// A configuration kept elsewhere through a link stays linked: the file the link ends at is replaced.
TEST(ConfigFileWriterTest, WritingThroughLinksReplacesTheirTarget) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // (link, what it points to)
        const char* target;                                      // where the contents must land
    };
    const Case cases[] = {
        {"relative link", {{"settings.json", "real/settings.json"}}, "real/settings.json"},
        {"chain of links", {{"settings.json", "hop.json"}, {"hop.json", "real/settings.json"}}, "real/settings.json"},
        {"dangling link", {{"settings.json", "real/new.json"}}, "real/new.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directory(dir.Path() / "real");
        WriteFile(dir.Path() / "real/settings.json", "old");
        for (const auto& [link, pointsTo] : c.links) {
            std::filesystem::create_symlink(pointsTo, dir.Path() / link);
        }
        const auto result = Vuri::WriteConfigFileAtomically(dir.Path() / "settings.json", "new");
        EXPECT_TRUE(result.success) << result.message;
        EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "settings.json"));
        EXPECT_EQ(ReadFile(dir.Path() / c.target), "new");
        EXPECT_EQ(CountEntries(dir.Path() / "real"), std::string(c.target) == "real/settings.json" ? 1u : 2u);
        EXPECT_EQ(CountEntries(dir.Path()), 1u + c.links.size());
    }

    // The configuration object goes the same way, an absolute link included.
    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "real");
    std::filesystem::create_symlink(dir.Path() / "real/c.json", dir.Path() / "c.json");
    Vuri::Config config(dir.File("c.json"));
    config.SetInt("A", 1);
    ASSERT_TRUE(config.Save());
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "c.json"));
    EXPECT_EQ(ReadFile(dir.Path() / "real/c.json"), "{\n    \"A\": 1\n}");

    // A loop of links has no target: the write fails and creates nothing.
    std::filesystem::create_symlink("loop-b", dir.Path() / "loop-a");
    std::filesystem::create_symlink("loop-a", dir.Path() / "loop-b");
    const auto loop = Vuri::WriteConfigFileAtomically(dir.Path() / "loop-a", "x");
    EXPECT_FALSE(loop.success);
    EXPECT_EQ(loop.message.rfind("unable to replace " + dir.File("loop-a") + ": ", 0), 0u) << loop.message;
    EXPECT_EQ(CountEntries(dir.Path()), 4u);
}

// A temporary name is taken exclusively: a file already there under the next name is another
// writer's (or a leftover) and is neither truncated nor renamed into place.
TEST(ConfigFileWriterTest, TemporariesAreCreatedExclusively) {
    TempDir dir;
    const std::string path = dir.File("settings.json");
    const std::string unreachable = dir.File("missing/x.json");
    const auto probe = Vuri::WriteConfigFileAtomically(unreachable, "x");
    const std::string prefix = "unable to open temporary " + unreachable + ".tmp.";
    ASSERT_EQ(probe.message.rfind(prefix, 0), 0u) << probe.message;
    const unsigned long long next = std::stoull(probe.message.substr(prefix.size())) + 1;
    EXPECT_EQ(probe.message.substr(prefix.size()), std::to_string(next - 1) + "." + std::to_string(getpid()));

    const std::string decoy = path + ".tmp." + std::to_string(next) + "." + std::to_string(getpid());
    WriteFile(decoy, "someone else's");
    ASSERT_TRUE(Vuri::WriteConfigFileAtomically(path, "mine").success);
    EXPECT_EQ(ReadFile(path), "mine");
    EXPECT_EQ(ReadFile(decoy), "someone else's");
    EXPECT_EQ(CountEntries(dir.Path()), 2u);
}

// Two processes saving one file at once: a reader only ever finds one writer's whole contents.
TEST(ConfigFileWriterTest, TwoProcessesWritingOneFileNeverExposeAPartialFile) {
    TempDir dir;
    const std::string path = dir.File("settings.json");
    const std::string mine = "{\"writer\": \"parent\", \"pad\": \"" + std::string(8192, 'p') + "\"}";
    const std::string theirs = "{\"writer\": \"child\", \"pad\": \"" + std::string(4096, 'c') + "\"}";
    constexpr int kRounds = 200;
    ASSERT_TRUE(Vuri::WriteConfigFileAtomically(path, mine).success);

    // Both processes start from the same temporary counter, as two runtimes started alike would.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok = true;
        for (int i = 0; i < kRounds; ++i) {
            ok = Vuri::WriteConfigFileAtomically(path, theirs).success && ok;
        }
        _exit(ok ? 0 : 1);
    }
    int failedWrites = 0;
    int badReads = 0;
    for (int i = 0; i < kRounds; ++i) {
        failedWrites += Vuri::WriteConfigFileAtomically(path, mine).success ? 0 : 1;
        const std::string seen = ReadFile(path);
        badReads += seen == mine || seen == theirs ? 0 : 1;
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(failedWrites, 0);
    EXPECT_EQ(badReads, 0);
    EXPECT_EQ(CountEntries(dir.Path()), 1u);
}

// Temporaries an interrupted writer left behind go when the configuration starts; those of a
// process that still runs, and everything not of this file's pattern, stay.
TEST(ConfigFileWriterTest, StaleTemporariesAreRemovedAtStart) {
    TempDir dir;
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) {
        _exit(0);
    }
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone);
    const std::string live = std::to_string(getppid());
    const std::string own = std::to_string(getpid());

    WriteFile(dir.Path() / "settings.json", R"({"A": 1})");
    const std::vector<std::string> stale = {"settings.json.tmp.4", "settings.json.tmp.5." + dead};
    const std::vector<std::string> kept = {
        "settings.json.tmp.6." + live,          "settings.json.tmp.7." + own, "settings.json.tmp.x",
        "settings.json.tmp.8." + dead + ".bak", "other.json.tmp.3",           "settings.json.tmp-9",
    };
    for (const std::string& name : stale) {
        WriteFile(dir.Path() / name, "partial");
    }
    for (const std::string& name : kept) {
        WriteFile(dir.Path() / name, "keep");
    }
    std::filesystem::create_directory(dir.Path() / ("settings.json.tmp.10." + dead));

    Vuri::Config config(dir.File("settings.json"));
    EXPECT_EQ(config.GetInt("A", 0), 1);
    for (const std::string& name : stale) {
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / name)) << name;
    }
    for (const std::string& name : kept) {
        EXPECT_EQ(ReadFile(dir.Path() / name), "keep") << name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / ("settings.json.tmp.10." + dead)));
}

}  // namespace
