// The interior-sun tool's command line over the builder's prebuild image: option pairs and their faults,
// and the manifest it writes (tests/fixtures/romfs/romfs_builder.py --scene-cases).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/environment/InteriorSunTool.h"
#include "game/environment/interior_sun/MaskTable.h"
#include "tests/vuri/support/TempDir.h"

namespace interior_sun_tool_test {

namespace fs = std::filesystem;

// Compared as a whole string, so a change to the tool's usage text has to be repeated here.
const std::string kUsage =
    "usage: --prebuild-interior-sun --romfs PATH --renderer-cache-directory PATH --manifest PATH "
    "[--mask-table PATH] [--export-mask-table PATH]";

// The default image is the one the successful runs use; other names select images that lack rooms
// or jobs.
std::string Image(const char* name = "prebuild.romfs") {
    return (fs::path(WEXOR_SCENE_IMAGE_DIR) / name).string();
}

// The tool's result: "0" after a run, else the message it threw.
std::string RunTool(std::vector<std::string> options) {
    // The program name and the mode switch come first, as on a real command line, so tests list
    // just the option pairs.
    options.insert(options.begin(), {"velloru_runtime", "--prebuild-interior-sun"});
    // These pointers lead into the strings of `options`, which must not be resized or edited from
    // here until the tool returns.
    std::vector<char*> argv;
    for (std::string& option : options) {
        argv.push_back(option.data());
    }
    // Ends the array as main's argv does. It is not counted, because the count passed on is
    // options.size().
    argv.push_back(nullptr);
    // googletest allows one stderr capture at a time, so it has to be closed before this function
    // returns. Catching the exception below lets control reach that point.
    testing::internal::CaptureStderr();
    std::string result;
    try {
        // A non-zero exit code would come back as its own number and fail a comparison with "0".
        result = std::to_string(WexorNativeGame::InteriorSunToolMain(static_cast<int>(options.size()), argv.data()));
    } catch (const std::exception& e) {
        result = e.what();
    }
    (void)testing::internal::GetCapturedStderr();
    return result;
}

// Binary mode keeps line endings as written, which the checks on the manifest's layout depend on.
// A file that cannot be opened reads as an empty string.
std::string Text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(InteriorSunTool, RefusedCommandLinesNameTheirFault) {
    const vuri_test::TempDir folder;
    const std::string cache = folder.File("cache");
    const std::string manifest = folder.File("manifest.json");
    // The missing-argument cases show which fault wins: an option with nothing after it is
    // reported as missing its value even if its name is unknown. Give "--nope" a value and the
    // name itself is refused. A required path that is absent or empty leads to the usage text
    // instead.
    const struct {
        const char* what;
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {"the mode alone", {}, kUsage},
        {"a final unknown option without a value",
         {"--romfs", Image(), "--nope"},
         "missing interior-sun tool argument"},
        {"a lone unknown option", {"--nope"}, "missing interior-sun tool argument"},
        {"an unknown option with a value",
         {"--nope", "x", "--romfs", Image()},
         "unknown or repeated interior-sun tool argument"},
        {"a case-changed option", {"--ROMFS", Image()}, "unknown or repeated interior-sun tool argument"},
        {"--romfs twice", {"--romfs", Image(), "--romfs", Image()}, "unknown or repeated interior-sun tool argument"},
        {"no manifest", {"--romfs", Image(), "--renderer-cache-directory", cache}, kUsage},
        {"an empty cache directory",
         {"--romfs", Image(), "--renderer-cache-directory", "", "--manifest", manifest},
         kUsage},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunTool(c.options), c.message) << c.what;
    }
    // The last case does pass this path, so a refused command line must stop before the manifest
    // is written.
    EXPECT_FALSE(fs::exists(manifest));
}

TEST(InteriorSunTool, AValueIsTakenVerbatimAndAnEmptyOneMayBeSetAgain) {
    const vuri_test::TempDir folder;
    const std::string manifest = folder.File("manifest.json");
    // "--manifest" is the image's path here, so the image is what fails to open, naming it.
    const std::string failed =
        RunTool({"--romfs", "--manifest", "--renderer-cache-directory", folder.File("cache"), "--manifest", manifest});
    // The two checks together place the failure after parsing: the message names the odd path and
    // is not one of the argument faults.
    EXPECT_NE(failed.find("--manifest"), std::string::npos) << failed;
    EXPECT_EQ(failed.find("interior-sun tool argument"), std::string::npos) << failed;
    EXPECT_FALSE(fs::exists(manifest));

    // The first "--romfs" leaves an empty value, which does not count as set, so the second one is
    // accepted. With a non-empty first value the same line would be refused as repeated.
    EXPECT_EQ(RunTool({"--romfs", "", "--manifest", manifest, "--renderer-cache-directory", folder.File("cache"),
                       "--romfs", Image()}),
              "0");
    const std::string text = Text(manifest);
    // Fatal, because parsing empty text below would throw and hide the real cause.
    ASSERT_FALSE(text.empty());
    // Two-space indent and a closing line feed.
    EXPECT_TRUE(text.starts_with("{\n  \"built\": 3,\n")) << text.substr(0, 80);
    EXPECT_TRUE(text.ends_with("\n}\n"));
    const nlohmann::json document = nlohmann::json::parse(text);
    EXPECT_EQ(document["format"], "kestrowe_interior_sun_v1");
    // The manifest holds the normalised form of the path, so the expected value is normalised the
    // same way.
    EXPECT_EQ(document["cache_directory"], fs::path(folder.File("cache")).lexically_normal().string());
}

// The first run exports a table and the second names that file as both input and output. The table
// therefore has to be read before it is overwritten, or its entries would be lost.
TEST(InteriorSunTool, OneFileCanBeTheTableAndItsExportInAnyOrder) {
    const vuri_test::TempDir folder;
    const std::string table = folder.File("table.kisp");
    const std::string manifest = folder.File("manifest.json");
    ASSERT_EQ(RunTool({"--export-mask-table", table, "--manifest", manifest, "--renderer-cache-directory",
                       folder.File("first"), "--romfs", Image()}),
              "0");
    // Fixes the starting point for the second run, whose counts are compared with these 2 entries.
    ASSERT_EQ(WexorNativeGame::LoadMaskTable(table).entries.size(), 2u);
    ASSERT_EQ(RunTool({"--mask-table", table, "--renderer-cache-directory", folder.File("second"),
                       "--export-mask-table", table, "--romfs", Image(), "--manifest", manifest}),
              "0");
    const nlohmann::json document = nlohmann::json::parse(Text(manifest));
    EXPECT_EQ(document["precomputed_entries"], 2);
    EXPECT_EQ(document["precomputed"], 2);
    // The second export replaces the file with a table of the same size, neither emptied nor
    // doubled.
    EXPECT_EQ(WexorNativeGame::LoadMaskTable(table).entries.size(), 2u);
}

TEST(InteriorSunTool, AFailingRunLeavesTheManifestPathAlone) {
    const vuri_test::TempDir folder;
    const fs::path manifest = folder.Path() / "manifest.json";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool starts.
    std::ofstream(manifest) << "earlier\n";
    EXPECT_EQ(RunTool({"--romfs", Image("prebuild_no_rooms.romfs"), "--renderer-cache-directory", folder.File("cache"),
                       "--manifest", manifest.string()}),
              "RomFS contains no room files");
    // The old content survives, so the failing run did not even truncate the file.
    EXPECT_EQ(Text(manifest), "earlier\n");
    // A manifest path that cannot be written, after a run that succeeded.
    EXPECT_EQ(RunTool({"--romfs", Image("prebuild_no_jobs.romfs"), "--renderer-cache-directory", folder.File("cache"),
                       "--manifest", folder.Unreachable("manifest.json").string()}),
              "cannot write interior-sun manifest");
}

}  // namespace interior_sun_tool_test
