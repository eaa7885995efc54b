// The atomic writer replaces regular files only: whatever else sits at the target, also at the end of
// a link, stays as it was, and the failure names what it is.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/vuri/support/HostileFile.h"
#include "tests/vuri/support/TempDir.h"
#include "vuri/utils/filesystemtools/AtomicFile.h"

namespace {

namespace fs = std::filesystem;
using vuri_test::HostileKind;

// Counts direct children only, with no recursion. The tests use it to notice a temporary file left
// next to the target.
std::size_t EntriesIn(const fs::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

TEST(AtomicFileTest, NeverReplacesWhatIsNotARegularFile) {
    struct Case {
        HostileKind kind;
        const char* message;
    };
    const Case cases[] = {
        {HostileKind::Folder, "the target is a folder, not a regular file"},
        {HostileKind::Fifo, "the target is a FIFO, not a regular file"},
        {HostileKind::LinkToDevice, "the target is a character device, not a regular file"},
        {HostileKind::LinkToFifo, "the target is a FIFO, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vuri_test::HostileName(c.kind));
        vuri_test::TempDir dir;
        const fs::path path = dir.Path() / "config.json";
        ASSERT_TRUE(vuri_test::MakeHostile(path, c.kind));
        // KindAt reports a link as a link, as the last test shows, so the path is resolved first.
        // In the two link cases the comparison then looks at the device or FIFO itself.
        const fs::path end = fs::canonical(path);
        const fs::file_type before = vuri_test::KindAt(end);
        // Counted after MakeHostile, so whatever that call put in the folder belongs to the
        // baseline.
        const std::size_t entries = EntriesIn(dir.Path());

        const Vuri::AtomicWriteOutcome outcome = Vuri::WriteFileAtomically(path, "{}", Vuri::ProcessTemporaryName);
        // The refusal must come from the replace step and not from an earlier one, so the entry
        // count below also shows that the temporary was removed on this failure path.
        EXPECT_EQ(outcome.stage, Vuri::AtomicWriteStage::Replace);
        EXPECT_EQ(outcome.error.message(), c.message);
        EXPECT_EQ(vuri_test::KindAt(end), before);
        EXPECT_EQ(EntriesIn(dir.Path()), entries);  // no temporary left
    }
}

TEST(AtomicFileTest, ADeviceNodeAtThePathStays) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can make a device node";
    }
    vuri_test::TempDir dir;
    // Here the device node is the target itself, while the case table above reaches a device only
    // through a link.
    const fs::path node = vuri_test::ZeroDevice(dir.Path());
    const Vuri::AtomicWriteOutcome outcome = Vuri::WriteFileAtomically(node, "{}", Vuri::ProcessTemporaryName);
    EXPECT_FALSE(outcome.Succeeded());
    EXPECT_EQ(vuri_test::KindAt(node), fs::file_type::character);
}

TEST(AtomicFileTest, RegularFilesAndLinksToThemAreReplaced) {
    vuri_test::TempDir dir;
    const fs::path user = dir.Path() / "user.json";
    vuri_test::WriteFile(user, "old");
    fs::create_symlink(user, dir.Path() / "link.json");
    // The write has to land in user.json. Renaming over link.json itself would leave "old" in the
    // target and turn the link into a regular file, which the next two checks would catch.
    ASSERT_TRUE(Vuri::WriteFileAtomically(dir.Path() / "link.json", "new", Vuri::ProcessTemporaryName).Succeeded());
    EXPECT_EQ(vuri_test::ReadFile(user), "new");
    EXPECT_EQ(vuri_test::KindAt(dir.Path() / "link.json"), fs::file_type::symlink);
    ASSERT_TRUE(Vuri::WriteFileAtomically(dir.Path() / "fresh.json", "made", Vuri::ProcessTemporaryName).Succeeded());
    EXPECT_EQ(vuri_test::ReadFile(dir.Path() / "fresh.json"), "made");
    // The three are user.json, link.json and fresh.json; a fourth would be a leftover temporary.
    EXPECT_EQ(EntriesIn(dir.Path()), 3u);
}

}  // namespace
