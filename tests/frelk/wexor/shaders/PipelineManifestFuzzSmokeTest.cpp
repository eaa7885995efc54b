// The pipeline manifest's fuzz driver over its seed files and deterministic edits of them (cut short,
// single bytes changed), so every test run exercises the reader with broken documents. The seeds are what
// the writer writes today: a test checks that, and a disabled one writes them again after a format change
// (run it with --gtest_also_run_disabled_tests --gtest_filter=*WritesTheSeeds).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frelk/wexor/shaders/PicaShaderInventories.h"
#include "tests/frelk/wexor/shaders/support/PipelineManifestFixtures.h"
#include "tests/frelk/wexor/shaders/support/ShaderPackFuzzDrivers.h"
#include "tests/vuri/support/TempDir.h"

namespace Frelk::Wexor {
namespace {

const std::filesystem::path kSeeds = std::filesystem::path(WEXOR_SHADER_FUZZ_CORPUS) / "pipeline_manifest";

// The seeds by file name, written into `folder`.
void WriteSeeds(const std::filesystem::path& folder) {
    const std::vector<PicaGraphicsPipelineManifestEntry> both = {Testing::ValidPipelineEntry(),
                                                                 Testing::InstrumentedPipelineEntry()};
    const std::vector<PicaGraphicsPipelineManifestEntry> one = {Testing::ValidPipelineEntry(0x77)};
    std::string error;
    ASSERT_TRUE(WritePicaGraphicsPipelineManifest(folder / "two_pipelines.json", 3, both, &error)) << error;
    ASSERT_TRUE(WritePicaGraphicsPipelineManifest(folder / "one_pipeline.json", 3, one, &error)) << error;
}

TEST(PipelineManifestFuzzSmoke, DISABLED_WritesTheSeeds) {
    std::filesystem::create_directories(kSeeds);
    WriteSeeds(kSeeds);
}

TEST(PipelineManifestFuzzSmoke, TheSeedsAreWhatTheWriterWrites) {
    vuri_test::TempDir dir;
    WriteSeeds(dir.Path());
    for (const char* name : {"two_pipelines.json", "one_pipeline.json"}) {
        EXPECT_EQ(Testing::ReadText(kSeeds / name), Testing::ReadText(dir.Path() / name)) << name;
    }
}

TEST(PipelineManifestFuzzSmoke, TheDriverOverItsCorpus) {
    std::size_t seeds = 0;
    for (const auto& item : std::filesystem::directory_iterator(kSeeds)) {
        std::string seed = Testing::ReadText(item.path());
        ++seeds;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(seed.data());
        EXPECT_TRUE(Testing::RunPipelineManifestFuzzInput(bytes, seed.size())) << item.path();
        // Every cut before the closing brace leaves no JSON document (only the final newline may go).
        for (std::size_t length = 0; length + 1 < seed.size(); length += 7) {
            EXPECT_FALSE(Testing::RunPipelineManifestFuzzInput(bytes, length)) << "cut at " << length;
        }
        for (std::size_t i = 0; i < seed.size(); i += 3) {
            for (const char flip : {'\x01', '\x20', '\x80'}) {
                seed[i] ^= flip;
                Testing::RunPipelineManifestFuzzInput(bytes, seed.size());
                seed[i] ^= flip;
            }
        }
    }
    EXPECT_GE(seeds, 2u);
}

}  // namespace
}  // namespace Frelk::Wexor
