/*
 * Exercises GameLanguageSettings, which joins the detected languages with a JSON file that keeps
 * the selection, and GameLanguageDocument, which builds that file's content. Construction reads
 * the file, settles the active language and writes back only what changed. Select updates the file
 * and the selection at once, while the active language and system id stay until another object is
 * built on the same path. Trouble with the file is reported through LastError with the first
 * language active; an empty language list throws. Most tests prepare a file in a temporary folder,
 * construct the settings, then compare their state and the file.
 */
#include <cstdint>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/language/GameLanguageSettings.h"
#include "tests/vuri/support/HostileFile.h"
#include "tests/vuri/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using WexorNativeGame::GameLanguage;
using WexorNativeGame::GameLanguageSettings;

// English comes first and is therefore the fallback. The ids of the other two do not follow their
// positions, so mixing up index and system id would show.
const std::vector<GameLanguage> kDetected = {{"en", "English", 1}, {"de", "Deutsch", 3}, {"fr", "Francais", 2}};

// Comparing parsed values ignores spacing and member order; tests that care about the exact bytes
// use ReadFile directly. A file that is not valid JSON throws and fails the test.
nlohmann::json ReadJson(const fs::path& path) {
    return nlohmann::json::parse(vuri_test::ReadFile(path));
}

TEST(GameLanguageDocument, ListsTheLanguagesAndASelectedOne) {
    const nlohmann::json expected = {
        {"format", "kestrowe_game_language_v1"},
        {"available",
         {{{"code", "en"}, {"label", "English"}, {"system_id", 1}},
          {{"code", "de"}, {"label", "Deutsch"}, {"system_id", 3}},
          {{"code", "fr"}, {"label", "Francais"}, {"system_id", 2}}}},
        {"selected", "de"},
    };
    EXPECT_EQ(WexorNativeGame::GameLanguageDocument(kDetected, "de"), expected);
    // A code that is not in the list is replaced by the first language, which is also why an empty
    // list has to throw.
    EXPECT_EQ(WexorNativeGame::GameLanguageDocument(kDetected, "ja")["selected"], "en");
    EXPECT_THROW(WexorNativeGame::GameLanguageDocument({}, "en"), std::runtime_error);
}

TEST(GameLanguageSettings, FirstRunWritesTheFirstLanguage) {
    vuri_test::TempDir folder;
    // The "config" folder does not exist yet, so the constructor has to create it along with the
    // file.
    const fs::path path = folder.Path() / "config" / "game_language.json";
    GameLanguageSettings settings(path, kDetected);
    EXPECT_EQ(settings.Active(), "en");
    EXPECT_EQ(settings.Selected(), "en");
    EXPECT_EQ(settings.SystemId(), 1);
    EXPECT_EQ(settings.LastError(), "");
    EXPECT_EQ(ReadJson(path), WexorNativeGame::GameLanguageDocument(kDetected, "en"));
    // Written with an indent of two.
    EXPECT_NE(vuri_test::ReadFile(path).find("\n  \"available\""), std::string::npos);
}

struct StoredCase {
    const char* name;
    std::string stored;
    std::string active;
    const char* error;  // the last error after construction
    bool rewritten;     // the file now holds the document of the detected languages
    // The selection the file keeps when it is not the active one: a language this image lacks stays
    // chosen for an image that has it.
    const char* keptSelection = nullptr;
};

// Test names, not bytes, in the test list.
void PrintTo(const StoredCase& row, std::ostream* out) {
    *out << row.name;
}

// In the supported format the file is brought up to date: "fr" stays, "ja" stays chosen while
// English is active, and the number 3 is replaced by "en". Another format or a root that is not an
// object gives an error and leaves the file untouched.
const StoredCase kStored[] = {
    {"kept_selection", R"({"format": "kestrowe_game_language_v1", "available": [], "selected": "fr"})", "fr", "", true},
    {"stale_selection", R"({"format": "kestrowe_game_language_v1", "selected": "ja"})", "en", "", true, "ja"},
    {"selection_not_text", R"({"format": "kestrowe_game_language_v1", "selected": 3})", "en", "", true},
    {"other_format", R"({"format": "kestrowe_game_language_v2", "selected": "fr"})", "en",
     "Unsupported game language configuration", false},
    {"array_root", R"(["kestrowe_game_language_v1"])", "en", "Unsupported game language configuration", false},
};

class StoredSettingsTest : public testing::TestWithParam<StoredCase> {};

TEST_P(StoredSettingsTest, ReadsOrLeavesTheFileAlone) {
    const StoredCase& row = GetParam();
    vuri_test::TempDir folder;
    const fs::path path = folder.Path() / "game_language.json";
    vuri_test::WriteFile(path, row.stored);
    GameLanguageSettings settings(path, kDetected);
    EXPECT_EQ(settings.Active(), row.active);
    EXPECT_EQ(settings.LastError(), row.error);
    if (row.rewritten) {
        // The expected file is built from the active language; a kept selection then replaces just
        // that member, as with "ja" stored while "en" is active.
        nlohmann::json expected = WexorNativeGame::GameLanguageDocument(kDetected, row.active);
        if (row.keptSelection != nullptr) {
            expected["selected"] = row.keptSelection;
        }
        EXPECT_EQ(ReadJson(path), expected);
    } else {
        // A refused file is compared byte for byte, since a rewrite with the same JSON value would
        // already be a change.
        EXPECT_EQ(vuri_test::ReadFile(path), row.stored);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, StoredSettingsTest, testing::ValuesIn(kStored),
                         [](const testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

TEST(GameLanguageSettings, UnreadableJsonKeepsTheFileAndReportsTheReader) {
    vuri_test::TempDir folder;
    const fs::path path = folder.Path() / "game_language.json";
    // The text breaks off where a value should follow, so parsing fails before the format can be
    // checked.
    vuri_test::WriteFile(path, "{\"format\": ");
    GameLanguageSettings settings(path, kDetected);
    EXPECT_FALSE(settings.LastError().empty());
    EXPECT_EQ(settings.Active(), "en");
    EXPECT_EQ(vuri_test::ReadFile(path), "{\"format\": ");
}

// A start that changes nothing writes nothing: the file keeps its bytes (and its inode: no replacement),
// members this build does not know survive, and a later selection changes only "selected".
TEST(GameLanguageSettings, AStartWritesOnlyWhatChanged) {
    vuri_test::TempDir folder;
    const fs::path path = folder.Path() / "game_language.json";
    nlohmann::json stored = WexorNativeGame::GameLanguageDocument(kDetected, "de");
    // GameLanguageDocument does not produce this member, so it can survive a write only if the
    // writer starts from the stored document.
    stored["window"] = {{"remember", true}};
    const std::string text = stored.dump(4) + "\n";  // not the form the writer uses
    vuri_test::WriteFile(path, text);
    struct stat before {};
    // Fatal on failure, because the inode comparison below means nothing without this result.
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    {
        // The object is gone before the file is looked at again, so a write made on destruction
        // would be noticed too.
        GameLanguageSettings settings(path, kDetected);
        EXPECT_EQ(settings.Active(), "de");
        EXPECT_EQ(settings.LastError(), "");
    }
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // Writing a new file and renaming it over the old one would change the inode even if the bytes
    // came out the same.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(vuri_test::ReadFile(path), text);

    GameLanguageSettings settings(path, kDetected);
    ASSERT_TRUE(settings.Select("fr"));
    stored["selected"] = "fr";
    // The selection has to reach the file without losing "window"; only the parsed value counts,
    // as a real change may alter the layout.
    EXPECT_EQ(ReadJson(path), stored);

    // Other detected languages update "available" and keep the unknown selection and members.
    stored["selected"] = "ko";
    vuri_test::WriteFile(path, stored.dump());
    GameLanguageSettings fewer(path, {{"en", "English", 1}});
    EXPECT_EQ(fewer.Active(), "en");
    // The list shrinks from three languages to one, while "ko" and "window" carry over from the
    // stored file although English is the active language.
    nlohmann::json expected = WexorNativeGame::GameLanguageDocument({{"en", "English", 1}}, "en");
    expected["selected"] = "ko";
    expected["window"] = stored["window"];
    EXPECT_EQ(ReadJson(path), expected);
}

// Only a regular file is read; anything else is named in the error, and nothing replaces it.
TEST(GameLanguageSettings, WhatIsNotARegularFileIsNamedAndLeftAlone) {
    for (const vuri_test::HostileKind kind : vuri_test::kHostileKinds) {
        SCOPED_TRACE(vuri_test::HostileName(kind));
        vuri_test::TempDir folder;
        const fs::path path = folder.Path() / "game_language.json";
        ASSERT_TRUE(vuri_test::MakeHostile(path, kind));
        // canonical follows links, so the kind recorded is that of the target. Comparing it before
        // and after shows whether the object was replaced by a regular file.
        const fs::file_type before = vuri_test::KindAt(fs::canonical(path));
        GameLanguageSettings settings(path, kDetected);
        // The whole message is compared: a fixed start, the path as it was passed in, and the
        // reason for this kind.
        EXPECT_EQ(settings.LastError(), "cannot read game language configuration: " + path.string() + " " +
                                            vuri_test::SmallFileRefusal(kind));
        EXPECT_EQ(settings.Active(), "en");
        EXPECT_EQ(vuri_test::KindAt(fs::canonical(path)), before);
        if (kind == vuri_test::HostileKind::Sparse3GiB) {
            // 3 shifted by 30 is 3221225472, too large for a 32-bit int, so the shift is done in
            // 64 bits. The size must not shrink, as it would if the settings were written over the
            // file.
            EXPECT_EQ(fs::file_size(path), std::uint64_t{3} << 30);
        }
    }
}

TEST(GameLanguageSettings, SelectionTakesEffectAtTheNextStart) {
    vuri_test::TempDir folder;
    const fs::path path = folder.Path() / "game_language.json";
    GameLanguageSettings settings(path, kDetected);
    EXPECT_TRUE(settings.Select("de"));
    EXPECT_EQ(settings.Selected(), "de");
    EXPECT_EQ(settings.Active(), "en");
    // The system id belongs to the active language, so it stays 1 for English although German,
    // with id 3, is already selected.
    EXPECT_EQ(settings.SystemId(), 1);
    EXPECT_EQ(ReadJson(path)["selected"], "de");

    // A language that was not detected is refused, and neither the selection in memory nor the one
    // in the file moves.
    EXPECT_FALSE(settings.Select("ja"));
    EXPECT_EQ(settings.Selected(), "de");
    EXPECT_EQ(ReadJson(path)["selected"], "de");

    // A second object on the same path plays the next start: it reads "de" from the file and only
    // now makes it active.
    GameLanguageSettings next(path, kDetected);
    EXPECT_EQ(next.Active(), "de");
    EXPECT_EQ(next.SystemId(), 3);
}

TEST(GameLanguageSettings, UnwritableFolderLeavesTheSelection) {
    vuri_test::TempDir folder;
    // The settings file's folder is a regular file: neither the folder nor the file can be made.
    vuri_test::WriteFile(folder.Path() / "blocked", "");
    // Failing to write does not throw: the object is still usable with the first language, and the
    // trouble is kept in LastError.
    GameLanguageSettings settings(folder.Path() / "blocked" / "game_language.json", kDetected);
    EXPECT_FALSE(settings.LastError().empty());
    EXPECT_EQ(settings.Selected(), "en");
    EXPECT_FALSE(settings.Select("fr"));
    // A selection that could not be saved is not taken over, so Selected does not run ahead of
    // what a later start would find.
    EXPECT_EQ(settings.Selected(), "en");
    EXPECT_FALSE(settings.LastError().empty());
}

TEST(GameLanguageSettings, NoLanguagesIsAnError) {
    vuri_test::TempDir folder;
    EXPECT_THROW(GameLanguageSettings(folder.Path() / "game_language.json", {}), std::runtime_error);
    // The exception must come before anything is written, or a file without a usable language
    // would be left behind.
    EXPECT_FALSE(fs::exists(folder.Path() / "game_language.json"));
}

}  // namespace
