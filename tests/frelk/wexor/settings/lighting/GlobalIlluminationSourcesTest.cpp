// Global-illumination source weights and the history restart.

#include "frelk/wexor/settings/lighting/GlobalIlluminationSources.h"

#include <array>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Frelk::Wexor {
namespace {

using Weights = std::array<float, 4>;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(GlobalIlluminationSourcesTest, WeightsAreCleanedAndDividedByTheStrongest) {
    struct Case {
        GlobalIlluminationMode mode;
        Weights stored;
        Weights want;
        float maximum;
    };
    // Weights are in the order scene, key, dynamic, sky. Negative, NaN and infinite entries become
    // 0 before the maximum is taken, so {inf, 1, -inf, 0.5} has maximum 1, not infinity.
    // Screen-space mode also drops the sky first: {0, 0, 0, 4} gives maximum 0, while Off gives 4
    // and a sky weight of 1. When nothing is left, the weights stay 0 and are not divided by zero.
    const Case cases[] = {
        {GlobalIlluminationMode::BrixelizerGI, {2, 1, 0, 0.5f}, {1, 0.5f, 0, 0.25f}, 2},
        {GlobalIlluminationMode::ScreenSpaceGI, {2, 1, 0, 0.5f}, {1, 0.5f, 0, 0}, 2},
        {GlobalIlluminationMode::ScreenSpaceGI, {0, 0, 0, 4}, {0, 0, 0, 0}, 0},
        {GlobalIlluminationMode::Off, {0, 0, 0, 4}, {0, 0, 0, 1}, 4},
        {GlobalIlluminationMode::Off, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
        {GlobalIlluminationMode::Off, {-1, -2, -0.5f, -3}, {0, 0, 0, 0}, 0},
        {GlobalIlluminationMode::Off, {kNaN, kNaN, kNaN, kNaN}, {0, 0, 0, 0}, 0},
        {GlobalIlluminationMode::BrixelizerGI, {kInf, 1, -kInf, 0.5f}, {0, 1, 0, 0.5f}, 1},
        {GlobalIlluminationMode::BrixelizerGI, {kNaN, -1, 3, 1.5f}, {0, 0, 1, 0.5f}, 3},
        {static_cast<GlobalIlluminationMode>(9), {1, 1, 1, 0.25f}, {1, 1, 1, 0.25f}, 1},
    };
    for (const Case& c : cases) {
        GlobalIlluminationSettings gi;
        gi.Mode = c.mode;
        // This order must match both the result array and the table columns.
        gi.SceneLight = c.stored[0];
        gi.KeyLight = c.stored[1];
        gi.DynamicLights = c.stored[2];
        gi.SkyLight = c.stored[3];
        const GlobalIlluminationSourceWeights result = ResolveGlobalIlluminationSources(gi);
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " weights " << c.stored[0] << ", " << c.stored[1]
                                        << ", " << c.stored[2] << ", " << c.stored[3]);
        // Exact comparison works because the expected quotients, such as 1.5 / 3 = 0.5, are exact
        // in binary.
        EXPECT_THAT(result.weights, testing::ElementsAreArray(c.want));
        // The maximum is the strongest weight before division, so multiplying by it recovers the
        // cleaned weights.
        EXPECT_EQ(result.maximum, c.maximum);
    }
}

TEST(GlobalIlluminationSourcesTest, HistoryRestartsWhenLightIsLost) {
    struct Case {
        Weights previous, next;
        bool restarts;
    };
    // A restart needs either a source that drops from on to zero, or a start from complete
    // darkness with some source coming on. Dimming 1 to 0.5 keeps the history, as does adding a
    // source while others are lit. A loss still counts when another source comes on in the same
    // step, as in {1, 0, 0, 0} to {0, 1, 0, 0}.
    const Case cases[] = {
        {{1, 1, 1, 0.25f}, {1, 1, 1, 0.25f}, false},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, false},
        {{0, 0, 0, 0}, {0, 0, 0.5f, 0}, true},
        {{0, 0, 0, 0}, {1, 1, 1, 0.25f}, true},
        {{1, 1, 1, 0.25f}, {1, 0, 1, 0.25f}, true},
        {{1, 1, 1, 0.25f}, {0, 0, 0, 0}, true},
        {{1, 1, 1, 0.25f}, {0.5f, 1, 1, 0.25f}, false},
        {{1, 0, 1, 0.25f}, {1, 1, 1, 0.25f}, false},
        {{1, 0, 0, 0}, {0, 1, 0, 0}, true},
        // A NaN never compares equal, so the pair counts as a change; a NaN source is not "on".
        {{kNaN, 1, 1, 1}, {kNaN, 1, 1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.previous[0] << "," << c.previous[1] << "," << c.previous[2] << ","
                                        << c.previous[3] << " -> " << c.next[0] << "," << c.next[1] << "," << c.next[2]
                                        << "," << c.next[3]);
        // Argument order matters: turning the key light on beside lit sources keeps the history,
        // while the reverse change restarts it.
        EXPECT_EQ(RestartsGlobalIlluminationHistory(c.previous, c.next), c.restarts);
    }
}

}  // namespace
}  // namespace Frelk::Wexor
