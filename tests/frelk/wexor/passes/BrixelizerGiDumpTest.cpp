// The Brixelizer GI developer dump: the state its two variables ask for, the line Initialize prints, and
// the writer, whose document is read back with the JSON library.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/passes/BrixelizerGiDump.h"
#include "frelk/wexor/passes/BrixelizerGiPass.h"
#include "frelk/wexor/passes/BrixelizerScene.h"
#include "tests/support/Isolated.h"

namespace {

using namespace Frelk::Wexor;

// The folder alone decides whether a state is made: null and empty both give none, even with a
// good frame number. The frame text counts only if the whole of it is a decimal number that fits
// 64 bits. So "12x", "-1" and " 7" fall back to 300, 18446744073709551615 (2^64 - 1) is kept, and
// one more falls back too.
TEST(BrixelizerGiDump, ParsesTheFolderAndAWholeFrameNumber) {
    struct Case {
        const char* directory;
        const char* frame;
        bool made;
        std::uint64_t target;
    };
    for (const Case& c : {Case{nullptr, "5", false, 0}, Case{"", "5", false, 0}, Case{"dump", nullptr, true, 300},
                          Case{"dump", "42", true, 42}, Case{"dump", "abc", true, 300}, Case{"dump", "", true, 300},
                          Case{"dump", "12x", true, 300}, Case{"dump", "-1", true, 300}, Case{"dump", " 7", true, 300},
                          Case{"dump", "18446744073709551615", true, 18446744073709551615ull},
                          Case{"dump", "18446744073709551616", true, 300}}) {
        // The conditionals keep a null pointer out of std::string, which can't be built from one.
        SCOPED_TRACE(std::string(c.directory ? c.directory : "(unset)") + " / " + (c.frame ? c.frame : "(unset)"));
        const auto state = ParseBrixelizerGiDump(c.directory, c.frame);
        // A mismatch here ends the whole test, not just this case. Past this line a state exists
        // only for cases with made set, and all of those have a non-null folder to compare with.
        ASSERT_EQ(state.has_value(), c.made);
        if (state) {
            EXPECT_EQ(state->directory, c.directory);
            EXPECT_EQ(state->targetFrame, c.target);
            EXPECT_FALSE(state->captured);
        }
    }
}

// Initialize under the entry's environment (brixelizer_gi_dump.cmake); what it printed and kept.
struct InitializeOutcome {
    // Everything that reached stderr while Initialize ran, which may hold more than the dump's own
    // line.
    std::string printed;
    std::optional<BrixelizerGiDumpState> dump;
};

// The Vulkan handles are null, so the outcome turns on the environment of the process alone.
// Capturing starts after the three objects are built, which keeps any output of their constructors
// out of the text. The state goes into the outcome's own optional, because the pass is destroyed
// on return.
InitializeOutcome InitializeUnderEnvironment() {
    NriInteropContext context;
    BrixelizerScene scene;
    BrixelizerGiPass pass;
    testing::internal::CaptureStderr();
    pass.Initialize(VK_NULL_HANDLE, VK_NULL_HANDLE, context, scene);
    // Braces evaluate from left to right: the capture ends first, then the state is read.
    return {testing::internal::GetCapturedStderr(), pass.DumpState()};
}

// The variables are read from the process environment, so each of these tests names the one entry
// it belongs to and sets nothing itself.
TEST(BrixelizerGiDumpIsolated, EmptyFolderMakesNoStateAndNoLine) {
    WEXOR_REQUIRE_ISOLATED("frelk_passes_brixelizer_dump_empty");
    const InitializeOutcome outcome = InitializeUnderEnvironment();
    // Looks for the tag instead of expecting empty output, so an unrelated line on stderr doesn't
    // fail the test.
    EXPECT_EQ(outcome.printed.find("KESTROWE_GLOBAL_ILLUMINATION"), std::string::npos) << outcome.printed;
    EXPECT_FALSE(outcome.dump.has_value());
}

TEST(BrixelizerGiDumpIsolated, FolderWithoutFrameTargetsFrame300) {
    WEXOR_REQUIRE_ISOLATED("frelk_passes_brixelizer_dump_default");
    const InitializeOutcome outcome = InitializeUnderEnvironment();
    // The newline is part of the searched text and closes the number: without it, frame=3000 would
    // match as well.
    EXPECT_NE(outcome.printed.find("KESTROWE_GLOBAL_ILLUMINATION developer dump=brix-out frame=300\n"),
              std::string::npos)
        << outcome.printed;
    ASSERT_TRUE(outcome.dump.has_value());
    EXPECT_EQ(outcome.dump->targetFrame, 300u);
}

// Reads the fallback from the printed line, which has to be the same as the one for an unset
// frame.
TEST(BrixelizerGiDumpIsolated, MalformedFrameKeeps300) {
    WEXOR_REQUIRE_ISOLATED("frelk_passes_brixelizer_dump_malformed");
    const InitializeOutcome outcome = InitializeUnderEnvironment();
    EXPECT_NE(outcome.printed.find("KESTROWE_GLOBAL_ILLUMINATION developer dump=brix-out frame=300\n"),
              std::string::npos)
        << outcome.printed;
}

TEST(BrixelizerGiDumpIsolated, FrameNumberReplacesTheDefault) {
    WEXOR_REQUIRE_ISOLATED("frelk_passes_brixelizer_dump_frame");
    const InitializeOutcome outcome = InitializeUnderEnvironment();
    EXPECT_NE(outcome.printed.find("KESTROWE_GLOBAL_ILLUMINATION developer dump=brix-out frame=1234\n"),
              std::string::npos)
        << outcome.printed;
}

// Reads in binary mode so that no byte is translated. A missing file gives an empty string and no
// error, so it shows up as a failed comparison or, for the JSON document, as a parse exception.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(BrixelizerGiDump, WriterPutsEachPartAndTheDescriptionIntoTheFolder) {
    namespace fs = std::filesystem;
    // The process id keeps parallel runs apart. Neither the outer folder nor "nested" exists when
    // the writer is called, so it has to create both levels.
    const fs::path folder = fs::temp_directory_path() / ("brix_dump_test_" + std::to_string(getpid())) / "nested";
    // Clears leftovers first, since a file from an earlier run with the same id could otherwise
    // satisfy the checks below.
    fs::remove_all(folder.parent_path());
    std::vector<std::uint8_t> staging(64);
    // Each byte holds its own offset, so a part cut from the wrong place in the buffer can't
    // compare equal.
    for (std::size_t i = 0; i < staging.size(); ++i) {
        staging[i] = static_cast<std::uint8_t>(i);
    }
    BrixelizerGiDumpState state;
    state.directory = folder.string();
    state.captured = true;
    state.capturedFrame = 300;
    state.stagingBytes = staging.size();
    state.width = 640;
    state.height = 360;
    state.resolution = GlobalIlluminationResolution::Quarter;
    state.environment = {0.1f, 0.2f, 0.3f};
    state.sourceWeights = {1.0f, 0.5f, 0.0f, 0.25f};
    // In column-major order the translation sits in elements 12 to 14. One of them is 1/3, which
    // has no finite decimal form and so tests how many digits the writer prints.
    state.worldFromViewColumnMajor = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.0f / 3.0f, 2, 3, 1};
    // A part is a name, a description, an offset and a size: depth covers bytes 0 to 15, normal
    // bytes 16 to 47. The quotes in the first description have to be escaped for the document to
    // parse.
    state.parts = {{"depth", "linear depth \"z\"", 0, 16}, {"normal", "normal guide", 16, 32}};

    testing::internal::CaptureStderr();
    EXPECT_TRUE(WriteBrixelizerGiDump(state, staging.data()));
    const std::string printed = testing::internal::GetCapturedStderr();
    // Compares the full text, so the writer may print this one line and nothing else.
    EXPECT_EQ(printed,
              "KESTROWE_GLOBAL_ILLUMINATION dump frame=300 extent=640x360 written=1 dir=" + folder.string() + "\n");
    EXPECT_EQ(ReadFile(folder / "brix_depth.bin"), std::string(staging.begin(), staging.begin() + 16));
    EXPECT_EQ(ReadFile(folder / "brix_normal.bin"), std::string(staging.begin() + 16, staging.begin() + 48));

    const nlohmann::json document = nlohmann::json::parse(ReadFile(folder / "brix_dump.json"));
    EXPECT_EQ(document["frame"], 300);
    EXPECT_EQ(document["extent"], nlohmann::json::array({640, 360}));
    EXPECT_EQ(document["parts"]["depth"], "linear depth \"z\"");
    EXPECT_EQ(document["parts"]["normal"], "normal guide");
    EXPECT_EQ(document["normal_encoding"], "world normal * 0.5 + 0.5 (from the normal guide)");
    EXPECT_EQ(document["resolution"], "Quarter");
    // These weights are exact in binary, so they can be compared as doubles without narrowing to
    // float first.
    EXPECT_EQ(document["source_weights"], nlohmann::json::array({1.0, 0.5, 0.0, 0.25}));
    EXPECT_EQ(document["environment"][1].get<float>(), 0.2f);  // nine digits carry a float exactly
    EXPECT_EQ(document["world_from_view_column_major"][12].get<float>(), 1.0f / 3.0f);

    // A part outside the staging buffer or with a foreign name is left out, and the result says so.
    state.parts = {{"../escape", "x", 0, 4}, {"late", "x", 60, 8}};
    state.resolution = GlobalIlluminationResolution::Half;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteBrixelizerGiDump(state, staging.data()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("written=0"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder.parent_path() / "brix_escape.bin"));
    EXPECT_FALSE(fs::exists(folder / "brix_late.bin"));
    // The description is written again even though no part was, and it replaces the earlier
    // document that said Quarter.
    EXPECT_EQ(nlohmann::json::parse(ReadFile(folder / "brix_dump.json"))["resolution"], "Half");
    fs::remove_all(folder.parent_path());
}

}  // namespace
