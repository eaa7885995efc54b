#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/game/environment/support/SceneEnvironmentFuzzDriver.h"
#include "tests/game/support/TextMutations.h"
#include "tests/vuri/support/TempDir.h"

namespace {

// The fuzz target's property over byte edits of the fixture documents: overwritten bytes, cuts and
// inserted JSON punctuation, the damage that turns values into other types, ends documents early or
// pushes numbers out of their ranges.
TEST(SceneEnvironmentFuzzSmoke, MutatedFixturesNeverThrowAndProfilesOnlyWithoutReports) {
    const std::filesystem::path fixtures(WEXOR_ENVIRONMENT_FIXTURE_DIR);
    std::vector<std::string> seeds;
    for (const char* name : {"scene-v1.json", "scene-v5.json", "scene-v6.json", "group-standard.json",
                             "light-2-reader-light-20-validation.json"}) {
        seeds.push_back(vuri_test::ReadFile(fixtures / name));
    }
    const char inserts[] = {'"', ',', ':', '{', '}', '[', ']', '0', '9', '-', 'e', '.', '\xff', '\\', 't', 'n'};
    std::mt19937 random(229);
    for (int round = 0; round < 2000; ++round) {
        std::string input = seeds[round % seeds.size()];
        game_test::MutateText(input, random, std::string_view(inserts, sizeof(inserts)));
        ASSERT_EQ(scene_environment_fuzz::RunSceneEnvironmentFuzzInput(
                      reinterpret_cast<const std::uint8_t*>(input.data()), input.size()),
                  "")
            << input;
    }
    // The unmutated fixtures themselves go through the round trip.
    for (const std::string& seed : seeds) {
        EXPECT_EQ(scene_environment_fuzz::RunSceneEnvironmentFuzzInput(
                      reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size()),
                  "");
    }
}

}  // namespace
