// A bounded, fixed-seed mutation run of the manifest parser (the libFuzzer target runs the same parser
// without bounds): every input must load or fail with a message, and never crash or throw.

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/services/image/NativeA32ProcessImageManifest.h"
#include "tests/services/support/ServicesHarness.h"

namespace {

using namespace WexorNativeGame;

// Damages copies of a valid manifest at random places and feeds each one to the parser, checking
// that it either yields segments or explains its refusal. Mutate applies one to four edits to its
// own copy, so the seed bytes stay intact across iterations. The test and Mutate draw from one
// shared generator, so a given iteration repeats only when the draws before it run in the same
// order.
std::vector<std::uint8_t> Mutate(std::vector<std::uint8_t> input, std::mt19937& random) {
    static const std::string kTokens[] = {"0",    "-1",   "4294967296",           "1.5e300",     "null", "[]", "{}",
                                          "\"\"", "true", "18446744073709551615", "\"\\u0000\"", "[[[[", "}"};
    const int steps = 1 + static_cast<int>(random() % 4);
    // Stops once the input is empty, because the modulo below would divide by zero.
    for (int step = 0; step < steps && !input.empty(); ++step) {
        const std::size_t at = random() % input.size();
        switch (random() % 5) {
            case 0:
                // Flips one bit: the mask 1u << 5 turns '{' (0x7B) into '[' (0x5B).
                input[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                break;
            case 1:
                input.erase(input.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            case 2:
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random()));
                break;
            case 3: {
                const std::string& token = kTokens[random() % std::size(kTokens)];
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), token.begin(), token.end());
                break;
            }
            default:
                // Cuts the tail off; a position of 0 leaves nothing and ends the loop.
                input.resize(at);
                break;
        }
    }
    return input;
}

TEST(ManifestFuzzSmokeTest, MutatedManifestsLoadOrFailWithAMessage) {
    const std::vector<std::uint8_t> seed = services_harness::ReadFileBytes(services_harness::PackageManifestPath());
    std::mt19937 random(0x5EED);
    int loaded = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::vector<std::uint8_t> input = Mutate(seed, random);
        // Fresh for each input, so a message from an earlier refusal cannot satisfy the check
        // below.
        std::string error;
        const auto manifest = LoadNativeA32ProcessImageManifest(std::span<const std::uint8_t>(input), &error);
        if (manifest) {
            ++loaded;
            EXPECT_FALSE(manifest->segments.empty());
        } else {
            ASSERT_FALSE(error.empty()) << "iteration " << i;
        }
    }
    EXPECT_GT(loaded, 0);  // some mutations leave a valid manifest (whitespace, string contents)
}

}  // namespace
