// The mask level function shared by the placement and the rule editor's preview: rectangles, the twin
// mapping, inversion, the clamped levels curve and the cut-off.
#include "frelk/wexor/grass/textures/GrassMaskLevel.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace Frelk::Wexor {
namespace {

// A straight ramp: level = value.
GrassPlacementRule Linear() {
    GrassPlacementRule rule;
    // Only the black input level is set; the other fields keep their defaults, with which the
    // table below expects 0.5 to stay 0.5.
    rule.InputBlack = 0.0f;
    return rule;
}

TEST(GrassMaskLevelTest, LevelsCurveTable) {
    struct Case {
        const char* name;
        float value;
        GrassPlacementRule rule;
        float expected;
    };
    GrassPlacementRule inverted = Linear();
    inverted.Invert = true;
    GrassPlacementRule levels = Linear();
    // The input range is stretched to 0..1: 0.4 gives (0.4 - 0.2) / (0.6 - 0.2) = 0.5, while 0.1
    // and 0.9 fall outside and clamp to 0 and 1.
    levels.InputBlack = 0.2f;
    levels.InputWhite = 0.6f;
    GrassPlacementRule squared = Linear();
    squared.ResponseExponent = 2.0f;
    GrassPlacementRule steepExponent = Linear();
    steepExponent.ResponseExponent = 100.0f;  // clamped to 8
    GrassPlacementRule flatExponent = Linear();
    flatExponent.ResponseExponent = 0.0f;  // clamped to 0.05
    GrassPlacementRule output = Linear();
    // The output levels are the ends of the last interpolation, so the level runs from 0.25 to
    // 0.75 and a value of 0 still gives 0.25.
    output.OutputBlack = 0.25f;
    output.OutputWhite = 0.75f;
    GrassPlacementRule outputOutOfRange = Linear();
    // The pair is clamped to 0 and 1 before it is used, which leaves 0.5 at 0.5. Unclamped, -1 +
    // 0.5 × 4 would give 1.
    outputOutOfRange.OutputBlack = -1.0f;
    outputOutOfRange.OutputWhite = 3.0f;
    GrassPlacementRule crossed = Linear();
    crossed.InputBlack = 0.8f;
    crossed.InputWhite = 0.2f;  // raised just above black: a step at 0.8
    GrassPlacementRule twin = Linear();
    // The value is mapped as value × scale + offset: 0.5 × 0.5 + 0.25 = 0.5, and 0 becomes 0.25.
    twin.TwinSampleScale = 0.5f;
    twin.TwinSampleOffset = 0.25f;
    GrassPlacementRule twinOver = Linear();
    twinOver.TwinSampleScale = 4.0f;  // mapped past 1, clamped
    GrassPlacementRule invertedTwin = twin;
    invertedTwin.Invert = true;

    // Non-finite values are replaced by 0 before inversion, so the inverted rule turns NaN into 1
    // rather than passing it on.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases{
        {"ramp middle", 0.5f, Linear(), 0.5f},
        {"ramp top", 1.0f, Linear(), 1.0f},
        {"value above 1 clamps", 7.0f, Linear(), 1.0f},
        {"negative value clamps to 0", -3.0f, Linear(), 0.0f},
        {"NaN value is 0", nan, Linear(), 0.0f},
        {"infinite value is 0", inf, Linear(), 0.0f},
        {"NaN value inverted is full", nan, inverted, 1.0f},
        {"inverted", 0.25f, inverted, 0.75f},
        {"below input black", 0.1f, levels, 0.0f},
        {"between input levels", 0.4f, levels, 0.5f},
        {"above input white", 0.9f, levels, 1.0f},
        {"exponent 2", 0.5f, squared, 0.25f},
        {"exponent clamped to 8", 0.5f, steepExponent, std::pow(0.5f, 8.0f)},
        {"exponent clamped to 0.05", 0.5f, flatExponent, std::pow(0.5f, 0.05f)},
        {"lerp start is output black", 0.0f, output, 0.25f},
        {"lerp end is output white", 1.0f, output, 0.75f},
        {"output levels clamped", 0.5f, outputOutOfRange, 0.5f},
        {"crossed input levels step", 0.79f, crossed, 0.0f},
        {"crossed input levels above", 0.81f, crossed, 1.0f},
        {"twin mapping", 0.5f, twin, 0.5f},
        {"twin mapping of 0", 0.0f, twin, 0.25f},
        {"twin mapping clamped", 0.5f, twinOver, 1.0f},
        {"twin mapped before inversion", 0.0f, invertedTwin, 0.75f},
        {"just above the cut-off", 0.5f / 255.0f + 1e-5f, Linear(), 0.5f / 255.0f + 1e-5f},
        {"the cut-off itself is 0", 0.5f / 255.0f, Linear(), 0.0f},
        {"below the cut-off is 0", 0.001f, Linear(), 0.0f},
    };
    // No position is passed here, and none of these rules has rectangles, so only the curve
    // decides. The last three rows show that a level must lie strictly above 0.5 / 255, about
    // 0.00196, to survive.
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(EvaluateGrassMaskLevel(c.value, c.rule), c.expected) << c.name;
    }
}

TEST(GrassMaskLevelTest, OutputBlackAloneStillCountsAsGrass) {
    GrassPlacementRule rule = Linear();
    rule.OutputBlack = 0.5f;
    // The cut-off is applied to the finished level, not to the sampled value: a value of 0 is
    // lifted to 0.5 and kept, while 0.001 below stays under 0.00196 and becomes 0.
    EXPECT_FLOAT_EQ(EvaluateGrassMaskLevel(0.0f, rule), 0.5f);
    rule.OutputBlack = 0.001f;  // under the cut-off: nothing
    EXPECT_EQ(EvaluateGrassMaskLevel(0.0f, rule), 0.0f);
}

TEST(GrassMaskLevelTest, RectanglesLimitTheLevelWithInclusiveBounds) {
    GrassPlacementRule rule = Linear();
    EXPECT_FLOAT_EQ(EvaluateGrassMaskLevel(1.0f, rule, 0.9f, 0.9f), 1.0f) << "no rectangles: everywhere";
    // Each rectangle is given as u min, v min, u max, v max. A position needs to be inside just
    // one of them, so (1.0, 0.1) counts through the second although the first excludes it.
    rule.ActiveRects = {{0.25f, 0.25f, 0.5f, 0.5f}, {0.75f, 0.0f, 1.0f, 0.1f}};
    struct Case {
        float u, v;
        bool inside;
    };
    // The first, second and fourth positions are exact corners and must be inside. (0.6, 0.05) has
    // a v that suits the second rectangle but a u between the two, so both axes must match the
    // same rectangle.
    const std::vector<Case> cases{
        {0.25f, 0.25f, true}, {0.5f, 0.5f, true},   {0.3f, 0.4f, true},   {1.0f, 0.1f, true},
        {0.24f, 0.3f, false}, {0.3f, 0.51f, false}, {0.6f, 0.05f, false}, {0.8f, 0.11f, false},
    };
    // The position test and the level function must agree: with a value of 1 and a linear rule,
    // the level is 1 inside and 0 outside.
    for (const Case& c : cases) {
        EXPECT_EQ(GrassMaskPositionActive(rule, c.u, c.v), c.inside) << c.u << ", " << c.v;
        EXPECT_FLOAT_EQ(EvaluateGrassMaskLevel(1.0f, rule, c.u, c.v), c.inside ? 1.0f : 0.0f) << c.u << ", " << c.v;
    }
}

}  // namespace
}  // namespace Frelk::Wexor
