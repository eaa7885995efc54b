// Grass source rules of catalog textures: lookup by size, making a texture a grass source, taking it
// out again, and the summary of a texture's assignments.
#include "frelk/wexor/materials/TextureGrassRules.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/materials/TextureAssignmentSummary.h"
#include "frelk/wexor/settings/grass/GrassQualityPreset.h"

namespace Frelk::Wexor {
namespace {

// Each test fills a fresh settings object with hand-made source rules, passes it with a texture
// entry to the find, assign, remove or describe function, and checks both the result and the rules
// left behind. A rule covers a texture when the hashes are equal and each of its width and height
// is either equal to the texture's or 0, which matches any size. Most tests are tables of named
// cases, and the name is streamed into the checks so that a failing case can be told from the
// others. The cases share one hash, and a different hash stands for a different texture.
constexpr std::uint64_t kHash = 0x0123456789ABCDEFull;

// Builds a rule with only the fields these tests vary; whatever is not set here keeps the default
// of the struct.
GrassPlacementRule Rule(std::uint32_t id, std::uint64_t hash, std::uint16_t width, std::uint16_t height,
                        std::uint8_t slots = 1) {
    GrassPlacementRule rule;
    rule.RuleId = id;
    rule.Target = {"", hash, width, height, slots};
    // Differs on purpose from the 0.35 that a newly added source gets, so a test can tell a rule
    // that was kept from one that was reset or created again.
    rule.InputBlack = 0.6f;
    return rule;
}

TEST(TextureGrassRulesTest, FindsTheExactSizeBeforeAWildcardSize) {
    struct Case {
        const char* name;
        std::vector<GrassPlacementRule> rules;
        int found;  // index, -1 for none
    };
    // The texture looked up is 64 x 32. In the first case both rules cover it and the wildcard
    // comes first in the list, yet index 1 is expected: an exact size wins whatever the order.
    const std::vector<Case> cases{
        {"exact after wildcard", {Rule(1, kHash, 0, 0), Rule(2, kHash, 64, 32)}, 1},
        {"wildcard width", {Rule(1, kHash, 0, 32)}, 0},
        {"other size", {Rule(1, kHash, 64, 64), Rule(2, kHash, 32, 32)}, -1},
        {"other hash", {Rule(1, kHash + 1, 64, 32)}, -1},
    };
    for (const Case& c : cases) {
        InteractiveGrassSettings settings;
        settings.Sources = c.rules;
        const GrassPlacementRule* rule =
            FindGrassTextureRule(settings, {.hash = kHash, .width = 64, .height = 32, .format = 0});
        // Compares addresses, not contents: the function has to return a pointer into
        // settings.Sources itself, and null when no rule covers the texture.
        EXPECT_EQ(rule, c.found < 0 ? nullptr : &settings.Sources[c.found]) << c.name;
    }
}

TEST(TextureGrassRulesTest, AssigningAConfiguredTexturePinsItsSizeAndMask) {
    struct Case {
        const char* name;
        GrassPlacementRule rule;
        bool result;
        std::uint8_t slots;
    };
    // The result tells whether anything changed. Mask 2 at 64 x 32 needs no change and gives
    // false, while filling in a 0 x 0 size or replacing an empty mask by 7 gives true. A mask that
    // is not empty stays as it was.
    const std::vector<Case> cases{
        {"already exact", Rule(3, kHash, 64, 32, 2), false, 2},
        {"wildcard size pinned", Rule(3, kHash, 0, 0, 2), true, 2},
        {"empty mask set to all slots", Rule(3, kHash, 64, 32, 0), true, 7},
    };
    for (const Case& c : cases) {
        InteractiveGrassSettings settings;
        settings.Sources = {c.rule};
        EXPECT_EQ(AssignTextureToGrass(settings, {.hash = kHash, .width = 64, .height = 32, .format = 0}), c.result)
            << c.name;
        // The existing rule is changed in place, so the count stays at one. The check is fatal
        // because the checks after it index element 0.
        ASSERT_EQ(settings.Sources.size(), 1u) << c.name;
        EXPECT_EQ(settings.Sources[0].Target.Width, 64) << c.name;
        EXPECT_EQ(settings.Sources[0].Target.Height, 32) << c.name;
        EXPECT_EQ(settings.Sources[0].Target.MapperSlotMask, c.slots) << c.name;
        EXPECT_FLOAT_EQ(settings.Sources[0].InputBlack, 0.6f) << c.name << ": parameters kept";
    }
}

TEST(TextureGrassRulesTest, ANewSourceTakesTheDefaultsAndTheSmallestFreeId) {
    InteractiveGrassSettings settings;
    settings.Quality = GrassQuality::High;
    // The ids are out of order so that neither the last id plus one (3, already taken) nor a gap
    // will do: 1, 2 and 3 are in use, which leaves 4. Their hashes differ from kHash, so the
    // assignment has to add a rule.
    settings.Sources = {Rule(1, 0x1, 8, 8), Rule(3, 0x3, 8, 8), Rule(2, 0x2, 8, 8)};
    EXPECT_TRUE(AssignTextureToGrass(settings, {.hash = kHash, .width = 64, .height = 32, .format = 9}));
    ASSERT_EQ(settings.Sources.size(), 4u);
    // A new source is appended, so it is the last element; the rules before it keep their places.
    const GrassPlacementRule& added = settings.Sources.back();
    EXPECT_EQ(added.RuleId, 4u);
    EXPECT_EQ(added.Target.Rgba8Hash, kHash);
    EXPECT_EQ(added.Target.Width, 64);
    EXPECT_EQ(added.Target.Height, 32);
    EXPECT_EQ(added.Target.MapperSlotMask, 7);
    EXPECT_EQ(added.Channel, GrassSampleChannel::Luminance);
    EXPECT_FLOAT_EQ(added.InputBlack, 0.35f);
    EXPECT_FLOAT_EQ(added.MaximumSlopeDegrees, 48.0f);
    EXPECT_TRUE(added.ActiveRects.empty());
    EXPECT_EQ(added.TwinSourceRuleId, 0u);
    // High is neither the default Off nor the Medium that a first source switches on, so either
    // kind of overwrite would show here.
    EXPECT_EQ(settings.Quality, GrassQuality::High) << "grass already on: untouched";
}

TEST(TextureGrassRulesTest, TheFirstSourceSwitchesGrassOnAtMediumWithABreeze) {
    InteractiveGrassSettings settings;
    // A precondition of the test: the switch to Medium is only exercised if default settings start
    // with grass off.
    ASSERT_EQ(settings.Quality, GrassQuality::Off);
    EXPECT_TRUE(AssignTextureToGrass(settings, {.hash = kHash, .width = 64, .height = 32, .format = 0}));
    // The expected budget comes from the preset function itself, so the test still holds when the
    // numbers of the Medium preset are changed.
    InteractiveGrassSettings expected;
    ApplyGrassQualityPreset(expected, GrassQuality::Medium);
    EXPECT_EQ(settings.Quality, GrassQuality::Medium);
    EXPECT_EQ(settings.Budget.DrawDistance, expected.Budget.DrawDistance);
    EXPECT_EQ(settings.Sources[0].RuleId, 1u);
    EXPECT_FLOAT_EQ(settings.Wind.DirectionDegrees, 35.0f);
    EXPECT_FLOAT_EQ(settings.Wind.Strength, 0.35f);
    EXPECT_FLOAT_EQ(settings.Wind.Speed, 1.2f);

    // A second texture while grass is on leaves the quality and the wind the user may have tuned.
    settings.Wind.Strength = 0.9f;
    // Moved off the preset value, since applying the preset again would otherwise leave the same
    // distance and go unnoticed.
    settings.Budget.DrawDistance = expected.Budget.DrawDistance + 5.0f;
    // The other hash makes this a second source; with kHash the call would find the rule already
    // present.
    EXPECT_TRUE(AssignTextureToGrass(settings, {.hash = kHash + 1, .width = 8, .height = 8, .format = 0}));
    EXPECT_EQ(settings.Sources.size(), 2u);
    EXPECT_FLOAT_EQ(settings.Wind.Strength, 0.9f);
    EXPECT_EQ(settings.Budget.DrawDistance, expected.Budget.DrawDistance + 5.0f);
}

TEST(TextureGrassRulesTest, PinningAWildcardSourceTakesTheOtherSizesOutOfGrass) {
    InteractiveGrassSettings settings;
    settings.Quality = GrassQuality::High;
    settings.Sources = {Rule(1, kHash, 0, 0)};
    // Same hash as the rule but not the size assigned below, so only the wildcard makes it a grass
    // source.
    const TextureCatalogEntry small{.hash = kHash, .width = 32, .height = 32, .format = 0};
    ASSERT_NE(FindGrassTextureRule(settings, small), nullptr);
    // Pins the 0 x 0 rule to 64 x 64 instead of adding a second rule. The wildcard is gone
    // afterwards, and the 32 x 32 texture that relied on it is no longer covered.
    EXPECT_TRUE(AssignTextureToGrass(settings, {.hash = kHash, .width = 64, .height = 64, .format = 0}));
    ASSERT_EQ(settings.Sources.size(), 1u);
    EXPECT_EQ(settings.Sources[0].Target.Width, 64);
    EXPECT_EQ(FindGrassTextureRule(settings, small), nullptr);
}

TEST(TextureGrassRulesTest, RemovingATextureTakesEveryRuleCoveringItsSize) {
    struct Case {
        const char* name;
        std::vector<GrassPlacementRule> rules;
        bool removed;
        std::vector<std::uint32_t> kept;  // ids, in order
    };
    // The texture removed is 64 x 32. In the first case 0 x 0, 64 x 32, 0 x 32 and 64 x 0 all
    // cover it and go; only the rule of the other hash stays. In the second case 64 x 16 stays
    // because its height is neither 32 nor 0, although the width matches.
    const std::vector<Case> cases{
        {"exact and wildcards of the hash",
         {Rule(1, kHash, 0, 0), Rule(2, kHash, 64, 32), Rule(3, kHash + 1, 64, 32), Rule(4, kHash, 0, 32),
          Rule(5, kHash, 64, 0)},
         true,
         {3}},
        {"other explicit sizes stay",
         {Rule(1, kHash, 32, 32), Rule(2, kHash, 64, 32), Rule(3, kHash, 64, 16)},
         true,
         {1, 3}},
        {"nothing of the texture", {Rule(1, kHash, 32, 32), Rule(2, kHash + 1, 0, 0)}, false, {1, 2}},
        {"no rules", {}, false, {}},
    };
    for (const Case& c : cases) {
        InteractiveGrassSettings settings;
        settings.Sources = c.rules;
        EXPECT_EQ(RemoveTextureFromGrass(settings, {.hash = kHash, .width = 64, .height = 32, .format = 5}), c.removed)
            << c.name;
        // Comparing the ids as a list checks which rules are left and also that they keep their
        // order.
        std::vector<std::uint32_t> ids;
        for (const GrassPlacementRule& rule : settings.Sources) {
            ids.push_back(rule.RuleId);
        }
        EXPECT_EQ(ids, c.kept) << c.name;
    }
}

TEST(TextureGrassRulesTest, TheSummaryTellsTheGrassSourceAndTheReflectionProfileApart) {
    struct Case {
        const char* name;
        bool grass, reflection;
    };
    const Case cases[] = {
        {"neither", false, false}, {"grass only", true, false}, {"reflection only", false, true}, {"both", true, true}};
    const TextureCatalogEntry entry{.hash = kHash, .width = 64, .height = 32, .format = 0};
    for (const Case& c : cases) {
        GraphicsSettings settings;
        if (c.grass) {
            // Covers the entry through a wildcard width, and the reflection rule below through a
            // wildcard height, so the summary has to follow the same size rules as the lookups.
            settings.Grass.Sources = {Rule(1, kHash, 0, 32)};
        }
        if (c.reflection) {
            ReflectionMaterialRule rule;
            rule.RuleId = 1;
            rule.Target = {kHash, 64, 0, 7};
            rule.Profile = ReflectionMaterialProfile::Metal;
            settings.Effects.Reflections.Materials = {rule};
        }
        // This rule matches the entry exactly. A summary that read the saved block would report a
        // grass source in the two cases that expect none.
        settings.GrassSavedPreset.Sources = {Rule(1, kHash, 64, 32)};  // the saved block is not in use
        const TextureAssignmentSummary summary = DescribeTextureAssignments(settings, entry);
        EXPECT_EQ(summary.grassSource, c.grass) << c.name;
        EXPECT_EQ(summary.hasReflectionProfile, c.reflection) << c.name;
        // Without a reflection rule the profile reads Water, which is also a real profile, so it
        // only means something together with hasReflectionProfile.
        EXPECT_EQ(summary.reflectionProfile,
                  c.reflection ? ReflectionMaterialProfile::Metal : ReflectionMaterialProfile::Water)
            << c.name;
    }
}

}  // namespace
}  // namespace Frelk::Wexor
