/*
 * Writes environment files into temporary folders, loads them with LoadSceneEnvironmentFile and
 * checks what the result says about existence, text, profile and reports. The first test runs a
 * table of usable and unusable paths, each in its own folder, and compares the folder before and
 * after loading to show that nothing was written. The second test checks that the scene, group and
 * time of day expected by the caller are matched against the document's content. Valid documents
 * come from the fixture folder named by a build-time macro.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "game/environment/SceneEnvironmentFile.h"
#include "tests/game/environment/support/SceneEnvironmentDiagnosticPrinter.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using WexorNativeGame::kSceneEnvironmentFileLimit;
using WexorNativeGame::LoadSceneEnvironmentFile;
using WexorNativeGame::SceneEnvironmentDiagnostic;
using WexorNativeGame::SceneEnvironmentFile;
using WexorNativeGame::SceneEnvironmentGroup;

std::string FixtureText(const std::string& name) {
    return vuri_test::ReadFile(std::filesystem::path(WEXOR_ENVIRONMENT_FIXTURE_DIR) / name);
}

// A valid document of exactly `size` bytes: the fixture with spaces before its final newline.
std::string PaddedDocument(std::size_t size) {
    std::string text = FixtureText("scene-v5.json");
    // The requested size must not be below the fixture's length, or the unsigned subtraction wraps
    // to a huge count. JSON allows the added spaces after the top-level value, so only the length
    // changes.
    text.insert(text.size() - 1, size - text.size(), ' ');
    return text;
}

// The overload with an error code returns false where the other would throw, which the row with
// the 300-character name relies on.
bool IsFile(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

// Holds paths only, sorted by the set so that the order of directory iteration does not matter.
// Changes to content are checked separately, by comparing bytes.
std::set<std::filesystem::path> Listing(const std::filesystem::path& folder) {
    std::set<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        names.insert(entry.path());
    }
    return names;
}

// Each way a file can be unusable, with the one report at the document's own path; the text is kept
// whenever the bytes were read, and reading writes nothing.
TEST(SceneEnvironmentFile, LoaderReportsNameTheFile) {
    // The place function prepares the row's file, if it has one, and returns the path to load, so
    // each row decides what lies there.
    struct Row {
        const char* name;
        std::function<std::filesystem::path(const vuri_test::TempDir&)> place;
        bool exists;
        std::string messagePrefix;  // empty: the file is usable
        bool textKept;
    };
    const auto file = [](const std::string& text) {
        // The text is captured by copy because the lambda runs later, in the loop, when the
        // argument it was made from is gone.
        return [text](const vuri_test::TempDir& folder) {
            const std::filesystem::path path = folder.Path() / "scene-0052.environment.json";
            vuri_test::WriteFile(path, text);
            return path;
        };
    };
    // The limit is inclusive: a file of exactly that size loads, and one byte more is refused
    // without keeping its text. Broken JSON keeps its text, because its bytes were read before
    // parsing failed. The 600 nested arrays take just 1200 bytes, so depth is what stops them, not
    // size.
    const std::vector<Row> rows = {
        {"exactly 64 KiB", file(PaddedDocument(kSceneEnvironmentFileLimit)), true, "", true},
        {"one byte more", file(PaddedDocument(kSceneEnvironmentFileLimit + 1)), true, "exceeds 64 KiB", false},
        {"missing", [](const vuri_test::TempDir& folder) { return folder.Path() / "scene-0052.environment.json"; },
         false, "does not exist", false},
        {"below a regular file", [](const vuri_test::TempDir& folder) { return folder.Unreachable("scene.json"); },
         false, "does not exist", false},
        // A name longer than the file system allows: its status cannot be known, so it is not "missing".
        {"a name too long to inspect",
         [](const vuri_test::TempDir& folder) { return folder.Path() / std::string(300, 'a'); }, true,
         "cannot inspect file: ", false},
        {"a directory",
         [](const vuri_test::TempDir& folder) {
             const std::filesystem::path path = folder.Path() / "scene-0052.environment.json";
             // A directory under the expected name counts as existing, so the report says it
             // cannot be read, not that it is missing.
             std::filesystem::create_directory(path);
             return path;
         },
         true, "cannot be read", false},
        {"empty", file(""), true, "is not valid JSON: ", true},
        {"cut short", file("{\"schema\": "), true, "is not valid JSON: ", true},
        {"comments are not JSON", file("// day\n" + FixtureText("scene-v5.json")), true, "is not valid JSON: ", true},
        {"nested 600 deep", file(std::string(600, '[') + std::string(600, ']')), true,
         "is not valid JSON: JSON document nests deeper than 512 levels", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const vuri_test::TempDir folder;
        const std::filesystem::path path = row.place(folder);
        // Taken after the row has placed its file, so that the file belongs to the expected
        // listing.
        const std::set<std::filesystem::path> before = Listing(folder.Path());
        // Stays empty for a directory or an unreachable path, which cannot be read as files.
        const std::string bytes = IsFile(path) ? vuri_test::ReadFile(path) : "";

        const SceneEnvironmentFile loaded = LoadSceneEnvironmentFile(path, 82, false, std::nullopt);
        EXPECT_EQ(loaded.exists, row.exists);
        EXPECT_EQ(loaded.text, row.textKept ? bytes : "");
        if (row.messagePrefix.empty()) {
            EXPECT_TRUE(loaded.diagnostics.empty()) << ::testing::PrintToString(loaded.diagnostics);
            EXPECT_TRUE(loaded.profile.has_value());
        } else {
            // Stops the whole test if the count is wrong, since the next lines index the first
            // report.
            ASSERT_EQ(loaded.diagnostics.size(), 1u) << ::testing::PrintToString(loaded.diagnostics);
            EXPECT_EQ(loaded.diagnostics[0].path, "");
            // Only the start is compared, because the rest can come from the operating system or
            // the JSON parser.
            EXPECT_EQ(loaded.diagnostics[0].message.rfind(row.messagePrefix, 0), 0u) << loaded.diagnostics[0].message;
            EXPECT_FALSE(loaded.profile.has_value());
        }
        EXPECT_EQ(Listing(folder.Path()), before);
        if (IsFile(path)) {
            EXPECT_EQ(vuri_test::ReadFile(path), bytes);
        }
    }
}

// The decoded fields reach the file's result with the caller's expectations; a document with reports keeps
// its text for the runtime to show and has no profile.
TEST(SceneEnvironmentFile, DecodedDocumentsCarryTheirFields) {
    const vuri_test::TempDir folder;
    const std::filesystem::path group = folder.Path() / "group-outdoor-time-flows.environment.json";
    const std::string standard = FixtureText("group-standard.json");
    vuri_test::WriteFile(group, standard);
    // A group file is loaded without a scene number, and the result must then leave sceneId empty.
    SceneEnvironmentFile loaded =
        LoadSceneEnvironmentFile(group, std::nullopt, false, SceneEnvironmentGroup::OutdoorTimeFlows);
    EXPECT_TRUE(loaded.exists);
    EXPECT_TRUE(loaded.profile.has_value());
    EXPECT_EQ(loaded.group, SceneEnvironmentGroup::OutdoorTimeFlows);
    EXPECT_EQ(loaded.sceneId, std::nullopt);
    EXPECT_FALSE(loaded.night);

    const std::filesystem::path scene = folder.Path() / "scene-0052.night.environment.json";
    const std::string text = FixtureText("scene-night.json");
    vuri_test::WriteFile(scene, text);
    loaded = LoadSceneEnvironmentFile(scene, 82, true, std::nullopt);
    EXPECT_TRUE(loaded.profile.has_value());
    EXPECT_EQ(loaded.sceneId, 82);
    EXPECT_TRUE(loaded.night);

    // The same night file in the day slot of another scene.
    loaded = LoadSceneEnvironmentFile(scene, 83, false, std::nullopt);
    EXPECT_TRUE(loaded.exists);
    EXPECT_EQ(loaded.text, text);
    EXPECT_FALSE(loaded.profile.has_value());
    // The paths are JSON pointers to the offending members, unlike the empty path used when the
    // whole file is unusable.
    EXPECT_EQ(loaded.diagnostics, (std::vector<SceneEnvironmentDiagnostic>{
                                      {"/sceneId", "names scene 82; the file is scene 83's"},
                                      {"/timeOfDay", "must be \"day\" (or absent) in a scene's own profile"}}));
}

}  // namespace
