// The front-end manifest fuzz driver over the seed and fixed-seed damage of it, so builds without
// libFuzzer check the same property.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "tests/game/ui/frontend/support/FrontendManifestFuzzDriver.h"

namespace {

// The driver wants bytes and a length, so the characters are viewed as unsigned bytes and the size
// goes with them; a zero byte would not cut the input short. An empty result is a pass, and other
// text is the complaint that the tests print.
std::string RunDriver(const std::string& text) {
    return frontend_manifest_fuzz::RunFrontendManifestFuzzInput(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                                text.size());
}

TEST(FrontendManifestFuzzSmoke, TheSeedAndItsDamageAreTakenOrRefusedCleanly) {
    std::ifstream file(std::string(WEXOR_FRONTEND_FIXTURE_DIR) + "/manifest.json", std::ios::binary);
    const std::string seed{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(seed.empty());
    EXPECT_EQ(RunDriver(seed), "");
    // A fixed seed and plain remainders, with no standard distribution, give the same edits on
    // each run, so a failing round can be repeated.
    std::mt19937 random(11);
    for (int round = 0; round < 2000; ++round) {
        std::string damaged = seed;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int edit = 0; edit < edits; ++edit) {
            // Always below the size, so neither erase nor insert can throw for its position. This
            // relies on the text never being empty here.
            const std::size_t at = random() % damaged.size();
            switch (random() % 3) {
                case 0:  // a digit elsewhere: addresses and values out of range
                    damaged[at] = static_cast<char>('0' + random() % 10);
                    break;
                case 1:
                    damaged.erase(at, 1 + random() % 8);
                    break;
                default:
                    // The literal holds 12 characters, so the index 0 to 11 never picks its
                    // terminator.
                    damaged.insert(at, 1, "9-.e,[]{}\"tf"[random() % 12]);
                    break;
            }
            // The next edit takes a remainder by the size, which must not be zero.
            if (damaged.empty()) {
                damaged = "{}";
            }
        }
        EXPECT_EQ(RunDriver(damaged), "") << round << ": " << damaged;
    }
}

}  // namespace
