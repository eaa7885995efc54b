// The savestate library in temporary folders: names made with an injected clock, the preferences file as
// written and as read back damaged, folder choice, quick-state mode, listing order and the mailbox.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/savestate/NativeA32SavestateFile.h"
#include "game/savestate/SavestateLibrary.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/HostileFile.h"
#include "tests/vuri/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace WexorNativeGame;
using vuri_test::ReadFile;
using vuri_test::TempDir;

// 2031-04-12 09:15:02 UTC, and half a second later (still the same second).
const std::chrono::system_clock::time_point kNow = std::chrono::system_clock::from_time_t(1933751702);

// Replaces whatever the file held. The stream is a temporary that closes at the end of the
// statement, so the bytes can be read back on return. The parent folder must exist, since opening
// a stream does not create one.
void Touch(const fs::path& path, const std::string& text = "x") {
    std::ofstream(path, std::ios::binary) << text;
}

// Names are chosen by looking at what is in the folder, so the test has to create a file after
// taking a name to make the next call move on to "-2" and then "-3".
TEST(SavestateLibrary, NamesTwoSavesInOneSecondWithAndWithoutSettings) {
    WEXOR_REQUIRE_ISOLATED("game_savestate_library_names");
    TempDir dir;
    SavestateLibrary library(dir.Path() / "savestates.json", dir.Path() / "states", {});
    fs::create_directories(dir.Path() / "states");
    // The second pass starts again without a number although the first left files for the same
    // second: "+settings" is part of the stem, so the two kinds of name do not collide.
    for (const bool settings : {false, true}) {
        const std::string stem = settings ? "state-2031-04-12_09-15-02+settings" : "state-2031-04-12_09-15-02";
        const fs::path first = library.NewStatePath(settings, kNow);
        EXPECT_EQ(first, dir.Path() / "states" / (stem + ".wexorsav"));
        Touch(first);
        // Half a second later still formats as 09-15-02, so the name collides with the first and
        // takes "-2".
        const fs::path second = library.NewStatePath(settings, kNow + std::chrono::milliseconds(500));
        EXPECT_EQ(second, dir.Path() / "states" / (stem + "-2.wexorsav"));
        Touch(second);
        EXPECT_EQ(library.NewStatePath(settings, kNow).filename(), stem + "-3.wexorsav");
        // The mark must be found in the middle of a name too, as in "+settings-2.wexorsav".
        EXPECT_EQ(SavestateLibrary::NameCarriesSettings(second), settings);
    }
    // A dangling link holds its name too: the publish would refuse it.
    const std::string linked = "state-2031-04-12_09-15-03";
    // The target does not exist, so a check that follows links would call this name free. The
    // library has to look at the link itself to arrive at "-2".
    fs::create_symlink(dir.Path() / "nowhere", dir.Path() / "states" / (linked + ".wexorsav"));
    EXPECT_EQ(library.NewStatePath(false, kNow + std::chrono::seconds(1)).filename(), linked + "-2.wexorsav");
    // The folder is not created for a name.
    SavestateLibrary elsewhere({}, dir.Path() / "missing", {});
    EXPECT_EQ(elsewhere.NewStatePath(false, kNow).filename(), "state-2031-04-12_09-15-02.wexorsav");
    EXPECT_FALSE(fs::exists(dir.Path() / "missing"));
}

// NewStatePath only proposes a name and reserves nothing. The guarantee against overwriting comes
// from publishing with NewName, which fails if the name has been taken meanwhile.
TEST(SavestateLibrary, ANameTakenByAnotherWriterIsNotOverwritten) {
    TempDir dir;
    SavestateLibrary library({}, dir.Path(), {});
    const fs::path name = library.NewStatePath(false, kNow);
    // Another run publishes the same name between our choice and our publish.
    Touch(name, "theirs");
    const std::vector<std::uint8_t> ours = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(ReplaceStateFile(name, ours, &error, SavestatePublish::NewName));
    // Compared with the constant, so a caller can tell a taken name from other failures and ask
    // for another one.
    EXPECT_EQ(error, kSavestateNameTaken);
    EXPECT_EQ(ReadFile(name), "theirs");
    // No temporary is left, and the next name is free.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.Path())) {
        ++files;
    }
    // The one file is the other writer's. A temporary left by the refused publish would raise the
    // count to two.
    EXPECT_EQ(files, 1u);
    // The other writer's file now occupies the plain name, so asking again with the same clock
    // value gives a different one.
    const fs::path next = library.NewStatePath(false, kNow);
    EXPECT_NE(next, name);
    EXPECT_TRUE(ReplaceStateFile(next, ours, &error, SavestatePublish::NewName)) << error;
    EXPECT_EQ(ReadFile(next), std::string("\x01\x02\x03", 3));
    // Replace still replaces: the quick-state file is one file by design.
    EXPECT_TRUE(ReplaceStateFile(name, ours, &error)) << error;
    // Without the NewName argument the same function overwrites an existing file, so code that
    // saves under a fresh name must pass it.
    EXPECT_EQ(ReadFile(name), std::string("\x01\x02\x03", 3));
}

// The first library lives in an inner block and is gone before the second is made, so what the
// second knows can only have come from the file.
TEST(SavestateLibrary, PreferencesAreWrittenSortedIndentedInPlainUtf8) {
    TempDir dir;
    // The "config" folder does not exist yet, so the first write has to create it.
    const fs::path prefs = dir.Path() / "config" / "savestates.json";
    {
        SavestateLibrary library(prefs, dir.Path() / "default", {});
        EXPECT_EQ(library.Directory(), dir.Path() / "default");
        EXPECT_TRUE(library.UsingDefaultDirectory());
        EXPECT_FALSE(library.LastState());
        EXPECT_EQ(library.PreferencesError(), "");
        EXPECT_FALSE(fs::exists(prefs));  // reading writes nothing
        // Starts with old text to show that success clears the caller's string and does not just
        // leave it alone.
        std::string error = "stale";
        ASSERT_TRUE(library.SetDirectory(dir.Path() / "Zustände", &error));
        EXPECT_EQ(error, "");
        // Neither the folder nor the state file exists here. The path is remembered without a
        // check.
        library.SetLastState(dir.Path() / "Zustände" / "état.wexorsav");
    }
    const std::string folder = (dir.Path() / "Zustände").string();
    EXPECT_EQ(ReadFile(prefs),
              "{\n    \"Directory\": \"" + folder + "\",\n    \"LastState\": \"" + folder + "/état.wexorsav\"\n}\n");
    // Read back by the next run.
    SavestateLibrary again(prefs, dir.Path() / "default", {});
    EXPECT_EQ(again.Directory(), dir.Path() / "Zustände");
    EXPECT_FALSE(again.UsingDefaultDirectory());
    ASSERT_TRUE(again.LastState());
    EXPECT_EQ(*again.LastState(), dir.Path() / "Zustände" / "état.wexorsav");
    EXPECT_EQ(again.PreferencesError(), "");
}

TEST(SavestateLibrary, DamagedPreferencesGiveTheDefaults) {
    struct Case {
        const char* text;
        // Tells whether an error is reported. The defaults are used in both cases, so the message
        // is the only difference.
        bool unreadable;
    };
    const Case cases[] = {
        {"[]", true},
        {"not json", true},
        {"{\"Directory\": 7}", true},
        {"{\"LastState\": [\"a\"], \"Directory\": \"\"}", true},
        {"{\"Directory\": null}", true},
        {"{}", false},                                   // missing members read as ""
        {"{\"Other\": 1, \"Directory\": \"\"}", false},  // other members are ignored
    };
    // One member of the wrong type spoils the whole file: the case with a list for "LastState" is
    // reported although its "Directory" is a valid empty string. A null member is also an error,
    // unlike a missing one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        Touch(dir.Path() / "savestates.json", c.text);
        SavestateLibrary library(dir.Path() / "savestates.json", dir.Path() / "default", {});
        EXPECT_EQ(library.Directory(), dir.Path() / "default");
        EXPECT_FALSE(library.LastState());
        EXPECT_EQ(library.PreferencesError(), c.unreadable ? kSavestatePreferencesUnreadable : "");
    }
}

// Whatever sits at the preferences' path, the library is made (nothing throws out of its constructor),
// the defaults are used and one message names the file; nothing that is not a regular file is replaced
// by the next write.
TEST(SavestateLibrary, PreferencesThatAreNotARegularFileGiveTheDefaults) {
    for (const vuri_test::HostileKind kind : vuri_test::kHostileKinds) {
        SCOPED_TRACE(vuri_test::HostileName(kind));
        TempDir dir;
        const fs::path prefs = dir.Path() / "savestates.json";
        ASSERT_TRUE(vuri_test::MakeHostile(prefs, kind));
        // The path is resolved first, so for a link the kind of its target is recorded. The check
        // after the write compares with this.
        const fs::file_type before = vuri_test::KindAt(fs::canonical(prefs));
        // An optional lets the constructor run inside the no-throw check while the library
        // outlives that statement.
        std::optional<SavestateLibrary> library;
        // The last argument is spelled fs::path() because emplace forwards its arguments and
        // cannot deduce a type from empty braces.
        EXPECT_NO_THROW(library.emplace(prefs, dir.Path() / "default", fs::path()));
        ASSERT_TRUE(library);
        EXPECT_EQ(library->Directory(), dir.Path() / "default");
        EXPECT_EQ(library->PreferencesError(),
                  prefs.string() + " " + vuri_test::SmallFileRefusal(kind) + ": " + kSavestatePreferencesUnreadable);
        // A sparse file is still a regular file, so a write may move it aside and replace it. The
        // next test covers that; the kinds checked here must refuse the write.
        if (kind != vuri_test::HostileKind::Sparse3GiB) {
            library->SetLastState(dir.Path() / "a.wexorsav");
            // rfind with position 0 can only match at the start, so this tests a prefix. The rest
            // of the message is left open because it differs by kind.
            EXPECT_EQ(library->PreferencesError().rfind("could not write " + prefs.string() + ": the target is a ", 0),
                      0u)
                << library->PreferencesError();
            EXPECT_EQ(vuri_test::KindAt(fs::canonical(prefs)), before);
        }
    }
}

// A preferences file that was read but not understood (damaged, or of a newer build) is kept byte for
// byte beside it before the first write replaces it; one the reader understood is simply replaced.
TEST(SavestateLibrary, UnreadablePreferencesAreMovedAsideBeforeTheyAreReplaced) {
    // The second text is valid JSON whose "Directory" has an unexpected type. It must be kept just
    // like text that does not parse at all.
    const std::string texts[] = {"not json", "{\"Directory\": {\"path\": \"/states\", \"per_title\": true}}", "[]"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        TempDir dir;
        const fs::path prefs = dir.Path() / "savestates.json";
        Touch(prefs, text);
        SavestateLibrary library(prefs, dir.Path() / "default", {});
        // Loading only records the problem. Nothing is moved until the write below, and its
        // success then clears the message.
        EXPECT_EQ(library.PreferencesError(), kSavestatePreferencesUnreadable);
        library.SetLastState(dir.Path() / "a.wexorsav");
        EXPECT_EQ(library.PreferencesError(), "");
        std::vector<fs::path> kept;
        for (const auto& entry : fs::directory_iterator(dir.Path())) {
            // What follows "corrupt-" is not fixed here, so the copy is found by its prefix.
            if (entry.path().filename().string().rfind("savestates.json.corrupt-", 0) == 0) {
                kept.push_back(entry.path());
            }
        }
        // Stops here if no copy was kept, because the next line reads the first element.
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(ReadFile(kept[0]), text);
        EXPECT_NE(ReadFile(prefs).find("a.wexorsav"), std::string::npos);
    }
    // A sparse file too large to read is kept too (by rename: no byte is copied).
    TempDir dir;
    const fs::path prefs = dir.Path() / "savestates.json";
    ASSERT_TRUE(vuri_test::MakeHostile(prefs, vuri_test::HostileKind::Sparse3GiB));
    SavestateLibrary library(prefs, dir.Path() / "default", {});
    library.SetLastState(dir.Path() / "a.wexorsav");
    std::size_t kept = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        // Adds 1 when both the prefix and the full length match. 3 shifted left by 30 is
        // 3,221,225,472, too large for a signed 32-bit int, hence the 64-bit type.
        kept += entry.path().filename().string().rfind("savestates.json.corrupt-", 0) == 0 &&
                fs::file_size(entry.path()) == (std::uint64_t{3} << 30);
    }
    EXPECT_EQ(kept, 1u);
}

TEST(SavestateLibrary, SetDirectoryAcceptsFoldersAndMissingPathsOnly) {
    TempDir dir;
    const fs::path prefs = dir.Path() / "savestates.json";
    const fs::path defaults = dir.Path() / "default";
    SavestateLibrary library(prefs, defaults, {});
    std::string error;
    Touch(dir.Path() / "plain");
    EXPECT_FALSE(library.SetDirectory(dir.Path() / "plain", &error));
    EXPECT_EQ(error, (dir.Path() / "plain").string() + " is not a folder");
    // A refused folder must leave no trace: no preferences are written and the default stays in
    // use.
    EXPECT_FALSE(fs::exists(prefs));
    EXPECT_TRUE(library.UsingDefaultDirectory());

    // Two missing levels are accepted, since only something that exists and is not a folder is
    // refused.
    EXPECT_TRUE(library.SetDirectory(dir.Path() / "not" / "yet", &error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(library.Directory(), dir.Path() / "not" / "yet");
    EXPECT_FALSE(fs::exists(dir.Path() / "not"));  // the first save makes it

    // The default folder's own path is the default: stored as the empty string.
    EXPECT_TRUE(library.SetDirectory(defaults, nullptr));
    EXPECT_TRUE(library.UsingDefaultDirectory());
    EXPECT_EQ(library.Directory(), defaults);
    // Storing "" and not the path means a later run with another default folder follows that one.
    EXPECT_NE(ReadFile(prefs).find("\"Directory\": \"\""), std::string::npos) << ReadFile(prefs);

    // A link to a folder is a folder.
    fs::create_directories(dir.Path() / "real");
    fs::create_directory_symlink(dir.Path() / "real", dir.Path() / "link");
    EXPECT_TRUE(library.SetDirectory(dir.Path() / "link", &error)) << error;
    // An empty path is the way back to the default folder.
    EXPECT_TRUE(library.SetDirectory({}, &error));
    EXPECT_TRUE(library.UsingDefaultDirectory());
}

// Two kinds of failure are kept apart. The caller's error string is for a refused choice, while a
// failed write is reported through PreferencesError and the choice still holds for this run.
TEST(SavestateLibrary, AFailedPreferencesWriteKeepsTheChoiceAndSaysWhy) {
    TempDir dir;
    // With a regular file where the folder should be, the folder cannot be created, so the write
    // fails even for a user with full rights.
    Touch(dir.Path() / "blocker");  // the preferences' folder is a regular file
    const fs::path prefs = dir.Path() / "blocker" / "savestates.json";
    SavestateLibrary library(prefs, dir.Path() / "default", {});
    std::string error;
    EXPECT_TRUE(library.SetDirectory(dir.Path() / "chosen", &error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(library.Directory(), dir.Path() / "chosen");
    const std::string message = library.PreferencesError();
    // The message names a path ending in ".tmp." plus a varying part: the write goes to a
    // temporary beside the target first, and that is the step that fails here.
    EXPECT_EQ(message.rfind("could not write " + prefs.string() + ".tmp.", 0), 0u) << message;
    // The next successful write clears it.
    SavestateLibrary healthy(dir.Path() / "ok" / "savestates.json", dir.Path() / "default", {});
    healthy.SetLastState(dir.Path() / "a.wexorsav");
    EXPECT_EQ(healthy.PreferencesError(), "");
    EXPECT_TRUE(fs::exists(dir.Path() / "ok" / "savestates.json"));
}

TEST(SavestateLibrary, QuickStateModeFixesOneFileAndRemembersNothing) {
    TempDir dir;
    const fs::path prefs = dir.Path() / "savestates.json";
    const fs::path quick = dir.Path() / "quick" / "run.wexorsav";
    // A third argument that is not empty turns the mode on. The preferences path and default
    // folder are passed as well, to show that they are not used.
    SavestateLibrary library(prefs, dir.Path() / "default", quick);
    EXPECT_EQ(library.QuickStatePath(), quick);
    // Both the clock and the settings flag are ignored, so repeated saves go to the same file and
    // its name gets no "+settings".
    EXPECT_EQ(library.NewStatePath(false, kNow), quick);
    EXPECT_EQ(library.NewStatePath(true, kNow), quick);
    ASSERT_TRUE(library.LastState());
    EXPECT_EQ(*library.LastState(), quick);  // before the file exists
    // Taken from the parent of the fixed file, not from the default folder or the preferences.
    EXPECT_EQ(library.Directory(), dir.Path() / "quick");
    EXPECT_FALSE(library.UsingDefaultDirectory());
    // Ignored without an error, unlike SetDirectory below, which returns false and gives a reason.
    library.SetLastState(dir.Path() / "other.wexorsav");
    EXPECT_EQ(*library.LastState(), quick);
    std::string error;
    // The folder exists and would be accepted in normal mode, so the refusal comes from the mode
    // alone.
    EXPECT_FALSE(library.SetDirectory(dir.Path(), &error));
    EXPECT_EQ(error, "the save-state file is fixed by --quick-state");
    EXPECT_FALSE(fs::exists(prefs));
}

TEST(SavestateLibrary, SetLastStateWritesOnlyForANewPath) {
    TempDir dir;
    const fs::path prefs = dir.Path() / "savestates.json";
    SavestateLibrary library(prefs, dir.Path(), {});
    library.SetLastState(dir.Path() / "a.wexorsav");
    ASSERT_TRUE(fs::exists(prefs));
    // Deleting the file makes a write visible. The repeated path leaves it absent, which shows the
    // comparison is with the value in memory and not with the disk; the new path brings it back.
    fs::remove(prefs);
    library.SetLastState(dir.Path() / "a.wexorsav");
    EXPECT_FALSE(fs::exists(prefs));
    library.SetLastState(dir.Path() / "b.wexorsav");
    EXPECT_TRUE(fs::exists(prefs));
}

TEST(SavestateLibrary, ListsStateFilesNewestFirstWithTiesByTheGreaterPath) {
    TempDir dir;
    // A folder that does not exist yet is the normal state before the first save, so it gives an
    // empty list and clears the error.
    SavestateLibrary missing({}, dir.Path() / "none", {});
    std::string error = "stale";
    EXPECT_TRUE(missing.List(&error).empty());
    EXPECT_EQ(error, "");

    SavestateLibrary library({}, dir.Path(), {});
    // One hour back, so that even the largest offset of 30 minutes stays in the past.
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const struct {
        const char* name;
        int minutes;
    } files[] = {
        {"state-a-2.wexorsav", 10},    {"state-a-3.wexorsav", 10}, {"old.wexorsav", 0},
        {"new+settings.wexorsav", 20}, {"upper.WEXORSAV", 30},     {"notes.txt", 30},
    };
    // The size is the minutes plus one, so a listed size can be traced to its file:
    // "new+settings.wexorsav" at 20 minutes has 21 bytes.
    for (const auto& file : files) {
        Touch(dir.Path() / file.name, std::string(static_cast<std::size_t>(file.minutes + 1), 'x'));
        // Must come after the write, which would otherwise set the time to the present.
        fs::last_write_time(dir.Path() / file.name, base + std::chrono::minutes(file.minutes));
    }
    // A folder with the right extension must not be listed as a state.
    fs::create_directories(dir.Path() / "folder.wexorsav");
    const std::vector<SavestateEntry> entries = library.List(&error);
    EXPECT_EQ(error, "");
    // Six files and a folder go in and four come out. "upper.WEXORSAV" drops out because the
    // extension is matched by case, and "notes.txt" for its extension. Both carry the newest time,
    // so either would be first if it were let in.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].path.filename(), "new+settings.wexorsav");
    EXPECT_TRUE(entries[0].carriesSettings);
    EXPECT_EQ(entries[0].size, 21u);
    // Both "state-a" files are at 10 minutes. The greater path goes first, so a save numbered "-3"
    // is ahead of "-2" from the same moment.
    EXPECT_EQ(entries[1].path.filename(), "state-a-3.wexorsav");
    EXPECT_EQ(entries[2].path.filename(), "state-a-2.wexorsav");
    EXPECT_FALSE(entries[2].carriesSettings);
    EXPECT_EQ(entries[3].path.filename(), "old.wexorsav");
    EXPECT_EQ(entries[3].modified, base);
}

// The mailbox has a single slot and no queue: a new request replaces a waiting one, and taking it
// empties the slot. The last outcome, in contrast, stays after it is read.
TEST(SavestateLibrary, TheLatestRequestWinsAndOutcomesAreKept) {
    SavestateLibrary library({}, "states", {});
    EXPECT_FALSE(library.TakeRequest());
    EXPECT_FALSE(library.LastOutcome());
    library.Request({SavestateRequestKind::Save, true, {}});
    library.Request({SavestateRequestKind::Load, false, "a.wexorsav"});
    // The waiting Save is gone, not postponed: the Load is handed out and the next take finds
    // nothing.
    const std::optional<SavestateRequest> taken = library.TakeRequest();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->kind, SavestateRequestKind::Load);
    EXPECT_EQ(taken->path, "a.wexorsav");
    EXPECT_FALSE(library.TakeRequest());
    // Read from the steady clock, like the time it is compared with, so a change of the system
    // time cannot upset the check.
    const auto before = std::chrono::steady_clock::now();
    library.Report(false, "first");
    library.Report(true, "second");
    ASSERT_TRUE(library.LastOutcome());
    EXPECT_TRUE(library.LastOutcome()->succeeded);
    EXPECT_EQ(library.LastOutcome()->message, "second");
    EXPECT_GE(library.LastOutcome()->reportedAt, before);
}

// The save data folder's last component is replaced by "savestates". The base folder is used when
// it is asked for or when there is no save data path.
TEST(SavestateLibrary, TheDefaultFolderSitsBesideTheSaveData) {
    const struct {
        bool useBase;
        const char* saveData;
        const char* expected;
    } cases[] = {
        {false, "/data/run/savedata", "/data/run/savestates"},
        {false, "/data/run/savedata/", "/data/run/savestates"},
        {false, "/data/run/./x/../savedata", "/data/run/savestates"},
        {false, "savedata", "savestates"},
        {false, "", "/bundle/savestates"},
        {true, "/data/run/savedata", "/bundle/savestates"},
    };
    // The second case needs its trailing slash dropped first, or the parent would be the savedata
    // folder itself. In the third, "./x/.." must be resolved, since paths are compared by their
    // parts and not on disk.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saveData);
        EXPECT_EQ(DefaultSavestateDirectory(c.useBase, "/bundle", c.saveData), fs::path(c.expected));
    }
}

}  // namespace
