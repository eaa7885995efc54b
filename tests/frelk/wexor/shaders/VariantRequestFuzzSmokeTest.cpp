// The variant request loader's fuzz driver over its seed files and deterministic edits of them (cut
// short, single bytes changed), so every test run exercises the loader with broken recordings. The seeds
// are what the recorder writes today: a test checks that, and a disabled one writes them again after a
// format change (run it with --gtest_also_run_disabled_tests --gtest_filter=*WritesTheSeeds).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/shaders/PicaVariantRequestRecorder.h"
#include "tests/frelk/wexor/shaders/support/ShaderPackFuzzDrivers.h"
#include "tests/frelk/wexor/shaders/support/VariantRequestFixtures.h"
#include "tests/vuri/support/TempDir.h"

namespace Frelk::Wexor {
namespace {

const std::filesystem::path kSeeds = std::filesystem::path(WEXOR_SHADER_FUZZ_CORPUS) / "variant_requests";

void WriteSeeds(const std::filesystem::path& folder) {
    const PicaShaderPipelineRequest request = Testing::VariantRequest();
    PicaShaderPipelineRequest plain;
    plain.vertex_key = 5;
    const PicaShaderPipelineResult result = Testing::VariantResult();
    const GraphicsSettings graphics;
    EffectsSettings effects;
    PicaVariantRequestRecorder recorder;
    ASSERT_TRUE(recorder.Configure(folder / "one_request.jsonl", nullptr));
    recorder.Observe(1, request, effects, graphics, 1, result);
    ASSERT_TRUE(recorder.Configure(folder / "two_effects.jsonl", nullptr));
    recorder.Observe(2, plain, effects, graphics, 1, {});
    effects.AO.Mode = AmbientOcclusionMode::GTAO;
    effects.Reflections.Materials.resize(1);
    recorder.Observe(3, request, effects, graphics, 2, result);
}

TEST(VariantRequestFuzzSmoke, DISABLED_WritesTheSeeds) {
    std::filesystem::create_directories(kSeeds);
    WriteSeeds(kSeeds);
}

TEST(VariantRequestFuzzSmoke, TheSeedsAreWhatTheRecorderWrites) {
    vuri_test::TempDir dir;
    WriteSeeds(dir.Path());
    for (const char* name : {"one_request.jsonl", "two_effects.jsonl"}) {
        EXPECT_EQ(Testing::ReadVariantText(kSeeds / name), Testing::ReadVariantText(dir.Path() / name)) << name;
    }
}

TEST(VariantRequestFuzzSmoke, TheDriverOverItsCorpus) {
    std::size_t seeds = 0;
    for (const auto& item : std::filesystem::directory_iterator(kSeeds)) {
        std::string seed = Testing::ReadVariantText(item.path());
        ++seeds;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(seed.data());
        EXPECT_TRUE(Testing::RunVariantRequestFuzzInput(bytes, seed.size())) << item.path();
        // A recording cut anywhere after its header still loads: the torn line is the last one.
        const std::size_t header = seed.find('\n') + 1;
        for (std::size_t length = 0; length < seed.size(); length += 97) {
            EXPECT_EQ(Testing::RunVariantRequestFuzzInput(bytes, length), length >= header - 1) << "cut at " << length;
        }
        for (std::size_t i = 0; i < seed.size(); i += 53) {
            for (const char flip : {'\x01', '\x20', '\x80'}) {
                seed[i] ^= flip;
                Testing::RunVariantRequestFuzzInput(bytes, seed.size());
                seed[i] ^= flip;
            }
        }
    }
    EXPECT_GE(seeds, 2u);
}

}  // namespace
}  // namespace Frelk::Wexor
