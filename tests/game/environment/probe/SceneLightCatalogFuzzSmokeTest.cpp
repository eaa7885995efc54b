#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "tests/game/environment/support/SceneLightCatalogFuzzDriver.h"
#include "tests/game/support/TextMutations.h"
#include "tests/vuri/support/TempDir.h"

namespace scene_light_catalog_fuzz_smoke {
namespace {

// The fuzz target's property over byte edits of a valid catalog: values turned into other types,
// documents ended early, numbers pushed out of their ranges.
TEST(SceneLightCatalogFuzzSmoke, MutatedCatalogsNeverThrowAndKeepTheirRanges) {
    const std::filesystem::path fixtures(WEXOR_ENVIRONMENT_FIXTURE_DIR);
    const std::string seed = vuri_test::ReadFile(fixtures / "scene-lights-scene-18.json");
    ASSERT_FALSE(seed.empty());
    const char inserts[] = {'"', ',', ':', '{', '}', '[', ']', '0', '9', '-', 'e', '.', '\xff', 'f', 'A', '5'};
    std::mt19937 random(228);
    for (int round = 0; round < 3000; ++round) {
        std::string input = seed;
        game_test::MutateText(input, random, std::string_view(inserts, sizeof(inserts)));
        const std::string broken = scene_light_catalog_fuzz::RunSceneLightCatalogFuzzInput(
            reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        ASSERT_EQ(broken, "") << input;
    }
}

}  // namespace
}  // namespace scene_light_catalog_fuzz_smoke
