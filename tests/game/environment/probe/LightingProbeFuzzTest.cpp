// The lighting probe fuzz target's property over random inputs of a fixed seed, with a play state whose
// pointers land inside the guest window often enough to reach the readers.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/game/environment/probe/support/LightingProbeFuzzDriver.h"

namespace {

TEST(LightingProbeFuzz, RandomGuestBytesAndEntriesHoldTheProperty) {
    std::mt19937 random(209);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::uint8_t> input;
        const int entries = 1 + static_cast<int>(random() % 60);
        input.push_back(static_cast<std::uint8_t>(entries));
        for (int e = 0; e < entries * 9; ++e) {
            input.push_back(static_cast<std::uint8_t>(random()));
        }
        // Words of the window point back into it (0x0800xxxx) half of the time.
        std::vector<std::uint8_t> window(0x4000);
        for (std::size_t i = 0; i + 3 < window.size(); i += 4) {
            const std::uint32_t word = random();
            const std::uint32_t value = (word & 1) ? 0x08000000u | ((word >> 16) & 0x3FFF) : word;
            for (int b = 0; b < 4; ++b) {
                window[i + b] = static_cast<std::uint8_t>(value >> (8 * b));
            }
        }
        input.insert(input.end(), window.begin(), window.end());
        EXPECT_EQ(lighting_probe_fuzz::RunLightingProbeFuzzInput(input.data(), input.size()), "") << round;
    }
}

}  // namespace
