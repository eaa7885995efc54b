#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/input/NativeControlConfigFile.h"
#include "tests/game/input/support/ControlsTextFuzzDriver.h"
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
        for (int edit = 0; edit <= static_cast<int>(random() % 3); ++edit) {
            const std::size_t at = random() % input.size();
            switch (random() % 3) {
                case 0:
                    input[at] = inserts[random() % sizeof(inserts)];
                    break;
                case 1:
                    input.erase(at, 1 + random() % 8);
                    break;
                default:
                    input.insert(at, 1, inserts[random() % sizeof(inserts)]);
                    break;
            }
            if (input.empty()) {
                input = "{";
            }
        }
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
