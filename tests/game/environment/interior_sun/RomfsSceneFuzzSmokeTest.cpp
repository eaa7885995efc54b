// The RomFS scene index fuzz target's property over the builder's images with random bytes overwritten, of
// a fixed seed, and over cut copies of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/game/environment/interior_sun/support/RomfsSceneFuzzDriver.h"

namespace romfs_scene_fuzz_test {

TEST(RomfsSceneFuzz, CorruptedFixtureImagesHoldTheProperty) {
    std::mt19937 random(250);
    for (const char* seed : {"inventory.romfs", "inventory_bare.romfs", "listing.romfs", "qrm_reads.romfs"}) {
        std::ifstream in(std::filesystem::path(WEXOR_SCENE_IMAGE_DIR) / seed, std::ios::binary);
        ASSERT_TRUE(in) << seed;
        const std::vector<std::uint8_t> original{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_EQ(romfs_scene_fuzz::RunRomfsSceneFuzzInput(original.data(), original.size()), "") << seed;
        for (int round = 0; round < 60; ++round) {
            std::vector<std::uint8_t> input = original;
            if (round % 10 == 9) {
                input.resize(random() % input.size());
            }
            const int changes = 1 + static_cast<int>(random() % 6);
            for (int c = 0; c < changes && !input.empty(); ++c) {
                // Mostly the metadata before the file data, where a byte changes the most.
                const std::size_t span = std::min<std::size_t>(input.size(), random() % 2 ? 0x1400 : input.size());
                input[random() % span] = static_cast<std::uint8_t>(random());
            }
            EXPECT_EQ(romfs_scene_fuzz::RunRomfsSceneFuzzInput(input.data(), input.size()), "") << seed << " " << round;
        }
    }
}

}  // namespace romfs_scene_fuzz_test
