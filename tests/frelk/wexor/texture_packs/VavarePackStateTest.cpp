// "pack.json" as read (options, the file-name table, the legacy defaults every failure falls back to, the
// size bound) and as written into a dump folder, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frelk/wexor/texture_packs/VavarePackState.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using namespace Wexor::Renderer;

// The plain flags of a PackState in one comparable value, so a single EXPECT_EQ covers them
// together. The tables fill it by position, so changing the order of the fields would silently
// change what their rows mean.
struct Options {
    bool hasPackJson;
    bool skipMipmap;
    bool flipPngFiles;
    bool useNewHash;
    bool operator==(const Options&) const = default;
};

Options OptionsOf(const PackState& state) {
    return {state.hasPackJson, state.skipMipmap, state.flipPngFiles, state.useNewHash};
}

// What a missing or refused file gives. It is not what an empty object gives: "{}" turns mipmap
// skipping off and the new hash on.
constexpr Options kLegacy{false, true, true, false};

TEST(VavarePackStateTest, DocumentsAndWhatTheyGive) {
    struct Case {
        const char* what;
        std::optional<std::string> text;  // nullopt: no file
        Options options;
        std::map<std::string, std::vector<std::uint64_t>> fileHashes;
        std::string errorAfterPath;  // "" : no error
    };
    // Hashes are hexadecimal with or without 0x. In the array the number and the empty string are
    // skipped, while A.png and a.png fold to one name and keep both entries, hence {5, 5}. "12q"
    // drops only its own entry, whereas "zz" or a value beyond 64 bits fails the whole document
    // and brings back the legacy flags with an empty table. An option of the wrong type keeps its
    // default, so "no" leaves flipping on.
    const std::vector<Case> cases = {
        {"no pack.json", std::nullopt, kLegacy, {}, ""},
        {"an empty object", "{}", {true, false, true, true}, {}, ""},
        {"options that are booleans only",
         R"({"options": {"skip_mipmap": true, "flip_png_files": "no", "use_new_hash": false}})",
         {true, true, true, false},
         {},
         ""},
        {"file table: names, arrays, letter case and folders",
         R"({"textures": {"0xABC": "Sub/Grass.PNG", "5": ["A.png", 3, "a.png", ""], "12q": "skipped.png"}})",
         {true, false, true, true},
         {{"grass.png", {0xABC}}, {"a.png", {5, 5}}},
         ""},
        {"a root that is no object", "[1, 2]", kLegacy, {}, ": pack.json root is not an object"},
        {"a texture name that is no number", R"({"textures": {"zz": "a.png"}})", kLegacy, {}, ": "},
        {"a texture name that overflows", R"({"textures": {"10000000000000000": "a.png"}})", kLegacy, {}, ": "},
        {"comments are not JSON", "{} // note", kLegacy, {}, ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vuri_test::TempDir dir;
        const std::filesystem::path path = dir.Path() / "pack.json";
        if (c.text) {
            std::ofstream(path, std::ios::binary) << *c.text;
        }
        // A marker that shows the error text is written on failure only. A missing file leaves it
        // alone too, since that is no error.
        std::string error = "untouched";
        const PackState state = ReadPackState(path, &error);
        EXPECT_EQ(OptionsOf(state), c.options);
        EXPECT_EQ(state.fileHashes, c.fileHashes);
        if (c.errorAfterPath.empty()) {
            EXPECT_EQ(error, "untouched");
        } else {
            // Only the start is compared. Rows that end in ": " leave the reason after the path
            // open.
            EXPECT_EQ(error.rfind("unable to parse " + path.string() + c.errorAfterPath, 0), 0u) << error;
        }
    }
}

TEST(VavarePackStateTest, UnreadableFilesFailWithoutReadingThem) {
    vuri_test::TempDir dir;
    const std::filesystem::path large = dir.Path() / "large" / "pack.json";
    std::filesystem::create_directories(large.parent_path());
    // Creates the empty file, because resize_file needs one that exists.
    std::ofstream(large).close();
    std::filesystem::resize_file(large, kVavarePackJsonMaxBytes + 1);  // sparse: no disk is used
    // A folder that bears the name of the file: the path exists but cannot be read as a document.
    const std::filesystem::path folder = dir.Path() / "folder" / "pack.json";
    std::filesystem::create_directories(folder);

    const std::vector<std::pair<std::filesystem::path, std::string>> cases = {
        {large, "pack.json exceeds 64 MiB"},
        {folder, "unable to open pack.json"},
    };
    for (const auto& [path, reason] : cases) {
        std::string error;
        EXPECT_EQ(OptionsOf(ReadPackState(path, &error)), kLegacy);
        // The complete message is compared here, path included, unlike in the table above.
        EXPECT_EQ(error, "unable to parse " + path.string() + ": " + reason);
    }
}

TEST(VavarePackStateTest, DefaultDumpDocumentBytesAndNoOverwrite) {
    // The text ends at the closing brace without a newline, so the comparison also fixes the last
    // byte.
    EXPECT_EQ(DefaultVavarePackJson(true),
              "{\n"
              "    \"author\": \"vavare\",\n"
              "    \"version\": \"1.0.0\",\n"
              "    \"description\": \"A graphics pack\",\n"
              "    \"options\": {\n"
              "        \"skip_mipmap\": false,\n"
              "        \"flip_png_files\": true,\n"
              "        \"use_new_hash\": true\n"
              "    }\n"
              "}");
    vuri_test::TempDir dir;
    const std::filesystem::path path = dir.Path() / "pack.json";
    WriteDefaultVavarePackJson(path, false);
    EXPECT_EQ(vuri_test::ReadFile(path), DefaultVavarePackJson(false));
    // Content that neither form of the default could produce. The call after it passes the other
    // flag, so even a rewrite with changed options would be noticed.
    std::ofstream(path, std::ios::binary) << "{\"mine\": 1}";
    WriteDefaultVavarePackJson(path, true);
    EXPECT_EQ(vuri_test::ReadFile(path), "{\"mine\": 1}");
    // Only the pack.json itself: no temporary is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

}  // namespace
