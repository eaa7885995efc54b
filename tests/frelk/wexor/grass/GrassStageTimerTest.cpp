// The grass stage timer: it adds to the current frame's record only while the stage profile is on (an
// isolated entry with KESTROWE_GRASS_PROFILE=1), and once per timer whether stopped or destroyed.
#include <gtest/gtest.h>

#include "frelk/wexor/grass/telemetry/GrassStageProfile.h"
#include "tests/support/Isolated.h"

namespace Frelk::Wexor {
namespace {

TEST(GrassStageTimerTest, CountsNothingWhileTheProfileIsOff) {
    if (GrassStageProfileEnabled()) {
        GTEST_SKIP() << "the profile is on in this process";
    }
    BeginGrassStageFrame(5);
    { GrassStageTimer timer(6); }
    EXPECT_EQ(GrassStageFrames[5].counts[6], 0u);
    EXPECT_EQ(GrassStageFrames[5].milliseconds[6], 0.0);
}

TEST(GrassStageTimerTest, CountsOneSampleOncePerTimerWhileTheProfileIsOn) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_stage_timer_profiled");
    ASSERT_TRUE(GrassStageProfileEnabled());
    BeginGrassStageFrame(13);
    {
        GrassStageTimer stopped(6);
        stopped.Stop();
        stopped.Stop();
        GrassStageTimer destroyed(6);
        GrassStageTimer other(8);
    }
    EXPECT_EQ(GrassStageFrames[13 % 8].counts[6], 2u);
    EXPECT_EQ(GrassStageFrames[13 % 8].counts[8], 1u);
    EXPECT_GE(GrassStageFrames[13 % 8].milliseconds[6], 0.0);
    GrassStageTimer outOfRange(kGrassStageCount);  // ignored, never written past the arrays
}

}  // namespace
}  // namespace Frelk::Wexor
