// The selection switches: every text through the pure parsers, and each once-per-process reader in its
// own process (grass_selection_switches.cmake) with its variable set before the first read.
#include "frelk/wexor/grass/selection/GrassSelectionSwitches.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Isolated.h"

namespace Frelk::Wexor {
namespace {

// The rows fit two threads fewer than the hardware has, held between 1 and 12: 13 gives 11, 14
// gives 12 and 64 is capped at 12. Zero threads still gives one worker.
TEST(GrassSelectionSwitchesTest, WorkerCountFromHardwareThreads) {
    const std::vector<std::pair<unsigned, std::uint32_t>> cases{{0, 1},   {1, 1},   {2, 1},  {3, 1},
                                                                {13, 11}, {14, 12}, {64, 12}};
    for (const auto& [threads, workers] : cases) {
        EXPECT_EQ(ParseGrassWorkerCount(threads, nullptr), workers) << threads;
    }
}

// A given text replaces the thread count and is held between 1 and 32. Text without a number gives
// 1 and does not fall back to the hardware, while 7x is read up to its last digit. 4294967297 is
// 2^32 + 1 and keeps only its low 32 bits, hence 1; -1 wraps to the largest unsigned value and is
// capped at 32.
TEST(GrassSelectionSwitchesTest, WorkerCountOverride) {
    const std::vector<std::pair<std::string, std::uint32_t>> cases{
        {"0", 1}, {"abc", 1}, {"8", 8}, {"32", 32}, {"100", 32}, {"4294967297", 1}, {"-1", 32}, {"", 1}, {"7x", 7},
    };
    for (const auto& [text, workers] : cases) {
        // Without an override, 64 threads would give 12 workers and 2 threads would give 1, so
        // equal results for both show that the text alone decides.
        EXPECT_EQ(ParseGrassWorkerCount(64, text.c_str()), workers) << text;
        EXPECT_EQ(ParseGrassWorkerCount(2, text.c_str()), workers) << text;
    }
}

// Fields are read from left to right, and those not reached keep the defaults 96, 0.04 and 2.
// Reading stops at the first bad field: in 5,x,7 the 7 is dropped and the third value stays 2.
// Negative numbers become 0.
TEST(GrassSelectionSwitchesTest, EnvelopeParameters) {
    struct Case {
        const char* text;
        GrassEnvelopeParameters expected;
    };
    const std::vector<Case> cases{
        {nullptr, {96.0f, 0.04f, 2.0f}}, {"10", {10.0f, 0.04f, 2.0f}},      {"-5,0.1,3", {0.0f, 0.1f, 3.0f}},
        {"1,-2,-3", {1.0f, 0.0f, 0.0f}}, {"abc", {96.0f, 0.04f, 2.0f}},     {"5,x,7", {5.0f, 0.04f, 2.0f}},
        {"", {96.0f, 0.04f, 2.0f}},      {"12.5,0.5", {12.5f, 0.5f, 2.0f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseGrassEnvelopeParameters(c.text), c.expected) << (c.text ? c.text : "(unset)");
    }
}

// The two parsers look for different characters: the cache goes off only on a leading 0, the
// opt-in goes on only on a leading 1. Words such as no and true therefore leave both at their
// defaults.
TEST(GrassSelectionSwitchesTest, FirstCharacterSwitches) {
    struct Case {
        const char* text;
        bool cache;
        bool optIn;
    };
    const std::vector<Case> cases{
        {nullptr, true, false}, {"0", false, false},   {"0ff", false, false}, {"1", true, true},
        {"no", true, false},    {"true", true, false}, {"", true, false},     {"10", true, true},
    };
    for (const Case& c : cases) {
        const char* name = c.text ? c.text : "(unset)";
        EXPECT_EQ(ParseGrassCandidateCacheSwitch(c.text), c.cache) << name;
        EXPECT_EQ(ParseGrassOptInSwitch(c.text), c.optIn) << name;
    }
}

// Each reader keeps its first answer when the variable changes later.
TEST(GrassSelectionSwitchesTest, WorkerSettingIsReadOnce) {
    // An earlier read in the same process would already have fixed the value, so this cannot share
    // a process with other readers.
    WEXOR_REQUIRE_ISOLATED("frelk_grass_selection_workers_switch");
    EXPECT_EQ(GrassSelectionWorkerSetting(), 5u);
    // The last argument makes setenv overwrite; with 0 it would leave the existing value, and the
    // second read would prove nothing.
    setenv("KESTROWE_GRASS_WORKERS", "9", 1);
    EXPECT_EQ(GrassSelectionWorkerSetting(), 5u);
}

TEST(GrassSelectionSwitchesTest, EnvelopeIsReadOnce) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_selection_envelope_switch");
    EXPECT_EQ(GrassCandidateEnvelopeParameters(), (GrassEnvelopeParameters{10.0f, 0.04f, 2.0f}));
    // This text would parse to three ones, so a second read of the variable would show.
    setenv("KESTROWE_GRASS_ENVELOPE", "1,1,1", 1);
    EXPECT_EQ(GrassCandidateEnvelopeParameters(), (GrassEnvelopeParameters{10.0f, 0.04f, 2.0f}));
}

TEST(GrassSelectionSwitchesTest, CandidateCacheIsReadOnce) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_selection_cache_switch");
    // The cache is on by default, so a false here shows that the variable was read.
    EXPECT_FALSE(GrassCandidateCacheEnabled());
    setenv("KESTROWE_GRASS_CANDIDATE_CACHE", "1", 1);
    EXPECT_FALSE(GrassCandidateCacheEnabled());
}

TEST(GrassSelectionSwitchesTest, VerifyIsReadOnce) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_selection_verify_switch");
    EXPECT_TRUE(GrassSelectionVerifyEnabled());
    // Removing the variable would return an opt-in switch to off, so the answer staying true
    // proves that it was kept.
    unsetenv("KESTROWE_GRASS_SELECTION_VERIFY");
    EXPECT_TRUE(GrassSelectionVerifyEnabled());
}

TEST(GrassSelectionSwitchesTest, HashIsReadOnce) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_selection_hash_switch");
    EXPECT_FALSE(GrassSelectionHashEnabled()) << "only a leading 1 enables it";
    setenv("KESTROWE_GRASS_SELECTION_HASH", "1", 1);
    EXPECT_FALSE(GrassSelectionHashEnabled());
}

}  // namespace
}  // namespace Frelk::Wexor
