// Perspective detection, the projection scales of upright and quarter-turned projections, and the widened
// field of view.
#include "frelk/wexor/scene/PicaProjectionDecoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "tests/frelk/wexor/scene/support/UniformBlockBuilder.h"

namespace {

using Frelk::Wexor::DecodePicaPerspectiveProjection;
using Frelk::Wexor::PerspectiveFovInput;
using Frelk::Wexor::ResolvePerspectiveFov;
using Frelk::Wexor::UsesPicaPerspectiveProjection;
using Frelk::Wexor::SceneTest::UniformBlockBuilder;

// A NaN makes every ordered comparison false, so a check that only asks whether a value lies
// beyond a limit would miss it. The cases below put it in projection rows and in an aspect scale.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Lays the rows out as registers 0 to 3. Row 2 is the same in every projection built here, so the
// results vary with the other three. The full 1616 bytes let a test cut the block short
// afterwards.
UniformBlockBuilder Projection(std::array<float, 4> c0, std::array<float, 4> c1, std::array<float, 4> c3) {
    UniformBlockBuilder block(1616);
    block.Register(0, c0[0], c0[1], c0[2], c0[3]).Register(1, c1[0], c1[1], c1[2], c1[3]);
    block.Register(2, 0, 0, -1.0f, -2.0f).Register(3, c3[0], c3[1], c3[2], c3[3]);
    return block;
}

TEST(PicaProjectionDecodingTest, PerspectiveNeedsAZRowWithOnlyZ) {
    struct Case {
        std::array<float, 4> c3;
        std::size_t size;
        bool perspective;
    };
    // Register 3 ends at byte 80 + 16 * 4 = 144, so 144 bytes suffice and 143 do not. The limit of
    // 1e-5 works from both sides: 2e-5 in x is too much, and a z of exactly 1e-5 is too little.
    for (const Case& c :
         {Case{{0, 0, -1, 0}, 1616, true}, Case{{0, 0, -1, 0}, 144, true}, Case{{0, 0, -1, 0}, 143, false},
          Case{{0, 0, 0, 1}, 1616, false}, Case{{2e-5f, 0, -1, 0}, 1616, false}, Case{{0, 0, 1e-5f, 0}, 1616, false},
          Case{{0, 0, -1, kNaN}, 1616, false}}) {
        UniformBlockBuilder block = Projection({1, 0, 0, 0}, {0, 1, 0, 0}, c.c3);
        block.Mutable().resize(c.size);
        EXPECT_EQ(UsesPicaPerspectiveProjection(block.Bytes()), c.perspective) << c.c3[0] << " " << c.size;
    }
}

// The test on c3 as floats: all four components finite, z beyond the tolerance, the others within it.
bool PerspectiveByFloats(const std::array<float, 4>& c3) {
    constexpr float kTolerance = 1e-5f;
    // Needed for z: an infinite z would pass as being beyond the tolerance. In the other
    // components an infinity or a NaN already fails the comparison.
    for (const float value : c3) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    return std::fabs(c3[0]) <= kTolerance && std::fabs(c3[1]) <= kTolerance && std::fabs(c3[2]) > kTolerance &&
           std::fabs(c3[3]) <= kTolerance;
}

TEST(PicaProjectionDecodingTest, PerspectiveAgreesWithTheFloatTestOnEveryEdgeValue) {
    constexpr float kTolerance = 1e-5f;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Six of the values lie within the tolerance, four are finite and beyond it, three are not
    // finite. Each combination of four is tried, 13 to the fourth power or 28,561 blocks.
    const std::array<float, 13> values = {0.0f,
                                          -0.0f,
                                          kTolerance,
                                          -kTolerance,
                                          std::nextafter(kTolerance, 1.0f),
                                          -std::nextafter(kTolerance, 1.0f),
                                          std::nextafter(kTolerance, 0.0f),
                                          std::numeric_limits<float>::denorm_min(),
                                          -1.0f,
                                          std::numeric_limits<float>::max(),
                                          kInf,
                                          -kInf,
                                          -kNaN};
    std::size_t perspectives = 0;
    for (const float x : values) {
        for (const float y : values) {
            for (const float z : values) {
                for (const float w : values) {
                    const std::array<float, 4> c3 = {x, y, z, w};
                    UniformBlockBuilder block(144);
                    block.Register(3, x, y, z, w);
                    const bool expected = PerspectiveByFloats(c3);
                    // Counting the hits checks the reference function as well: 6 * 6 * 6 choices
                    // for x, y and w times 4 for z make 864.
                    perspectives += expected ? 1 : 0;
                    ASSERT_EQ(UsesPicaPerspectiveProjection(block.Bytes()), expected)
                        << x << " " << y << " " << z << " " << w;
                }
            }
        }
    }
    // Within the tolerance: both zeros, both signs of it, the value below it and the smallest denormal.
    EXPECT_EQ(perspectives, 6u * 6u * 6u * 4u);
}

TEST(PicaProjectionDecodingTest, UprightAndQuarterTurnedScales) {
    const auto upright =
        DecodePicaPerspectiveProjection(Projection({-1.5f, 0, 0, 0}, {0, 2.5f, 0, 0}, {0, 0, -1, 0}).Bytes());
    // The scales are magnitudes, so the -1.5 in c0 comes out as 1.5. The assertion guards the
    // reads through the optional result.
    ASSERT_TRUE(upright);
    EXPECT_FLOAT_EQ(upright->xScale, 1.5f);
    EXPECT_FLOAT_EQ(upright->yScale, 2.5f);
    // c0 = (0, s, 0, 0), c1 = (t, 0, 0, 0): the screen is turned, x comes from c1 and y from c0.
    const auto turned =
        DecodePicaPerspectiveProjection(Projection({0, 3.0f, 0, 0}, {-4.0f, 0, 0, 0}, {0, 0, -1, 0}).Bytes());
    ASSERT_TRUE(turned);
    EXPECT_FLOAT_EQ(turned->xScale, 4.0f);
    EXPECT_FLOAT_EQ(turned->yScale, 3.0f);
}

TEST(PicaProjectionDecodingTest, ProjectionsWithoutUsableScalesGiveNothing) {
    const std::array<UniformBlockBuilder, 4> blocks = {
        Projection({1, 0.5f, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}),  // upright with a cross term
        Projection({0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, -1, 0}),     // no scale at all
        Projection({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 1}),     // orthographic
        Projection({1, 0, kNaN, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}),  // a non-finite element
    };
    for (const UniformBlockBuilder& block : blocks) {
        EXPECT_FALSE(DecodePicaPerspectiveProjection(block.Bytes()));
    }
    UniformBlockBuilder shortBlock = Projection({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0});
    // At full length this projection has usable scales of 1 and 1, so the missing last byte is the
    // sole reason for an empty result.
    shortBlock.Mutable().resize(143);
    EXPECT_FALSE(DecodePicaPerspectiveProjection(shortBlock.Bytes()));
}

// With the near plane at 1, the tangent of the half angle is the top edge itself. The sides lie
// twice as far out, a 2:1 frustum.
PerspectiveFovInput Frustum(float halfAngle, float multiplier) {
    PerspectiveFovInput input;
    input.nearPlane = 1.0f;
    input.farPlane = 100.0f;
    input.top = std::tan(halfAngle);
    input.bottom = -input.top;
    input.left = -2.0f * input.top;
    input.right = 2.0f * input.top;
    input.multiplier = multiplier;
    input.enabled = true;
    return input;
}

TEST(PicaProjectionDecodingTest, WideningClampsTheMultiplierAndCapsTheAngle) {
    const float angle = 0.5f;
    const auto atLimit = ResolvePerspectiveFov(Frustum(angle, 1.5f));
    // Multipliers stop at 1.5: a half angle of 0.5 rad widens to 0.75 rad either way, a tangent
    // scale of about 0.932 / 0.546 = 1.705. The edges grow by it, the near plane stays.
    const auto beyond = ResolvePerspectiveFov(Frustum(angle, 3.0f));
    EXPECT_FLOAT_EQ(beyond.tangentScale, atLimit.tangentScale);
    EXPECT_FLOAT_EQ(atLimit.tangentScale, std::tan(0.75f) / std::tan(0.5f));
    EXPECT_TRUE(atLimit.changed);
    EXPECT_FLOAT_EQ(atLimit.top, std::tan(0.75f));
    EXPECT_FLOAT_EQ(atLimit.right, 2.0f * std::tan(0.75f));
    EXPECT_FLOAT_EQ(atLimit.nearPlane, 1.0f);

    const float eighty = 80.0f * std::numbers::pi_v<float> / 180.0f;
    // 80 degrees times 1.5 would be 120, past the right angle where the tangent turns negative, so
    // the half angle stops at 1.553343 rad, or 89 degrees: 57.29 / 5.671 is about 10.1. The
    // tangent is steep there, hence the wider tolerance.
    const auto capped = ResolvePerspectiveFov(Frustum(eighty, 1.5f));
    EXPECT_NEAR(capped.tangentScale, std::tan(1.553343f) / std::tan(eighty), 1e-3f);

    // A multiplier below 1 acts as 1: no widening, nothing changed.
    const auto narrow = ResolvePerspectiveFov(Frustum(angle, 0.5f));
    EXPECT_FLOAT_EQ(narrow.tangentScale, 1.0f);
    EXPECT_FALSE(narrow.changed);
}

TEST(PicaProjectionDecodingTest, AspectScalesAndDisabledInput) {
    PerspectiveFovInput input = Frustum(0.5f, 1.0f);
    input.aspectScaleX = 2.0f;
    input.aspectScaleY = kNaN;  // taken as 1
    const auto scaled = ResolvePerspectiveFov(input);
    // The multiplier is 1, so the aspect scale alone counts as a change: right goes from 2 *
    // tan(0.5) to 4 * tan(0.5), about 2.185, while top stays.
    EXPECT_TRUE(scaled.changed);
    EXPECT_FLOAT_EQ(scaled.scaleX, 2.0f);
    EXPECT_FLOAT_EQ(scaled.scaleY, 1.0f);
    EXPECT_FLOAT_EQ(scaled.right, 4.0f * std::tan(0.5f));
    EXPECT_FLOAT_EQ(scaled.top, std::tan(0.5f));

    // Once disabled, the edges pass through and the scale reads 1 although the input still asks
    // for 2.
    input.enabled = false;
    const auto off = ResolvePerspectiveFov(input);
    EXPECT_FALSE(off.changed);
    EXPECT_FLOAT_EQ(off.right, input.right);
    EXPECT_FLOAT_EQ(off.scaleX, 1.0f);
}

}  // namespace
