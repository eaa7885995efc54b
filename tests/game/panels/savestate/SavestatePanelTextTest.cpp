// The "Save states" tab's display texts and rules as tables: byte counts, file times, the listing's
// refresh policy, where the browser opens, what it lists and in which order, and the path text's cut.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/panels/savestate/SavestatePanelText.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace WexorNativeGame;

TEST(SavestatePanelText, ByteCountsSwitchToGigabytesAtOneGibibyte) {
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0.0 MB"},
        {5242880, "5.0 MB"},
        {(std::uint64_t{1} << 30) - 1, "1024.0 MB"},
        {std::uint64_t{1} << 30, "1.00 GB"},
        {std::uint64_t{3} << 31, "6.00 GB"},
        {~std::uint64_t{0}, "17179869184.00 GB"},  // a size that could not be read
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SavestateByteCountText(c.bytes), c.text) << c.bytes;
    }
}

TEST(SavestatePanelText, FileTimesReadInLocalTime) {
    WEXOR_REQUIRE_ISOLATED("game_savestate_panel_times");
    // 2031-04-12 09:15:02 UTC on the system clock; the file was written 90.6 s before.
    const auto systemNow = std::chrono::system_clock::from_time_t(1933751702);
    const fs::file_time_type fileNow = fs::file_time_type::clock::now();
    EXPECT_EQ(SavestateFileTimeText(fileNow - std::chrono::milliseconds(90600), fileNow, systemNow),
              "2031-04-12 09:13:31");
    EXPECT_EQ(SavestateFileTimeText(fileNow, fileNow, systemNow), "2031-04-12 09:15:02");
}

TEST(SavestatePanelText, TheListingIsReadAtMostEveryTwoSecondsPerFolder) {
    using namespace std::chrono_literals;
    const std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
    const struct {
        bool force;
        const char* folder;
        std::chrono::nanoseconds age;
        bool due;
    } cases[] = {
        {false, "states", 0ns, false}, {false, "states", 1999999999ns, false},
        {false, "states", 2s, true},   {false, "other", 0ns, true},  // a folder change lists at once
        {true, "states", 0ns, true},                                 // "Refresh"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(SavestateListingDue(c.force, c.folder, "states", at, at + c.age), c.due) << c.age.count();
    }
    // A reset time (the epoch) forces the next listing.
    EXPECT_TRUE(SavestateListingDue(false, "states", "states", {}, at));
}

TEST(SavestatePanelText, TheBrowserOpensAtTheNearestExistingFolder) {
    vuri_test::TempDir dir;
    fs::create_directories(dir.Path() / "a");
    std::ofstream(dir.Path() / "a" / "file") << "x";
    EXPECT_EQ(NearestExistingFolder(dir.Path() / "a" / "not" / "yet"), dir.Path() / "a");
    EXPECT_EQ(NearestExistingFolder(dir.Path() / "a"), dir.Path() / "a");
    EXPECT_EQ(NearestExistingFolder(dir.Path() / "a" / "file"), dir.Path() / "a");
    EXPECT_EQ(NearestExistingFolder(dir.Unreachable("x")), dir.Path());
    // A top-level folder that no one made: the walk ends at the root. Its name is picked so that it does
    // not exist here, whatever this machine holds.
    std::string topLevel = "/wexor-no-such-folder";
    while (fs::exists(topLevel)) {
        topLevel += "-";
    }
    EXPECT_EQ(NearestExistingFolder(fs::path(topLevel) / "x"), fs::path("/"));
    EXPECT_EQ(NearestExistingFolder("relative-missing-folder"), fs::current_path());
    EXPECT_EQ(NearestExistingFolder(""), fs::current_path());
}

TEST(SavestatePanelText, TheBrowserListsFoldersFirstThenStateFilesByName) {
    vuri_test::TempDir dir;
    for (const char* folder : {"b", "A", "a.wexorsav"}) {
        fs::create_directories(dir.Path() / folder);
    }
    for (const char* file : {"z.wexorsav", "c.wexorsav", "x.WEXORSAV", "notes.txt"}) {
        std::ofstream(dir.Path() / file) << "x";
    }
    fs::create_directory_symlink(dir.Path() / "b", dir.Path() / "link");
    const auto names = [](const std::vector<fs::directory_entry>& entries) {
        std::vector<std::string> out;
        for (const fs::directory_entry& entry : entries) {
            out.push_back(entry.path().filename().string());
        }
        return out;
    };
    std::string error = "stale";
    EXPECT_EQ(names(SavestateBrowserEntries(dir.Path(), false, &error)),
              (std::vector<std::string>{"A", "a.wexorsav", "b", "link"}));
    EXPECT_EQ(error, "");
    EXPECT_EQ(names(SavestateBrowserEntries(dir.Path(), true, &error)),
              (std::vector<std::string>{"A", "a.wexorsav", "b", "link", "c.wexorsav", "z.wexorsav"}));
    // A folder that cannot be read: the system's message and nothing listed.
    EXPECT_TRUE(SavestateBrowserEntries(dir.Path() / "missing", true, &error).empty());
    EXPECT_NE(error, "");
}

TEST(SavestatePanelText, ThePathTextIsCutOnACharacterBoundary) {
    const std::string e = "\xC3\xA9";         // é, two bytes
    const std::string euro = "\xE2\x82\xAC";  // €, three bytes
    const struct {
        std::string text;
        std::size_t limit;
        std::string cut;
    } cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {"a" + e, 2, "a"},
        {"a" + e, 3, "a" + e},
        {"ab" + euro, 3, "ab"},
        {"ab" + euro, 4, "ab"},
        {"ab" + euro, 5, "ab" + euro},
        {std::string(1022, 'x') + e, 1023, std::string(1022, 'x')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(CutUtf8(c.text, c.limit)), c.cut) << c.text.size() << " " << c.limit;
    }
}

}  // namespace
