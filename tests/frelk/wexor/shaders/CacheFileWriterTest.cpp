// The cache file writer's failures that hold for every user, root included: a parent path through a
// regular file, and a write cut short by a file-size limit (its own process). Either way the old target
// stays as it was and no temporary file is left. Folders it creates are the user's alone.
#include "frelk/wexor/shaders/CacheFileWriter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"

namespace Frelk::Renderer {
namespace {

namespace fs = std::filesystem;

std::size_t CountEntries(const fs::path& folder) {
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(folder)) {
        ++entries;
    }
    return entries;
}

mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 0777 : 0;
}

TEST(CacheFileWriterTest, WritesHeaderThenPayloadAndCreatesUserOnlyFolders) {
    const vuri_test::TempDir dir;
    const fs::path target = dir.Path() / "a" / "b" / "entry.bin";
    const std::vector<std::uint8_t> header{'H', 'D'};
    const std::vector<std::uint8_t> payload{'p', 'a', 'y'};
    std::string error = "stale";
    ASSERT_TRUE(WriteCacheFileAtomically(target, header, payload, &error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(vuri_test::ReadFile(target), "HDpay");
    EXPECT_EQ(ModeOf(dir.Path() / "a"), 0700u);
    EXPECT_EQ(ModeOf(dir.Path() / "a" / "b"), 0700u);
    // A folder that exists keeps its mode.
    fs::permissions(dir.Path() / "a", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    ASSERT_TRUE(WriteCacheFileAtomically(target, {}, payload, nullptr));
    EXPECT_EQ(vuri_test::ReadFile(target), "pay");
    EXPECT_EQ(ModeOf(dir.Path() / "a"), 0750u);
    EXPECT_EQ(CountEntries(dir.Path()), 3u);
}

TEST(CacheFileWriterTest, AParentPathThroughARegularFileFailsWithTheFileSystemsMessage) {
    const vuri_test::TempDir dir;
    vuri_test::WriteFile(dir.Path() / "plain", "old");
    for (const fs::path target : {dir.Path() / "plain" / "entry.bin", dir.Path() / "plain" / "deeper" / "entry.bin"}) {
        SCOPED_TRACE(target.string());
        std::string error;
        EXPECT_FALSE(WriteCacheFileAtomically(target, {}, std::vector<std::uint8_t>{1, 2, 3}, &error));
        EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
        EXPECT_NE(error.find((dir.Path() / "plain").string()), std::string::npos) << error;
        EXPECT_EQ(vuri_test::ReadFile(dir.Path() / "plain"), "old");
        EXPECT_EQ(CountEntries(dir.Path()), 1u);
    }
}

// A file-size limit below the new contents fails the write itself, which even root cannot bypass.
// Process-wide, so it runs in its own process.
TEST(CacheFileWriterTest, AWriteCutShortKeepsTheOldTargetAndLeavesNoTemporary) {
    WEXOR_REQUIRE_ISOLATED("frelk_shaders_cache_write_failure");
    const vuri_test::TempDir dir;
    const fs::path target = dir.Path() / "entry.bin";
    vuri_test::WriteFile(target, "old entry");
    const std::vector<std::uint8_t> header(40, 7);
    const std::vector<std::uint8_t> payload(64 * 1024, 9);

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string error;
    const bool written = WriteCacheFileAtomically(target, header, payload, &error);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);

    EXPECT_FALSE(written);
    EXPECT_EQ(error, "cache write failed");
    EXPECT_EQ(vuri_test::ReadFile(target), "old entry");
    EXPECT_EQ(CountEntries(dir.Path()), 1u);
}

}  // namespace
}  // namespace Frelk::Renderer
