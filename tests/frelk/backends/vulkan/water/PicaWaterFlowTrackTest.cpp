// The flow of a water texture: changes taken modulo one repeat, one sample per source frame, the first
// continuation unsmoothed and later ones smoothed, and restarts on a gap, a frame going back, a rate that
// is not positive or an offset that is not finite.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/PicaWaterFlowTrack.h"

namespace {

using Frelk::RendererDuomar::AdvancePicaWaterFlow;
using Frelk::RendererDuomar::PicaWaterFlowTrack;

TEST(PicaWaterFlowTrackTest, AWrapInOneFrameIsASmallForwardStep) {
    PicaWaterFlowTrack track;
    AdvancePicaWaterFlow(track, 10, 30.0f, {0.95f, 0.5f});
    EXPECT_EQ(track.samples, 1u);
    EXPECT_EQ(track.flow[0], 0.0f);
    AdvancePicaWaterFlow(track, 11, 30.0f, {0.05f, 0.5f});
    EXPECT_EQ(track.samples, 2u);
    EXPECT_NEAR(track.flow[0], 3.0f, 1e-4f) << "+3.0 per second, not -27";
    EXPECT_EQ(track.flow[1], 0.0f);
    AdvancePicaWaterFlow(track, 11, 30.0f, {0.5f, 0.9f});
    EXPECT_EQ(track.samples, 2u) << "one sample per source frame";
    EXPECT_EQ(track.lastOffset[0], 0.05f);

    // A half turn goes away from zero: +0.5 of a repeat is taken as -0.5.
    PicaWaterFlowTrack half;
    AdvancePicaWaterFlow(half, 1, 30.0f, {0.25f, 0.75f});
    AdvancePicaWaterFlow(half, 2, 30.0f, {0.75f, 0.25f});
    EXPECT_EQ(half.flow[0], -15.0f);
    EXPECT_EQ(half.flow[1], 15.0f);
}

TEST(PicaWaterFlowTrackTest, AGapOrABadSampleRestartsAndTheFirstContinuationIsUnsmoothed) {
    PicaWaterFlowTrack track;
    AdvancePicaWaterFlow(track, 1, 30.0f, {0.0f, 0.0f});
    AdvancePicaWaterFlow(track, 2, 30.0f, {0.1f, 0.0f});
    AdvancePicaWaterFlow(track, 3, 30.0f, {0.2f, 0.0f});
    ASSERT_EQ(track.samples, 3u);
    AdvancePicaWaterFlow(track, 7, 30.0f, {0.4f, 0.0f});
    EXPECT_EQ(track.samples, 4u) << "a gap of 4 frames continues";
    EXPECT_NEAR(track.flow[0], 0.3f * (30.0f * 0.2f / 4.0f) + 0.7f * 3.0f, 1e-4f);

    AdvancePicaWaterFlow(track, 12, 30.0f, {0.45f, 0.0f});
    EXPECT_EQ(track.samples, 1u) << "a gap of 5 frames restarts";
    EXPECT_EQ(track.flow[0], 0.0f);
    AdvancePicaWaterFlow(track, 13, 30.0f, {0.55f, 0.25f});
    EXPECT_EQ(track.samples, 2u);
    EXPECT_NEAR(track.flow[0], 3.0f, 1e-4f) << "the first continuation sets the flow without smoothing";
    EXPECT_NEAR(track.flow[1], 7.5f, 1e-4f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* label;
        std::uint64_t frame;
        float rate;
        float u;
    };
    for (const Case c : {Case{"frame going back", 12, 30.0f, 0.6f}, Case{"zero rate", 14, 0.0f, 0.6f},
                         Case{"negative rate", 14, -30.0f, 0.6f}, Case{"non-finite offset", 14, 30.0f, nan}}) {
        PicaWaterFlowTrack copy = track;
        AdvancePicaWaterFlow(copy, c.frame, c.rate, {c.u, 0.25f});
        EXPECT_EQ(copy.samples, 1u) << c.label;
        EXPECT_EQ(copy.frame, c.frame) << c.label;
        EXPECT_EQ(copy.flow[0], 0.0f) << c.label;
    }

    // After a restart on a non-finite offset the next sample restarts again instead of turning NaN.
    AdvancePicaWaterFlow(track, 14, 30.0f, {nan, 0.25f});
    AdvancePicaWaterFlow(track, 15, 30.0f, {0.1f, 0.25f});
    EXPECT_EQ(track.samples, 1u);
    EXPECT_FALSE(std::isnan(track.flow[0]));
    AdvancePicaWaterFlow(track, 16, 30.0f, {0.2f, 0.25f});
    EXPECT_EQ(track.samples, 2u);
    EXPECT_NEAR(track.flow[0], 3.0f, 1e-4f);
}

}  // namespace
