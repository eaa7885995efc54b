// Grass texture rules: defaults, lookup and normalisation.

#include "frelk/wexor/settings/records/GrassTextureRules.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace Frelk::Wexor {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Builds a mask that differs from the defaults only in its lookup key, which is hash, width and
// height together, and in its strength.
GrassMaskRule MaskFor(std::uint64_t hash, std::uint16_t width, std::uint16_t height, float strength = 1.0f) {
    GrassMaskRule mask;
    mask.Rule.Target.Rgba8Hash = hash;
    mask.Rule.Target.Width = width;
    mask.Rule.Target.Height = height;
    mask.Strength = strength;
    return mask;
}

// Exact comparison without a tolerance. A NaN on any edge makes the result false, so a NaN that
// survived normalisation cannot pass as a match.
bool SameRect(const GrassMaskRect& a, const GrassMaskRect& b) {
    return a.uMin == b.uMin && a.vMin == b.vMin && a.uMax == b.uMax && a.vMax == b.vMax;
}

TEST(GrassTextureRulesTest, NewRulesHaveTheirDefaults) {
    const GrassPlacementRule source;
    EXPECT_EQ(source.Channel, GrassSampleChannel::Luminance);
    EXPECT_EQ(source.InputBlack, 0.35f);
    EXPECT_EQ(source.Target.MapperSlotMask, 7);
    const GrassMaskRule mask;
    EXPECT_EQ(mask.Mode, GrassMaskMode::Automatic);
    EXPECT_EQ(mask.Strength, 1.0f);
    // The rule inside a mask does not start like a placement rule: it samples Alpha with an input
    // black of 0, where a placement rule uses Luminance and 0.35.
    EXPECT_EQ(mask.Rule.Channel, GrassSampleChannel::Alpha);
    EXPECT_EQ(mask.Rule.InputBlack, 0.0f);
    EXPECT_EQ(mask.Rule.MaximumSlopeDegrees, 48.0f);
}

TEST(GrassTextureRulesTest, FindTakesTheFirstExactMatchWithoutSizeWildcard) {
    const std::vector<GrassMaskRule> masks{MaskFor(0xabc, 0, 128, 0.1f), MaskFor(0xabc, 256, 128, 0.2f),
                                           MaskFor(0xabc, 256, 128, 0.3f), MaskFor(0xdef, 256, 128, 0.4f)};
    EXPECT_EQ(FindGrassMaskRule({}, 0xabc, 256, 128), nullptr);
    const GrassMaskRule* found = FindGrassMaskRule(masks, 0xabc, 256, 128);
    ASSERT_NE(found, nullptr);
    // Entries 1 and 2 have the same key, so list order decides and the earlier one wins. The
    // result points into the caller's vector, so it is valid only until that vector reallocates or
    // dies.
    EXPECT_EQ(found, &masks[1]);
    // A width of 0 is an ordinary number here. Entry 0 answers a query for width 0, but a query
    // for 512 by 128 does not fall back to it.
    EXPECT_EQ(FindGrassMaskRule(masks, 0xabc, 0, 128), &masks[0]);
    EXPECT_EQ(FindGrassMaskRule(masks, 0xabc, 512, 128), nullptr);
    EXPECT_EQ(FindGrassMaskRule(masks, 0xabc, 256, 64), nullptr);
    EXPECT_EQ(FindGrassMaskRule(masks, 0xdef, 256, 128), &masks[3]);
}

TEST(GrassTextureRulesTest, NormalizeRepairsModeStrengthChannelAndWrap) {
    struct Case {
        std::uint8_t mode, channel, wrap;
        float strength;
        GrassMaskMode wantMode;
        GrassSampleChannel wantChannel;
        GrassWrapOverride wantWrap;
        float wantStrength;
    };
    // Unknown enum numbers go back to the mask defaults: mode 7 or 3 to Automatic, channel 9 or 5
    // to Alpha, wrap 4 or 255 to Material. A finite strength is clamped to 0..1, so -1 becomes 0
    // and 2 becomes 1, while NaN and infinity give the default of 1.
    const Case cases[] = {
        {7, 9, 4, kNaN, GrassMaskMode::Automatic, GrassSampleChannel::Alpha, GrassWrapOverride::Material, 1.0f},
        {2, 0, 3, -1.0f, GrassMaskMode::Off, GrassSampleChannel::Red, GrassWrapOverride::Mirror, 0.0f},
        {1, 4, 1, 2.0f, GrassMaskMode::Custom, GrassSampleChannel::Luminance, GrassWrapOverride::Clamp, 1.0f},
        {3, 5, 255, kInf, GrassMaskMode::Automatic, GrassSampleChannel::Alpha, GrassWrapOverride::Material, 1.0f},
        {0, 1, 2, 0.25f, GrassMaskMode::Automatic, GrassSampleChannel::Green, GrassWrapOverride::Repeat, 0.25f},
    };
    for (const Case& c : cases) {
        GrassMaskRule mask;
        mask.Mode = static_cast<GrassMaskMode>(c.mode);
        mask.Rule.Channel = static_cast<GrassSampleChannel>(c.channel);
        mask.Rule.Wrap = static_cast<GrassWrapOverride>(c.wrap);
        mask.Strength = c.strength;
        NormalizeGrassMaskRule(mask);
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " channel " << int(c.channel));
        EXPECT_EQ(mask.Mode, c.wantMode);
        EXPECT_EQ(mask.Rule.Channel, c.wantChannel);
        EXPECT_EQ(mask.Rule.Wrap, c.wantWrap);
        EXPECT_EQ(mask.Strength, c.wantStrength);
    }
}

TEST(GrassTextureRulesTest, NormalizeBringsTheLevelsCurveIntoRange) {
    struct Levels {
        float inputBlack, inputWhite, exponent, outputBlack, outputWhite;
    };
    struct Case {
        Levels in, want;
    };
    // Input black is limited to 0..0.999 first, because white must then lie at least 0.001 above
    // it and at most at 1. With black 0.5 and white 0.4, white moves up to 0.501. The exponent is
    // held to 0.05..8. Values that are not finite take defaults instead of the nearest bound, so
    // an infinite black becomes 0, not 0.999. The output levels are clamped one by one and may
    // stay reversed, as in the last row.
    const Case cases[] = {
        // 0.999 + 0.001 is 1.0 in single precision, so the white point is pinned at 1.
        {{1.0f, 0.2f, 1.0f, 0.0f, 1.0f}, {0.999f, 1.0f, 1.0f, 0.0f, 1.0f}},
        {{-0.5f, 0.0005f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.001f, 1.0f, 0.0f, 1.0f}},
        {{0.5f, 0.4f, 1.0f, 0.0f, 1.0f}, {0.5f, 0.5f + 0.001f, 1.0f, 0.0f, 1.0f}},
        {{kNaN, kNaN, kNaN, kNaN, kNaN}, {0.0f, 1.0f, 1.0f, 0.0f, 1.0f}},
        {{0.2f, 0.8f, 0.0f, -1.0f, 2.0f}, {0.2f, 0.8f, 0.05f, 0.0f, 1.0f}},
        {{0.2f, 0.8f, 100.0f, 0.3f, 0.7f}, {0.2f, 0.8f, 8.0f, 0.3f, 0.7f}},
        {{kInf, kInf, kInf, -kInf, kInf}, {0.0f, 1.0f, 1.0f, 0.0f, 1.0f}},
        {{0.1f, 0.9f, -kInf, 0.5f, 0.25f}, {0.1f, 0.9f, 1.0f, 0.5f, 0.25f}},
    };
    for (const Case& c : cases) {
        GrassMaskRule mask;
        mask.Rule.InputBlack = c.in.inputBlack;
        mask.Rule.InputWhite = c.in.inputWhite;
        mask.Rule.ResponseExponent = c.in.exponent;
        mask.Rule.OutputBlack = c.in.outputBlack;
        mask.Rule.OutputWhite = c.in.outputWhite;
        NormalizeGrassMaskRule(mask);
        SCOPED_TRACE(testing::Message() << "input black " << c.in.inputBlack << " white " << c.in.inputWhite
                                        << " exponent " << c.in.exponent);
        // Results are compared bit for bit in effect, which is why the table writes 0.5f + 0.001f:
        // it repeats the rounding of the computation, which a decimal literal might not.
        EXPECT_EQ(mask.Rule.InputBlack, c.want.inputBlack);
        EXPECT_EQ(mask.Rule.InputWhite, c.want.inputWhite);
        EXPECT_EQ(mask.Rule.ResponseExponent, c.want.exponent);
        EXPECT_EQ(mask.Rule.OutputBlack, c.want.outputBlack);
        EXPECT_EQ(mask.Rule.OutputWhite, c.want.outputWhite);
    }
}

TEST(GrassTextureRulesTest, NormalizeResetsTwinFieldsAndKeepsTheRest) {
    GrassMaskRule mask;
    mask.Rule.RuleId = 77;
    mask.Rule.Target = {"overlay", 0x1234, 64, 32, 5};
    mask.Rule.Invert = true;
    // A slope of 500 and a NaN offset come out unchanged, so code that reads these two fields
    // cannot count on normalisation to have limited them.
    mask.Rule.MaximumSlopeDegrees = 500.0f;
    mask.Rule.NormalOffset = kNaN;
    // The twin fields are given values that differ from their neutral state of scale 1, offset 0
    // and rule id 0, so the checks prove a reset and not merely an untouched default.
    mask.Rule.TwinSampleScale = 3.0f;
    mask.Rule.TwinSampleOffset = -0.5f;
    mask.Rule.TwinSourceRuleId = 12;
    NormalizeGrassMaskRule(mask);
    EXPECT_EQ(mask.Rule.TwinSampleScale, 1.0f);
    EXPECT_EQ(mask.Rule.TwinSampleOffset, 0.0f);
    EXPECT_EQ(mask.Rule.TwinSourceRuleId, 0u);
    EXPECT_EQ(mask.Rule.RuleId, 77u);
    EXPECT_EQ(mask.Rule.Target.AssetName, "overlay");
    EXPECT_EQ(mask.Rule.Target.Rgba8Hash, 0x1234u);
    EXPECT_EQ(mask.Rule.Target.MapperSlotMask, 5);
    EXPECT_TRUE(mask.Rule.Invert);
    EXPECT_EQ(mask.Rule.MaximumSlopeDegrees, 500.0f);
    EXPECT_TRUE(std::isnan(mask.Rule.NormalOffset));
}

TEST(GrassTextureRulesTest, NormalizeClampsOrdersAndDropsEmptyRectangles) {
    struct Case {
        GrassMaskRect in;
        bool kept;
        GrassMaskRect want;
    };
    // Edges are repaired in order: a non-finite edge becomes 0, each edge is clamped to 0..1,
    // reversed pairs are swapped, and a rectangle without width or height is dropped. For {0.6,
    // 0.9, 0.3, NaN} the NaN turns into 0 and both pairs swap, giving {0.3, 0, 0.6, 0.9}. For {2,
    // 0, 3, 1} both u edges clamp to 1, so nothing is left.
    const Case cases[] = {
        {{0.8f, 0.9f, 0.2f, 0.1f}, true, {0.2f, 0.1f, 0.8f, 0.9f}},
        {{0.5f, -1.0f, 0.5f, 2.0f}, false, {}},
        {{kNaN, 0.2f, 0.5f, 0.7f}, true, {0.0f, 0.2f, 0.5f, 0.7f}},
        {{0.6f, 0.9f, 0.3f, kNaN}, true, {0.3f, 0.0f, 0.6f, 0.9f}},
        {{kInf, 0.2f, 0.5f, 0.7f}, true, {0.0f, 0.2f, 0.5f, 0.7f}},
        {{1.5f, 0.2f, -0.5f, 0.4f}, true, {0.0f, 0.2f, 1.0f, 0.4f}},
        {{0.0f, 0.0f, 1.0f, 1.0f}, true, {0.0f, 0.0f, 1.0f, 1.0f}},
        {{0.2f, 0.3f, 0.4f, 0.3f}, false, {}},
        {{2.0f, 0.0f, 3.0f, 1.0f}, false, {}},
    };
    for (const Case& c : cases) {
        GrassMaskRule mask;
        mask.Rule.ActiveRects = {c.in};
        NormalizeGrassMaskRule(mask);
        SCOPED_TRACE(testing::Message() << c.in.uMin << ", " << c.in.vMin << ", " << c.in.uMax << ", " << c.in.vMax);
        // Asserted so that the element access below is never reached with an empty list.
        ASSERT_EQ(mask.Rule.ActiveRects.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_TRUE(SameRect(mask.Rule.ActiveRects[0], c.want));
        }
    }
}

TEST(GrassTextureRulesTest, NormalizeCutsToSixteenBeforeDroppingEmptyRectangles) {
    GrassMaskRule mask;
    for (int i = 0; i < 20; ++i) {
        const float u = static_cast<float>(i) / 20.0f;
        // The first three rectangles have equal u edges and so no width; the other seventeen are
        // valid and can be told apart by their uMax.
        mask.Rule.ActiveRects.push_back(i < 3 ? GrassMaskRect{u, 0.0f, u, 1.0f} : GrassMaskRect{0.0f, 0.0f, u, 1.0f});
    }
    NormalizeGrassMaskRule(mask);
    // Cutting 20 to 16 keeps indices 0 to 15, and dropping the three empty ones leaves 13.
    // Dropping first would leave 17 and then cut to 16, so the count reveals the order of the two
    // steps.
    ASSERT_EQ(mask.Rule.ActiveRects.size(), 13u);
    // The survivors keep their order: they are the original indices 3 to 15, with uMax running
    // from 0.15 to 0.75.
    for (std::size_t i = 0; i < 13; ++i)
        EXPECT_EQ(mask.Rule.ActiveRects[i].uMax, static_cast<float>(i + 3) / 20.0f);

    GrassMaskRule full;
    // Seventeen identical rectangles come out as the maximum number, so duplicates are not merged
    // and only the limit shortens the list.
    full.Rule.ActiveRects.assign(17, GrassMaskRect{0.0f, 0.0f, 0.5f, 0.5f});
    NormalizeGrassMaskRule(full);
    EXPECT_EQ(full.Rule.ActiveRects.size(), kMaximumGrassActiveRects);
}

}  // namespace
}  // namespace Frelk::Wexor
