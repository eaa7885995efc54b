#include <csignal>
#include <filesystem>
#include <string>

#include <sys/resource.h>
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

size_t CountEntries(const std::filesystem::path& folder) {
    size_t count = 0;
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

}  // namespace
