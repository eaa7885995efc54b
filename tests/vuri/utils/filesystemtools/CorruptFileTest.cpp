// Files moved aside keep their own names.

#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "tests/vuri/support/CorruptAsideName.h"
#include "tests/vuri/support/TempDir.h"
#include "vuri/utils/filesystemtools/CorruptFile.h"

namespace {

using vuri_test::ReadFile;
using vuri_test::TempDir;
using vuri_test::WriteFile;

// Two damaged files of one name in a row (usually within one second) are both kept; a link keeps
// pointing where it did while its target is moved.
TEST(CorruptFileTest, EveryMovedFileKeepsItsOwnName) {
    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "real");
    std::filesystem::create_symlink("real/f.json", dir.Path() / "f.json");

    std::filesystem::path moved[2];
    for (int i = 0; i < 2; ++i) {
        WriteFile(dir.Path() / "real/f.json", "damaged " + std::to_string(i));
        std::error_code error;
        moved[i] = Vuri::MoveCorruptFileAside(dir.Path() / "f.json", error);
        ASSERT_FALSE(error) << error.message();
        EXPECT_EQ(moved[i].parent_path(), dir.Path() / "real");
        EXPECT_TRUE(vuri_test::IsCorruptAsideName(moved[i].filename().string(), "f.json", true)) << moved[i];
        EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "f.json"));
    }
    EXPECT_NE(moved[0], moved[1]);
    EXPECT_EQ(ReadFile(moved[0]), "damaged 0");
    EXPECT_EQ(ReadFile(moved[1]), "damaged 1");

    std::error_code error;
    EXPECT_TRUE(Vuri::MoveCorruptFileAside(dir.Path() / "f.json", error).empty());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

}  // namespace
