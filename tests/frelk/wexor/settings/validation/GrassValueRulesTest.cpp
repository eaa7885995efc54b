// The value rules of the live grass block and its rule lists, through GraphicsSettingsService::Validate.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/settings/service/GraphicsSettingsService.h"
#include "tests/frelk/wexor/settings/support/ValueRuleCase.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;
using Testing::kInfinity;
using Testing::kNaN;
using Testing::ValueRuleCase;
using S = GraphicsSettings;

// Each row gives a name, an edit, a JSON pointer and the value expected there. The rows separate
// two kinds of repair: a finite value outside its range moves to the nearest bound, while NaN
// takes a fallback of its own. For density, -1 becomes 0 and 5000 becomes 4096, but NaN becomes 8.
TEST(GrassValueRulesTest, ScalarValues) {
    const std::vector<ValueRuleCase> cases = {
        {"reference distance of the defaults", [](S&) {}, "/Grass/Performance/LodReferenceDistance", 1.0f},
        {"reference distance follows the draw distance", [](S& s) { s.Grass.Budget.DrawDistance = 1200.0f; },
         "/Grass/Performance/LodReferenceDistance", 1200.0f},
        {"NaN reference distance follows the draw distance",
         [](S& s) {
             // NaN counts as not set here, so the result is the draw distance of 900. A finite 0.5
             // is raised to 1 instead, and infinity ends at 50000, so the three inputs must not
             // share one repair.
             s.Grass.Budget.DrawDistance = 900.0f;
             s.Grass.Performance.LodReferenceDistance = kNaN;
         },
         "/Grass/Performance/LodReferenceDistance", 900.0f},
        {"small reference distance raised", [](S& s) { s.Grass.Performance.LodReferenceDistance = 0.5f; },
         "/Grass/Performance/LodReferenceDistance", 1.0f},
        {"infinite reference distance", [](S& s) { s.Grass.Performance.LodReferenceDistance = kInfinity; },
         "/Grass/Performance/LodReferenceDistance", 50000.0f},
        {"Lod end not before its start",
         [](S& s) {
             // The end gives way, not the start: 0.3 is raised to 0.5. Equal values are accepted,
             // so a start and end of 0.5 need no further repair.
             s.Grass.Performance.LodStartFraction = 0.5f;
             s.Grass.Performance.LodEndFraction = 0.3f;
         },
         "/Grass/Performance/LodEndFraction", 0.5f},
        {"segment Lod end not before its start",
         [](S& s) {
             // The same order rule for a pair measured in distance: an end of 100 is lifted to the
             // start of 9000.
             s.Grass.Performance.SegmentLodStartDistance = 9000.0f;
             s.Grass.Performance.SegmentLodEndDistance = 100.0f;
         },
         "/Grass/Performance/SegmentLodEndDistance", 9000.0f},
        {"far segments at most the near ones",
         [](S& s) {
             // The near blade count acts as the upper bound of the far one, so 9 drops to 5. The
             // lower bound is 1, as the next row shows with an input of 0.
             s.Grass.Appearance.BladeSegments = 5;
             s.Grass.Performance.FarBladeSegments = 9;
         },
         "/Grass/Performance/FarBladeSegments", 5},
        {"no far segments", [](S& s) { s.Grass.Performance.FarBladeSegments = 0; },
         "/Grass/Performance/FarBladeSegments", 1},
        {"blade segments", [](S& s) { s.Grass.Appearance.BladeSegments = 20; }, "/Grass/Appearance/BladeSegments", 12},
        {"no blade segments", [](S& s) { s.Grass.Appearance.BladeSegments = 0; }, "/Grass/Appearance/BladeSegments", 1},
        {"tuft blades", [](S& s) { s.Grass.Performance.FarTuftBladeCount = 1; }, "/Grass/Performance/FarTuftBladeCount",
         2},
        {"adaptive capacity", [](S& s) { s.Grass.Performance.MidrangeAdaptiveCapacity = 10; },
         "/Grass/Performance/MidrangeAdaptiveCapacity", 50},
        {"fade fraction not finite", [](S& s) { s.Grass.Performance.DrawFadeFraction = -kInfinity; },
         "/Grass/Performance/DrawFadeFraction", 0.15f},
        {"instances per room", [](S& s) { s.Grass.Budget.MaxInstancesPerRoom = 600000; },
         "/Grass/Budget/MaxInstancesPerRoom", 500000},
        {"wind past a full turn", [](S& s) { s.Grass.Wind.DirectionDegrees = 725.0f; }, "/Grass/Wind/DirectionDegrees",
         5.0f},
        {"negative wind direction", [](S& s) { s.Grass.Wind.DirectionDegrees = -30.0f; },
         "/Grass/Wind/DirectionDegrees", 0.0f},
        {"NaN wind direction", [](S& s) { s.Grass.Wind.DirectionDegrees = kNaN; }, "/Grass/Wind/DirectionDegrees",
         0.0f},
        {"infinite wind direction", [](S& s) { s.Grass.Wind.DirectionDegrees = kInfinity; },
         "/Grass/Wind/DirectionDegrees", 0.0f},
        {"rim fade end after its start",
         [](S& s) {
             // Unlike the Lod pairs, this end must lie at least 1 beyond its start: with a start
             // of 500, an end of 300 becomes 501 rather than 500.
             s.Grass.Appearance.ToonRimFadeStart = 500.0f;
             s.Grass.Appearance.ToonRimFadeEnd = 300.0f;
         },
         "/Grass/Appearance/ToonRimFadeEnd", 501.0f},
        {"infinite rim fade end",
         [](S& s) {
             // An infinite end is not pushed to the largest distance. With a start of 500 it
             // becomes 1100, which already satisfies the gap of 1.
             s.Grass.Appearance.ToonRimFadeStart = 500.0f;
             s.Grass.Appearance.ToonRimFadeEnd = kInfinity;
         },
         "/Grass/Appearance/ToonRimFadeEnd", 1100.0f},
        {"infinite rim fade end at the limit",
         [](S& s) {
             // The gap still has to hold when the start is far out. 1100 would lie before a start
             // of 100000, so the end becomes 100001.
             s.Grass.Appearance.ToonRimFadeStart = 100000.0f;
             s.Grass.Appearance.ToonRimFadeEnd = kInfinity;
         },
         "/Grass/Appearance/ToonRimFadeEnd", 100001.0f},
        {"field 96 ties to 64", [](S& s) { s.Grass.TavikInteraction.FieldResolution = 96; },
         "/Grass/TavikInteraction/FieldResolution", 64},
        {"field 200", [](S& s) { s.Grass.TavikInteraction.FieldResolution = 200; },
         "/Grass/TavikInteraction/FieldResolution", 256},
        {"field 1000", [](S& s) { s.Grass.TavikInteraction.FieldResolution = 1000; },
         "/Grass/TavikInteraction/FieldResolution", 256},
        {"field 0", [](S& s) { s.Grass.TavikInteraction.FieldResolution = 0; },
         "/Grass/TavikInteraction/FieldResolution", 32},
        {"negative density", [](S& s) { s.Grass.Generation.InstancesPerSquareMeter = -1.0f; },
         "/Grass/Generation/InstancesPerSquareMeter", 0.0f},
        {"density limit", [](S& s) { s.Grass.Generation.InstancesPerSquareMeter = 5000.0f; },
         "/Grass/Generation/InstancesPerSquareMeter", 4096.0f},
        {"NaN density takes its default", [](S& s) { s.Grass.Generation.InstancesPerSquareMeter = kNaN; },
         "/Grass/Generation/InstancesPerSquareMeter", 8.0f},
        {"tallest blade not below the shortest",
         [](S& s) {
             // Both rules meet here: the maximum of 10 must not stay below the minimum, yet the
             // minimum of 3000 is itself too large. The expected 2000 shows that the upper limit
             // wins over the raw minimum.
             s.Grass.Generation.BladeHeightMin = 3000.0f;
             s.Grass.Generation.BladeHeightMax = 10.0f;
         },
         "/Grass/Generation/BladeHeightMax", 2000.0f},
        {"tip colour",
         [](S& s) {
             // Channels are repaired one by one. 2 is cut to 1 and -1 is raised to 0, while the
             // NaN between them becomes 0.72 without affecting its neighbours.
             s.Grass.Appearance.TipColor = {2.0f, kNaN, -1.0f};
         },
         "/Grass/Appearance/TipColor", json::array({1.0f, 0.72f, 0.0f})},
    };
    for (const ValueRuleCase& rule : cases)
        Testing::ExpectValueRule(rule);
}

// Builds a mask whose target differs from others only in hash and size; the empty name and the
// final 7 are the same for each one. Everything outside the target keeps its default, so a test
// can spoil a single field afterwards.
GrassMaskRule Mask(std::uint64_t hash, std::uint16_t width, std::uint16_t height) {
    GrassMaskRule mask;
    mask.Rule.Target = {"", hash, width, height, 7};
    return mask;
}

// A target is identified by hash and size together. Of the five masks, the second repeats the
// first, the third has hash 0 and the fifth has width 0, so three go. The fourth shares its hash
// with the first but has height 32 instead of 64, so it stays.
TEST(GrassValueRulesTest, MasksWithoutATargetOrWithATakenOneAreRemoved) {
    GraphicsSettings settings = Testing::CustomSettings();
    settings.Grass.Masks = {Mask(0xAB, 64, 64), Mask(0xAB, 64, 64), Mask(0, 64, 64), Mask(0xAB, 64, 32),
                            Mask(0xCD, 0, 64)};
    // The bad mode and the NaN strength sit on the two masks that survive, at input positions 0
    // and 3. This shows that kept entries are still normalised and not merely filtered.
    settings.Grass.Masks[0].Mode = static_cast<GrassMaskMode>(7);
    settings.Grass.Masks[3].Strength = kNaN;
    const GraphicsSettingsValidation validation = Testing::ValidateWithEverything(settings);
    const std::vector<GrassMaskRule>& masks = validation.Settings.Grass.Masks;
    // The checks below index both entries, so a wrong count has to end the test here.
    ASSERT_EQ(masks.size(), 2u);
    EXPECT_EQ(masks[0].Mode, GrassMaskMode::Automatic);  // normalised as well
    // Height 32 identifies this as the former fourth mask, which shows that removal keeps the
    // order of the remaining entries.
    EXPECT_EQ(masks[1].Rule.Target.Height, 32);
    EXPECT_EQ(masks[1].Strength, 1.0f);
    // One issue for each removed mask and nothing more: the repaired mode and strength are not
    // reported.
    ASSERT_EQ(validation.Issues.size(), 3u);
    for (const GraphicsSettingsIssue& issue : validation.Issues) {
        EXPECT_EQ(issue.Path, "Graphics.Grass.Masks");
        EXPECT_EQ(issue.Message, "invalid or duplicate mask target removed");
    }
}

// Both lists start with 300 entries and lose 44. Each cut is reported once for the whole list, not
// once for each dropped entry.
TEST(GrassValueRulesTest, LongListsAreCutWithOneIssueEach) {
    GraphicsSettings settings = Testing::CustomSettings();
    // Counting starts at 1 because a mask with hash 0 would be removed and a rule with id 0 would
    // get a new id. Both would add issues and spoil the count of two.
    for (std::uint32_t i = 1; i <= 300; ++i) {
        settings.Grass.Masks.push_back(Mask(i, 16, 16));
        GrassPlacementRule rule;
        rule.RuleId = i;
        settings.Grass.Sources.push_back(rule);
    }
    const GraphicsSettingsValidation validation = Testing::ValidateWithEverything(settings);
    EXPECT_EQ(validation.Settings.Grass.Masks.size(), 256u);
    EXPECT_EQ(validation.Settings.Grass.Sources.size(), 256u);
    // The order of the issues is checked too: masks come before placement rules. The path of the
    // second one says Rules although the field is called Sources.
    ASSERT_EQ(validation.Issues.size(), 2u);
    EXPECT_EQ(validation.Issues[0].Path, "Graphics.Grass.Masks");
    EXPECT_EQ(validation.Issues[0].Message, "mask rules truncated to 256 entries");
    EXPECT_EQ(validation.Issues[1].Path, "Graphics.Grass.Rules");
    EXPECT_EQ(validation.Issues[1].Message, "grass placement rules truncated to 256 entries");
}

TEST(GrassValueRulesTest, SourceRulesAreBroughtIntoRange) {
    GraphicsSettings settings = Testing::CustomSettings();
    GrassPlacementRule rule;
    rule.RuleId = 1;
    // 0xF8 has its three lowest bits clear, and the expected 7 has exactly those set. A mask with
    // none of them therefore selects all three instead of ending at 0.
    rule.Target.MapperSlotMask = 0xF8;
    rule.Channel = static_cast<GrassSampleChannel>(9);
    rule.Wrap = static_cast<GrassWrapOverride>(7);
    // Input black and white, unlike the output pair, must stay in order. Black is held at 0.999,
    // which leaves room below 1 for a larger white, and the white of 0.2 ends at 1.
    rule.InputBlack = 1.0f;
    rule.InputWhite = 0.2f;
    // Infinity ends at the upper limit of 8, whereas the NaN slope further down falls back to 48.
    rule.ResponseExponent = kInfinity;
    rule.OutputBlack = 0.9f;
    rule.OutputWhite = 0.1f;  // black and white are not ordered against each other
    rule.MaximumSlopeDegrees = kNaN;
    rule.NormalOffset = 5000.0f;
    rule.TwinSampleScale = kNaN;  // twin fields belong to derived rules and are not touched
    settings.Grass.Sources.push_back(rule);
    const GraphicsSettingsValidation validation = Testing::ValidateWithEverything(settings);
    // Repairs of single fields in a rule are silent. Only removed entries, cut lists and replaced
    // ids raise issues in these tests.
    EXPECT_TRUE(validation.Issues.empty());
    const GrassPlacementRule& result = validation.Settings.Grass.Sources.at(0);
    EXPECT_EQ(result.Target.MapperSlotMask, 7);
    EXPECT_EQ(result.Channel, GrassSampleChannel::Luminance);
    EXPECT_EQ(result.Wrap, GrassWrapOverride::Material);
    EXPECT_EQ(result.InputBlack, 0.999f);
    EXPECT_EQ(result.InputWhite, 1.0f);
    EXPECT_EQ(result.ResponseExponent, 8.0f);
    EXPECT_EQ(result.OutputBlack, 0.9f);
    EXPECT_EQ(result.OutputWhite, 0.1f);
    EXPECT_EQ(result.MaximumSlopeDegrees, 48.0f);
    EXPECT_EQ(result.NormalOffset, 1000.0f);
    // NaN never compares equal to itself, so an equality check could not show that the field was
    // left alone.
    EXPECT_TRUE(std::isnan(result.TwinSampleScale));
}

TEST(GrassValueRulesTest, ActiveRectanglesAreOrderedRepairedAndEmptyOnesRemoved) {
    // The expected numbers are in the order uMin, vMin, uMax, vMax, matching the vector built at
    // the end of the loop.
    struct RectCase {
        const char* name;
        GrassMaskRect input;
        std::vector<float> expected;  // empty: removed
    };
    // Clamping can itself empty a rectangle: u values of -0.5 and -0.2 both become 0, which leaves
    // no width. The infinite corners are not symmetric: a lower one of minus infinity ends at 0,
    // while an upper one of plus infinity is not cut to 1 but costs the whole rectangle.
    const std::vector<RectCase> cases = {
        {"corners swapped", {0.8f, 0.9f, 0.2f, 0.1f}, {0.2f, 0.1f, 0.8f, 0.9f}},
        {"zero width", {0.5f, 0.2f, 0.5f, 0.7f}, {}},
        {"beyond the texture", {-1.0f, 0.0f, 2.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}},
        {"both u values negative", {-0.5f, 0.0f, -0.2f, 1.0f}, {}},
        {"a NaN corner", {kNaN, 0.0f, 0.5f, 1.0f}, {}},
        {"an infinite lower corner", {-kInfinity, 0.0f, 0.5f, 1.0f}, {0.0f, 0.0f, 0.5f, 1.0f}},
        {"an infinite upper corner", {0.25f, 0.0f, kInfinity, 1.0f}, {}},
    };
    for (const RectCase& rect : cases) {
        SCOPED_TRACE(rect.name);
        GraphicsSettings settings = Testing::CustomSettings();
        GrassPlacementRule rule;
        rule.RuleId = 1;
        rule.ActiveRects = {rect.input};
        settings.Grass.Sources.push_back(rule);
        // The list is copied on purpose. The validation result is a temporary, and a reference
        // obtained through at() would dangle once this statement ends.
        const std::vector<GrassMaskRect> rects =
            Testing::ValidateWithEverything(settings).Settings.Grass.Sources.at(0).ActiveRects;
        // Only the rectangle goes, not its rule: at(0) above has already found the rule in the
        // result.
        if (rect.expected.empty()) {
            EXPECT_TRUE(rects.empty());
            continue;
        }
        ASSERT_EQ(rects.size(), 1u);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        EXPECT_EQ((std::vector<float>{rects[0].uMin, rects[0].vMin, rects[0].uMax, rects[0].vMax}), rect.expected);
    }
}

// The order of the two steps decides the result. Cutting 17 to 16 first and then dropping 15 empty
// ones leaves one; dropping the empty ones first would leave two, both within the limit.
TEST(GrassValueRulesTest, RectanglesAreCutTo16BeforeEmptyOnesGo) {
    GraphicsSettings settings = Testing::CustomSettings();
    GrassPlacementRule rule;
    rule.RuleId = 1;
    rule.ActiveRects.assign(15, {0.5f, 0.5f, 0.5f, 0.5f});  // empty, removed after the cut
    rule.ActiveRects.push_back({0.0f, 0.0f, 1.0f, 1.0f});   // the 16th survives
    rule.ActiveRects.push_back({0.0f, 0.0f, 0.5f, 0.5f});   // the 17th is cut
    settings.Grass.Sources.push_back(rule);
    const std::vector<GrassMaskRect> rects =
        Testing::ValidateWithEverything(settings).Settings.Grass.Sources.at(0).ActiveRects;
    ASSERT_EQ(rects.size(), 1u);
    // A uMax of 1 identifies the 16th rectangle, since the 17th has 0.5.
    EXPECT_EQ(rects[0].uMax, 1.0f);
}

TEST(GrassValueRulesTest, SavedGrassBlockIsNotValidated) {
    GraphicsSettings settings = Testing::CustomSettings();
    // These values are ones the live block would not keep: a field resolution of 96, for example,
    // becomes 64 there. Any change in the saved block therefore means that a live rule was applied
    // to it.
    settings.GrassSavedPreset.Budget.DrawDistance = -5.0f;
    settings.GrassSavedPreset.TavikInteraction.FieldResolution = 96;
    settings.GrassSavedPreset.Quality = static_cast<GrassQuality>(9);
    GrassPlacementRule rule;  // id 0, would be regenerated in the live block
    rule.ActiveRects = {{0.8f, 0.9f, 0.2f, 0.1f}};
    settings.GrassSavedPreset.Sources = {rule, rule};
    // A mask with hash 0 and no size would be removed from the live list.
    settings.GrassSavedPreset.Masks = {Mask(0, 0, 0)};
    // Taken before validation, so the whole saved block can be compared at once, including its
    // lists.
    const json before = SerializeGraphicsSettings(settings).at("GrassSavedPreset");
    const GraphicsSettingsValidation validation = Testing::ValidateWithEverything(settings);
    EXPECT_EQ(SerializeGraphicsSettings(validation.Settings).at("GrassSavedPreset"), before);
    // Checked on the record as well, so the result does not depend on how the writer expresses a
    // value outside the enumeration.
    EXPECT_EQ(validation.Settings.GrassSavedPreset.Quality, static_cast<GrassQuality>(9));
    EXPECT_TRUE(validation.Issues.empty());
}

}  // namespace
}  // namespace Frelk::Wexor
