// The small-file reader against what can sit at a path: only a regular file within the bound is read,
// and nothing at the path ever blocks the read or makes it grow without end.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/vuri/support/HostileFile.h"
#include "tests/vuri/support/TempDir.h"
#include "vuri/utils/filesystemtools/RegularFile.h"

namespace {

namespace fs = std::filesystem;
using Vuri::RegularFileStatus;
using vuri_test::HostileKind;

// Each case gets a fresh folder and one unusual entry at the path. All of them are refused, but
// for different reasons.
TEST(RegularFileTest, ReadsRegularFilesAndRefusesEverythingElse) {
    struct Case {
        HostileKind kind;
        const char* reason;
        bool regular;
    };
    const Case cases[] = {
        {HostileKind::Folder, "is a folder", false},
        {HostileKind::Fifo, "is not a regular file", false},
        {HostileKind::LinkToDevice, "is not a regular file", false},
        {HostileKind::LinkToFifo, "is not a regular file", false},
        {HostileKind::Sparse3GiB, "is larger than 4194304 bytes", true},
    };
    // The sparse file is the one case with regularFile true: its kind is accepted and only its
    // size is refused. So the flag tells a wrong kind from a file that is too big, which the
    // status alone does not.
    for (const Case& c : cases) {
        SCOPED_TRACE(vuri_test::HostileName(c.kind));
        vuri_test::TempDir dir;
        const fs::path path = dir.Path() / "settings.json";
        ASSERT_TRUE(vuri_test::MakeHostile(path, c.kind));
        const Vuri::RegularFileRead read = Vuri::ReadRegularFile(path, Vuri::kSmallFileMaxBytes);
        EXPECT_EQ(read.status, RegularFileStatus::Refused);
        EXPECT_EQ(read.reason, c.reason);
        EXPECT_EQ(read.regularFile, c.regular);
        // A refusal hands back no partial contents, not even for the oversized file.
        EXPECT_TRUE(read.contents.empty());
    }
}

TEST(RegularFileTest, MissingEmptyLinkedAndReadOnlyFiles) {
    vuri_test::TempDir dir;
    const fs::path missing = dir.Path() / "missing.json";
    EXPECT_EQ(Vuri::ReadRegularFile(missing, 16).status, RegularFileStatus::Missing);
    // The link exists but its target does not, and that counts as Missing, not Refused.
    fs::create_symlink(dir.Path() / "nowhere", dir.Path() / "dangling.json");
    EXPECT_EQ(Vuri::ReadRegularFile(dir.Path() / "dangling.json", 16).status, RegularFileStatus::Missing);

    vuri_test::WriteFile(dir.Path() / "empty.json", "");
    // Zero bytes is a successful read, so callers must tell empty from missing by the status and
    // not by the contents.
    const Vuri::RegularFileRead empty = Vuri::ReadRegularFile(dir.Path() / "empty.json", 16);
    EXPECT_EQ(empty.status, RegularFileStatus::Read);
    EXPECT_EQ(empty.contents, "");

    // The length is given because the literal holds a zero byte: five characters, the zero and the
    // closing brace make 7. Without it the string would end at the zero.
    vuri_test::WriteFile(dir.Path() / "user.json", std::string("{\"a\":\0}", 7));
    fs::create_symlink(dir.Path() / "user.json", dir.Path() / "linked.json");
    const Vuri::RegularFileRead linked = Vuri::ReadRegularFile(dir.Path() / "linked.json", 16);
    EXPECT_EQ(linked.status, RegularFileStatus::Read);
    EXPECT_EQ(linked.contents, std::string("{\"a\":\0}", 7));  // every byte, a zero too

    // Replaces all permission bits with owner read, so the reader must manage without write
    // access. The bound checks below use the same file.
    fs::permissions(dir.Path() / "user.json", fs::perms::owner_read);
    EXPECT_EQ(Vuri::ReadRegularFile(dir.Path() / "user.json", 16).status, RegularFileStatus::Read);

    // The bound is inclusive.
    EXPECT_EQ(Vuri::ReadRegularFile(dir.Path() / "user.json", 7).status, RegularFileStatus::Read);
    // One byte under the file's 7 is enough to refuse it, and size still reports the full 7, not
    // the bound.
    const Vuri::RegularFileRead over = Vuri::ReadRegularFile(dir.Path() / "user.json", 6);
    EXPECT_EQ(over.status, RegularFileStatus::Refused);
    EXPECT_EQ(over.reason, "is larger than 6 bytes");
    EXPECT_EQ(over.size, 7u);
}

}  // namespace
