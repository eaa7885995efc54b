// Toon light band profiles: even profiles, resizing and resampling.

#include "frelk/wexor/settings/lighting/ToonLightBands.h"

#include <array>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Frelk::Wexor {
namespace {

using testing::ElementsAreArray;
using testing::FloatEq;
using testing::Pointwise;

using Levels = std::array<float, 6>;
using Thresholds = std::array<float, 5>;

// Gives the resize tests their reference. It relies on the reset function, whose results the next
// test checks against literal numbers.
ToonStyleSettings EvenProfile(std::uint8_t bands) {
    ToonStyleSettings toon;
    toon.LightBands = bands;
    ResetToonLightBandProfile(toon);
    return toon;
}

TEST(ToonLightBandsTest, ResetGivesTheEvenProfileOfTheClampedCount) {
    struct Case {
        std::uint8_t bands;
        Levels levels;
        Thresholds thresholds;
    };
    // For n bands, level i is i / (n - 1) and threshold i is (2i + 1) / (2(n - 1)), halfway
    // between neighbouring levels. Three bands give levels 0, 0.5, 1 and thresholds 0.25, 0.75.
    // Slots beyond the count hold 1.
    const Levels two{0, 1, 1, 1, 1, 1};
    const Thresholds twoT{0.5f, 1, 1, 1, 1};
    const Levels six{0, 0.2f, 0.4f, 0.6f, 0.8f, 1};
    const Thresholds sixT{0.1f, 0.3f, 0.5f, 0.7f, 0.9f};
    // Counts are clamped to 2 through 6, so 0 and 1 give the two-band profile and 7 to 9 the
    // six-band one.
    const Case cases[] = {
        {0, two, twoT},
        {1, two, twoT},
        {2, two, twoT},
        {3, {0, 0.5f, 1, 1, 1, 1}, {0.25f, 0.75f, 1, 1, 1}},
        {4, {0, 1.0f / 3, 2.0f / 3, 1, 1, 1}, {1.0f / 6, 0.5f, 5.0f / 6, 1, 1}},
        {5, {0, 0.25f, 0.5f, 0.75f, 1, 1}, {0.125f, 0.375f, 0.625f, 0.875f, 1}},
        {6, six, sixT},
        {7, six, sixT},
        {8, six, sixT},
        {9, six, sixT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bands " << int(c.bands));
        ToonStyleSettings toon;
        toon.LightBands = c.bands;
        toon.CustomLightBands = true;
        // No valid profile contains -7, so a slot that the reset leaves unwritten shows up,
        // including the unused ones at the end.
        toon.LightBandLevels.fill(-7.0f);
        toon.LightBandThresholds.fill(-7.0f);
        ResetToonLightBandProfile(toon);
        EXPECT_THAT(toon.LightBandLevels, Pointwise(FloatEq(), c.levels));
        EXPECT_THAT(toon.LightBandThresholds, Pointwise(FloatEq(), c.thresholds));
        // Clamping affects only the computed profile; the stored count stays as it was, even at 0
        // or 9.
        EXPECT_EQ(toon.LightBands, c.bands);
        EXPECT_TRUE(toon.CustomLightBands);
    }
}

TEST(ToonLightBandsTest, DefaultProfileIsTheEvenFourBandProfile) {
    const ToonStyleSettings defaults;
    const ToonStyleSettings even = EvenProfile(4);
    // Compared exactly, not approximately: the default values must equal the floats that the reset
    // computes.
    EXPECT_THAT(defaults.LightBandLevels, ElementsAreArray(even.LightBandLevels));
    EXPECT_THAT(defaults.LightBandThresholds, ElementsAreArray(even.LightBandThresholds));
}

TEST(ToonLightBandsTest, ResizingAnEvenProfileGivesTheEvenProfileOfTheNewCount) {
    for (std::uint8_t from = 2; from <= 6; ++from) {
        for (std::uint8_t to = 2; to <= 6; ++to) {
            SCOPED_TRACE(testing::Message() << int(from) << " to " << int(to));
            ToonStyleSettings toon = EvenProfile(from);
            // In an even profile each threshold equals its own position on the curve, and the
            // levels rise in a straight line. Linear resampling therefore lands on the even
            // profile of any other count, up to rounding, which is why the comparison allows a few
            // units in the last place.
            ResizeToonLightBandProfile(toon, to);
            const ToonStyleSettings even = EvenProfile(to);
            EXPECT_EQ(toon.LightBands, to);
            EXPECT_THAT(toon.LightBandLevels, Pointwise(FloatEq(), even.LightBandLevels));
            EXPECT_THAT(toon.LightBandThresholds, Pointwise(FloatEq(), even.LightBandThresholds));
        }
    }
}

TEST(ToonLightBandsTest, ResizingToTheSameClampedCountChangesNothing) {
    struct Case {
        std::uint8_t stored, requested;
    };
    // Both counts are clamped before they are compared: 9 and 6 both mean six bands, 1 and 0 both
    // mean two. The call then returns the settings untouched and does not even correct the stored
    // 9 or 0.
    for (const Case c : {Case{4, 4}, Case{9, 6}, Case{6, 200}, Case{0, 2}, Case{1, 0}}) {
        SCOPED_TRACE(testing::Message() << int(c.stored) << " asked " << int(c.requested));
        ToonStyleSettings toon;
        toon.LightBands = c.stored;
        toon.CustomLightBands = true;
        // Uneven, unsorted values, with the unused slots filled as well, so any reset, resampling,
        // sorting or padding would be visible.
        toon.LightBandLevels = {0.1f, 0.15f, 0.9f, 0.95f, 0.3f, 0.2f};
        toon.LightBandThresholds = {0.05f, 0.2f, 0.4f, 0.99f, 0.5f};
        const ToonStyleSettings before = toon;
        ResizeToonLightBandProfile(toon, c.requested);
        EXPECT_EQ(toon.LightBands, c.stored);
        EXPECT_THAT(toon.LightBandLevels, ElementsAreArray(before.LightBandLevels));
        EXPECT_THAT(toon.LightBandThresholds, ElementsAreArray(before.LightBandThresholds));
    }
}

TEST(ToonLightBandsTest, ResizingACustomProfileResamplesIt) {
    ToonStyleSettings toon;
    toon.LightBands = 3;
    toon.CustomLightBands = true;
    // Three bands use only the first three levels and two thresholds. The 0.5 fillers must not
    // leak into the result.
    toon.LightBandLevels = {0.2f, 0.3f, 0.9f, 0.5f, 0.5f, 0.5f};
    toon.LightBandThresholds = {0.4f, 0.6f, 0.5f, 0.5f, 0.5f};
    // New level i is read at position i * (3 - 1) / (5 - 1) of the old levels: position 1.5 lies
    // halfway between 0.3 and 0.9 and gives 0.6. For thresholds, 0.375 is a quarter of the way
    // from 0.25 to 0.75, so the value is 0.4 + 0.25 * 0.2 = 0.45.
    ResizeToonLightBandProfile(toon, 5);
    EXPECT_EQ(toon.LightBands, 5);
    EXPECT_TRUE(toon.CustomLightBands);
    // Levels at positions 0, 0.5, 1, 1.5, 2 of the old three; the first and last are kept exactly.
    EXPECT_THAT(toon.LightBandLevels, Pointwise(FloatEq(), Levels{0.2f, 0.25f, 0.3f, 0.6f, 0.9f, 1.0f}));
    EXPECT_EQ(toon.LightBandLevels[0], 0.2f);
    EXPECT_EQ(toon.LightBandLevels[4], 0.9f);
    // Old curve: (0, 0), (0.25, 0.4), (0.75, 0.6), (1, 1); sampled at 0.125, 0.375, 0.625, 0.875.
    EXPECT_THAT(toon.LightBandThresholds, Pointwise(FloatEq(), Thresholds{0.2f, 0.45f, 0.55f, 0.8f, 1.0f}));

    // Works on the result of the first resize, not on the original three bands. Shrinking keeps
    // the end levels and discards those between, so growing again cannot bring them back.
    ResizeToonLightBandProfile(toon, 2);
    EXPECT_THAT(toon.LightBandLevels, Pointwise(FloatEq(), Levels{0.2f, 0.9f, 1, 1, 1, 1}));
    // Old curve of five: anchors at 0.125 steps; 0.5 lies between (0.375, 0.45) and (0.625, 0.55).
    EXPECT_THAT(toon.LightBandThresholds, Pointwise(FloatEq(), Thresholds{0.5f, 1, 1, 1, 1}));
}

TEST(ToonLightBandsTest, ResizingAnOutOfRangeStoredCountUsesItClamped) {
    ToonStyleSettings toon = EvenProfile(6);
    // The arrays hold six bands while the count claims nine. Resampling has to start from the
    // clamped six; taking nine literally would index beyond the six levels.
    toon.LightBands = 9;
    ResizeToonLightBandProfile(toon, 3);
    // Unlike a resize to the same clamped count, a real change does replace the out-of-range
    // stored count.
    EXPECT_EQ(toon.LightBands, 3);
    const ToonStyleSettings even = EvenProfile(3);
    EXPECT_THAT(toon.LightBandLevels, Pointwise(FloatEq(), even.LightBandLevels));
    EXPECT_THAT(toon.LightBandThresholds, Pointwise(FloatEq(), even.LightBandThresholds));
}

}  // namespace
}  // namespace Frelk::Wexor
