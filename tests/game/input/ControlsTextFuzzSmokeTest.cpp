#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "game/input/NativeControlConfigFile.h"
#include "tests/game/input/support/ControlsTextFuzzDriver.h"
#include "tests/game/support/TextMutations.h"
#include "tests/vuri/support/TempDir.h"

namespace {

// The fuzz target's property over byte edits of the seed documents: overwritten bytes, cuts and
// inserted JSON punctuation, the damage that turns values into other types or ends documents early.
TEST(ControlsTextFuzzSmoke, MutatedSeedsNeverThrowAndAcceptedTextsReadBack) {
    const std::filesystem::path fixtures(WEXOR_CONTROLS_FIXTURE_DIR);
    const std::vector<std::string> seeds = {vuri_test::ReadFile(fixtures / "defaults.json"),
                                            vuri_test::ReadFile(fixtures / "edited.json")};
    const char inserts[] = {'"', ',', ':', '{', '}', '[', ']', '0', '-', 'e', '.', '\xff', '\\'};
    std::mt19937 random(11);
    std::size_t accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string input = seeds[round % seeds.size()];
        game_test::MutateText(input, random, std::string_view(inserts, sizeof(inserts)));
        const std::string broken =
            controls_fuzz::RunControlsTextFuzzInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        ASSERT_EQ(broken, "") << input;
        WexorNativeGame::NativeControlConfig config;
        accepted += WexorNativeGame::ParseNativeControlConfigText(input, &config, nullptr) ? 1 : 0;
    }
    // Edits inside names and values leave many documents valid: the round trip is really exercised.
    EXPECT_GT(accepted, 100u);
}

}  // namespace
