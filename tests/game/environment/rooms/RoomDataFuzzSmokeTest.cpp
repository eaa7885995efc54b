// The room data fuzz target's property over the fixture rooms and models with random bytes overwritten,
// of a fixed seed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/game/environment/rooms/support/RoomDataFuzzDriver.h"

namespace {

TEST(RoomDataFuzz, CorruptedFixtureRoomsAndModelsHoldTheProperty) {
    // The draws are reduced with a plain modulo instead of a library distribution, so the inputs
    // are the same with every standard library.
    std::mt19937 random(231);
    const char* const seeds[] = {"room_models_type_0.room", "room_models_type_2.room", "qmd_mixed.qmd",
                                 "qmd_unsupported_set.qmd", "alternates_four_third_zero.room"};
    for (const char* seed : seeds) {
        std::ifstream in(std::filesystem::path(WEXOR_ROOM_DATA_DIR) / seed, std::ios::binary);
        ASSERT_TRUE(in) << seed;
        const std::vector<std::uint8_t> original{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        for (int round = 0; round < 150; ++round) {
            // Each round starts from a fresh copy, so corruption does not build up. The first byte
            // is the setup, 0 to 3.
            std::vector<std::uint8_t> input{static_cast<std::uint8_t>(random() % 4)};
            input.insert(input.end(), original.begin(), original.end());
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int c = 0; c < changes; ++c) {
                // The offset of 1 spares the setup byte. The right side is evaluated first, so the
                // new value is drawn before its position; two changes may hit the same byte.
                input[1 + random() % original.size()] = static_cast<std::uint8_t>(random());
            }
            EXPECT_EQ(room_data_fuzz::RunRoomDataFuzzInput(input.data(), input.size()), "") << seed << " " << round;
        }
    }
}

}  // namespace
