// The save-data archive refuses every path that leaves the save folder through a link.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/services/fs/support/FsTestSession.h"

namespace {

using namespace fs_test;
namespace fs = std::filesystem;

// Links inside the save folder that lead out of it, to a folder and a file holding someone else's data.
struct Escape {
    fs::path outside_dir;
    fs::path outside_file;
};

// The outside folder is a sibling of the save folder and holds a single entry, the victim file.
// The test counts its entries later to notice anything created there, so a new entry here has to
// be reflected in that count.
Escape PlantLinks(const fs::path& save_dir) {
    const fs::path outside = save_dir.parent_path() / "outside";
    fs::create_directories(outside);
    fs::create_directories(save_dir);
    WriteHostFile(outside / "victim", "not yours");
    fs::create_directory_symlink(outside, save_dir / "dir_link");
    fs::create_symlink(outside / "victim", save_dir / "file_link");
    // The target does not exist; creating a file through this link would make one outside.
    fs::create_symlink(outside / "new_target", save_dir / "dangling_link");
    WriteHostFile(save_dir / "inside.sav", "inside");
    // A relative target is resolved from the folder the link is in, so this one stays inside.
    fs::create_symlink("inside.sav", save_dir / "inside_link");
    return {outside, outside / "victim"};
}

TEST(FsSaveConfinement, LinksOutOfTheSaveFolderAreRefusedForEveryOperation) {
    FsTestSession fs;
    const std::uint64_t archive = fs.OpenArchive();
    const Escape escape = PlantLinks(fs.SaveDir());

    struct OpenCase {
        const char* path;
        std::uint32_t flags;
    };
    // Flags 6 go with the paths whose target does not exist yet, where following the link would
    // create a file outside.
    for (const OpenCase& test : std::vector<OpenCase>{{"file_link", 1},
                                                      {"file_link", 3},
                                                      {"dir_link/victim", 1},
                                                      {"dir_link/created", 6},
                                                      {"dangling_link", 6}}) {
        SCOPED_TRACE(test.path);
        const OpenResult result = fs.OpenFile(archive, Text(test.path), test.flags);
        // Opening has its own refusal code; creating and deleting through an outward link share
        // another one.
        EXPECT_EQ(result.result, 0xC8804470u);
        EXPECT_EQ(result.handle, 0u);
    }
    for (const char* path : {"dir_link/created", "dangling_link"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fs.CreateFile(archive, Text(path), 8), 0xD9004676u);
    }
    // The links themselves cannot be deleted either, although that would leave the outside data
    // alone.
    for (const char* path : {"file_link", "dir_link/victim", "dir_link"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fs.DeleteFile(archive, Text(path)), 0xD9004676u);
    }
    EXPECT_EQ(ReadHostFile(escape.outside_file), "not yours");
    // One entry means just the victim: neither "created" nor "new_target" has appeared.
    EXPECT_EQ(std::distance(fs::directory_iterator(escape.outside_dir), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_symlink(fs.SaveDir() / "file_link"));

    // A link that stays inside works, and writing through it keeps the link a link.
    const OpenResult inside = fs.OpenFile(archive, Text("inside_link"), 3);
    ASSERT_EQ(inside.result, 0u);
    fs.Write(inside.handle, 0, "INSIDE");
    EXPECT_EQ(fs.Reply(2)[1], 0u);
    // The commit has to replace the file the link points to. Replacing the name that was opened
    // would turn the link into a plain file and leave inside.sav with its old content.
    fs.Flush(inside.handle);
    EXPECT_TRUE(fs::is_symlink(fs.SaveDir() / "inside_link"));
    EXPECT_EQ(ReadHostFile(fs.SaveDir() / "inside.sav"), "INSIDE");
}

TEST(FsSaveConfinement, AnOpenFileReplacedByALinkOutIsNoLongerReachable) {
    FsTestSession fs;
    const std::uint64_t archive = fs.OpenArchive();
    const Escape escape = PlantLinks(fs.SaveDir());
    const OpenResult file = fs.OpenFile(archive, Text("swap.sav"), 3);
    ASSERT_EQ(file.result, 0u);
    // The session is already open, so a check made at open time alone would miss this swap. The
    // path must be checked again on later requests.
    fs::remove(fs.SaveDir() / "swap.sav");
    fs::create_symlink(escape.outside_file, fs.SaveDir() / "swap.sav");

    for (const std::uint32_t header : {0x08040000u, 0x080200C2u, 0x08030102u, 0x08050080u}) {
        SCOPED_TRACE(header);
        if (header == 0x08030102u) {
            fs.Write(file.handle, 0, "owned");
        } else if (header == 0x080200C2u) {
            fs.Read(file.handle, 0, 4);
        } else if (header == 0x08050080u) {
            // If the link were followed, a size of 0 would empty the victim file.
            fs.SetSize(file.handle, 0);
        } else {
            fs.GetSize(file.handle);
        }
        // All four operations, reading the size included, fail in the reply with the same result.
        EXPECT_EQ(fs.Reply(2)[1], 0xD9604400u);
        EXPECT_NE(fs.LastEventName().find(":Unserved:stat-failed"), std::string::npos);
    }
    EXPECT_EQ(ReadHostFile(escape.outside_file), "not yours");
}

}  // namespace
