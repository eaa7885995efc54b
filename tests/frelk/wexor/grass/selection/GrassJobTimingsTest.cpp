// The selection jobs' timings reach the profile counters only while the stage profile is on (an isolated
// entry with KESTROWE_GRASS_PROFILE=1).
#include <array>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/selection/GrassJobTimings.h"
#include "frelk/wexor/grass/telemetry/GrassStageProfile.h"
#include "tests/support/Isolated.h"

namespace Frelk::Wexor {
namespace {

const std::array<GrassJobTiming, 3> kTimings{{{1.5}, {4.0}, {0.25}}};

TEST(GrassJobTimingsTest, LeavesTheCountersAloneWhileTheProfileIsOff) {
    if (GrassStageProfileEnabled()) {
        GTEST_SKIP() << "the profile is on in this process";
    }
    std::uint64_t jobs = 2;
    double total = 1.0, longest = 1.0;
    AddGrassJobTimings(jobs, total, longest, kTimings.data(), kTimings.size());
    EXPECT_EQ(jobs, 2u);
    EXPECT_EQ(total, 1.0);
    EXPECT_EQ(longest, 1.0);
}

TEST(GrassJobTimingsTest, AddsCountSumAndLongestWhileTheProfileIsOn) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_job_timings_profiled");
    ASSERT_TRUE(GrassStageProfileEnabled());
    std::uint64_t jobs = 2;
    double total = 1.0, longest = 1.0;
    AddGrassJobTimings(jobs, total, longest, kTimings.data(), kTimings.size());
    // The longest job adds to what earlier calls of the frame left, like the sum.
    EXPECT_EQ(jobs, 5u);
    EXPECT_DOUBLE_EQ(total, 6.75);
    EXPECT_DOUBLE_EQ(longest, 5.0);
    AddGrassJobTimings(jobs, total, longest, nullptr, 0);
    EXPECT_EQ(jobs, 5u);
    EXPECT_DOUBLE_EQ(total, 6.75);
}

}  // namespace
}  // namespace Frelk::Wexor
