/*
 * Checks how the settings for aiming with the C-stick turn into numbers: a speed level becomes a
 * sensitivity factor, two options become inversion flags, and a smoothing level becomes a
 * coefficient. Each case starts from a fresh configuration or a bare level, resolves it in one
 * call and compares the result, so the tests share no state. Levels past the end of a table are
 * tried too, because they must still give a usable value.
 */
#include "game/topscreen/routing/TopScreenCStickAim.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

using WexorNativeGame::ResolveTopScreenCStickAimPolicy;
using WexorNativeGame::ResolveTopScreenCStickSmoothingCoefficient;
using WexorNativeGame::TopScreenFreeCameraSmoothing;
using WexorNativeGame::TopScreenUiConfig;

TEST(TopScreenCStickAimTest, SpeedLevelsScaleAimAroundTheDefaultAndLevelsBeyondTheTableTakeItsLast) {
    struct Case {
        std::uint8_t level;
        float sensitivity;
    };
    // The factors are written as fractions of 62, where 1 leaves the aim as it is: level 0 gives
    // 28 / 62, about 0.45, and level 8 gives 156 / 62, about 2.52, which 9 and 255 must repeat.
    const Case cases[] = {
        {0, 28.0f / 62.0f}, {1, 40.0f / 62.0f},  {2, 52.0f / 62.0f},  {3, 1.0f},
        {4, 76.0f / 62.0f}, {8, 156.0f / 62.0f}, {9, 156.0f / 62.0f}, {255, 156.0f / 62.0f},
    };
    for (const Case& c : cases) {
        TopScreenUiConfig config;
        config.c_stick_aim_speed_level = c.level;
        EXPECT_FLOAT_EQ(ResolveTopScreenCStickAimPolicy(config).sensitivity, c.sensitivity) << int(c.level);
    }
    EXPECT_FLOAT_EQ(ResolveTopScreenCStickAimPolicy(TopScreenUiConfig{}).sensitivity, 1.0f) << "the default";
}

TEST(TopScreenCStickAimTest, EachInversionFollowsItsOwnOption) {
    for (const bool x : {false, true}) {
        for (const bool y : {false, true}) {
            TopScreenUiConfig config;
            config.c_stick_aim_invert_x = x;
            config.c_stick_aim_invert_y = y;
            // The free camera's inversions belong to the free camera, not to aiming.
            config.free_camera_invert_x = !x;
            config.free_camera_invert_y = !y;
            const auto policy = ResolveTopScreenCStickAimPolicy(config);
            EXPECT_EQ(policy.invert_x, x ? 1 : 0);
            EXPECT_EQ(policy.invert_y, y ? 1 : 0);
        }
    }
}

TEST(TopScreenCStickAimTest, SmoothingLevelsGiveTheirCoefficientsAndAnUnknownLevelTheHeaviest) {
    struct Case {
        std::uint8_t level;
        float coefficient;
    };
    const Case cases[] = {{0, 1.0f}, {1, 0.357143f}, {2, 0.217391f}, {3, 0.149254f}, {4, 0.1f}, {5, 0.1f}, {200, 0.1f}};
    for (const Case& c : cases) {
        // The expected coefficients are rounded to six decimals, so the tolerance covers that
        // rounding.
        EXPECT_NEAR(ResolveTopScreenCStickSmoothingCoefficient(static_cast<TopScreenFreeCameraSmoothing>(c.level)),
                    c.coefficient, 1e-6f)
            << int(c.level);
    }
}

}  // namespace
