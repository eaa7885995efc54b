/*
 * Feeds damaged launch profiles and game language images to two fuzz drivers and fails on an input
 * for which a driver returns a message instead of an empty text. Seeds gathers the undamaged
 * inputs, Mutate adds damaged copies after them, and both tests run the whole list, the seeds
 * included.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/support/LaunchFuzzDriver.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Seeds(const std::vector<std::string>& texts, bool images) {
    std::vector<std::string> seeds = texts;
    if (images) {
        // The order of directory entries is not specified, so which image gets which damage can
        // differ between machines.
        for (const auto& entry : fs::directory_iterator(WEXOR_LANGUAGE_IMAGE_DIR)) {
            if (entry.path().extension() == ".romfs") {
                std::ifstream in(entry.path(), std::ios::binary);
                seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        }
    }
    return seeds;
}

// Byte edits of the seeds: overwritten bytes, cuts and little-endian words set to edge values, the
// kinds of damage that move offsets and lengths of the formats.
std::vector<std::string> Mutate(const std::vector<std::string>& seeds, std::size_t count) {
    // A fixed start value and no library distribution, so the same seeds in the same order give
    // the same inputs on any platform.
    std::mt19937 random(7);
    std::vector<std::string> inputs = seeds;
    const uint32_t edges[] = {0, 1, 3, 0x28, 0x1000, 0x7FFFFFFF, 0xFFFFFFFF};
    // The empty check guards the remainder by seeds.size(). An empty seed is skipped below for the
    // same reason, so fewer than count inputs may be added.
    for (std::size_t index = 0; index < count && !seeds.empty(); ++index) {
        std::string input = seeds[index % seeds.size()];
        if (input.empty()) {
            continue;
        }
        const std::size_t at = random() % input.size();
        switch (random() % 3) {
            case 0:
                input[at] = static_cast<char>(random());
                break;
            case 1:
                // at is below the size, so the cut takes at least one byte and may leave none.
                input.resize(at);
                break;
            default:
                // The four bytes have to fit; near the end of the input nothing is changed and a
                // plain copy of the seed is added.
                if (at + 4 <= input.size()) {
                    const uint32_t value = edges[random() % std::size(edges)];
                    for (int byte = 0; byte < 4; ++byte) {
                        input[at + byte] = static_cast<char>(value >> (8 * byte));
                    }
                }
        }
        inputs.push_back(std::move(input));
    }
    return inputs;
}

const uint8_t* Bytes(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

// Ten variables that each name the one before ten times: a profile of a few hundred bytes whose expansion
// would need 10^10.
std::string NestedVariablesSeed() {
    std::ifstream in(std::string(WEXOR_LAUNCH_FIXTURE_DIR) + "/nested_variables.json", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(LaunchFuzzSmoke, ProfileLoaderHoldsItsPromises) {
    const std::vector<std::string> seeds =
        Seeds({R"({"format": "wexor_native_game_launch_profile_v1", "variables": {"a": "${profile_dir}/x"},
            "arguments": ["--resource-root", "${a}", "${runtime_dir}"]})",
               R"({"format": "wexor_native_game_launch_profile_v1", "arguments": ["--launch-profile"]})", "[]", "",
               NestedVariablesSeed()},
              false);
    for (const std::string& input : Mutate(seeds, 400)) {
        EXPECT_EQ(launch_fuzz::RunLaunchProfileFuzzInput(Bytes(input), input.size()), "") << input;
    }
}

TEST(LaunchFuzzSmoke, LanguageDetectionHoldsItsPromises) {
    for (const std::string& input : Mutate(Seeds({"", "IVFC"}, true), 600)) {
        EXPECT_EQ(launch_fuzz::RunGameLanguageFuzzInput(Bytes(input), input.size()), "");
    }
}

}  // namespace
