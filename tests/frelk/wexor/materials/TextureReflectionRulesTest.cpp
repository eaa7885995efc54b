// Reflection material rules of catalog textures: lookup by size, assignment, ids, removal and the
// assignment summary.
#include "frelk/wexor/materials/TextureReflectionRules.h"

#include "frelk/wexor/materials/TextureAssignmentSummary.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace Frelk::Wexor {
namespace {

// Puts hand-made reflection rules into effects settings, runs the find, assign and remove
// functions on them, and compares the rule list afterwards by index, by field or by id. Matching
// works by hash plus width and height, where 0 in a rule accepts any value. Assignment reuses the
// covering rule if there is one and appends a rule otherwise, so several tests depend on whether
// the hashes in the list equal that of the entry. The last test reads the same rules through the
// summary that also reports grass.
constexpr std::uint64_t kHash = 0xABCDEF0123456789ull;

ReflectionMaterialRule Rule(std::uint32_t id, std::uint64_t hash, std::uint16_t width, std::uint16_t height,
                            ReflectionMaterialProfile profile = ReflectionMaterialProfile::Metal) {
    ReflectionMaterialRule rule;
    rule.RuleId = id;
    // Mask 1 is neither empty nor the 7 that an assignment writes into a new rule or one with an
    // empty mask.
    rule.Target = {hash, width, height, 1};
    rule.Profile = profile;
    return rule;
}

// Reduces the list to its ids in list order, so one comparison checks both which rules are left
// and their order.
std::vector<std::uint32_t> Ids(const EffectsSettings& effects) {
    std::vector<std::uint32_t> ids;
    for (const ReflectionMaterialRule& rule : effects.Reflections.Materials) {
        ids.push_back(rule.RuleId);
    }
    return ids;
}

TEST(TextureReflectionRulesTest, FindsTheExactSizeBeforeAWildcardSizeAndNothingElse) {
    struct Case {
        const char* name;
        std::vector<ReflectionMaterialRule> rules;
        TextureCatalogEntry entry;
        int found;  // index of the rule found, -1 for none
    };
    // An exact match beats a wildcard that stands earlier in the list. A single zero side is
    // enough for a wildcard: 0 x 32 covers 64 x 32, whereas 64 x 64 does not because its height is
    // set and differs.
    const std::vector<Case> cases{
        {"exact after wildcard",
         {Rule(1, kHash, 0, 0), Rule(2, kHash, 64, 32)},
         {.hash = kHash, .width = 64, .height = 32, .format = 0},
         1},
        {"wildcard width", {Rule(1, kHash, 0, 32)}, {.hash = kHash, .width = 64, .height = 32, .format = 0}, 0},
        {"wildcard both", {Rule(1, kHash, 0, 0)}, {.hash = kHash, .width = 8, .height = 8, .format = 0}, 0},
        {"other size", {Rule(1, kHash, 64, 64)}, {.hash = kHash, .width = 64, .height = 32, .format = 0}, -1},
        {"other hash", {Rule(1, kHash + 1, 64, 32)}, {.hash = kHash, .width = 64, .height = 32, .format = 0}, -1},
        {"no rules", {}, {.hash = kHash, .width = 64, .height = 32, .format = 0}, -1},
    };
    for (const Case& c : cases) {
        EffectsSettings effects;
        effects.Reflections.Materials = c.rules;
        const ReflectionMaterialRule* rule = FindReflectionTextureRule(effects, c.entry);
        // Subtracting the start of the vector turns the pointer into an index, which is valid only
        // because the lookup returns an element of that same vector. Null is handled first, as it
        // cannot take part in the subtraction.
        const int index = rule == nullptr ? -1 : static_cast<int>(rule - effects.Reflections.Materials.data());
        EXPECT_EQ(index, c.found) << c.name;
    }
}

TEST(TextureReflectionRulesTest, AssigningTwiceKeepsOneRuleAndResetsItsValues) {
    EffectsSettings effects;
    const TextureCatalogEntry water{.hash = kHash, .width = 128, .height = 64, .format = 3};
    // Taken from the function that supplies the defaults, so the checks on Water do not depend on
    // its particular numbers.
    const ReflectionMaterialParameters defaults = DefaultReflectionMaterialParameters(ReflectionMaterialProfile::Water);

    EXPECT_TRUE(AssignTextureReflectionProfile(effects, water, ReflectionMaterialProfile::Water));
    ASSERT_EQ(effects.Reflections.Materials.size(), 1u);
    // This reference is used until the end of the test. It stays valid because the later
    // assignments change the rule in place; an added element could move the vector's storage, and
    // the fatal size check after the second assignment would stop the test before the reference is
    // read.
    ReflectionMaterialRule& rule = effects.Reflections.Materials[0];
    EXPECT_EQ(rule.RuleId, 1u);
    EXPECT_EQ(rule.Target.ContentHash, kHash);
    EXPECT_EQ(rule.Target.Width, 128);
    EXPECT_EQ(rule.Target.Height, 64);
    EXPECT_EQ(rule.Target.MapperSlotMask, 7);
    EXPECT_EQ(rule.Reflectivity, defaults.reflectivity);

    // Hand-tuned values and a narrowed mask: the next assignment of the same profile has to reset
    // the first two and leave the mask alone.
    rule.Reflectivity = 0.01f;
    rule.Roughness = 0.9f;
    rule.Target.MapperSlotMask = 2;
    // Returns true although the profile is the one already set, since the tuned values are put
    // back to the defaults.
    EXPECT_TRUE(AssignTextureReflectionProfile(effects, water, ReflectionMaterialProfile::Water));
    ASSERT_EQ(effects.Reflections.Materials.size(), 1u);
    EXPECT_EQ(rule.Reflectivity, defaults.reflectivity);
    EXPECT_EQ(rule.Roughness, defaults.roughness);
    EXPECT_EQ(rule.Target.MapperSlotMask, 2) << "a chosen set of slots is kept";

    rule.Reflectivity = 0.5f;
    EXPECT_TRUE(AssignTextureReflectionProfile(effects, water, ReflectionMaterialProfile::Metal));
    EXPECT_EQ(rule.Profile, ReflectionMaterialProfile::Metal);
    EXPECT_FLOAT_EQ(rule.Reflectivity, 0.88f) << "another profile discards the hand-tuned values too";
    EXPECT_FLOAT_EQ(rule.Roughness, 0.22f);
}

TEST(TextureReflectionRulesTest, AssigningPinsAWildcardRuleToTheTextureAndRestoresAnEmptyMask) {
    EffectsSettings effects;
    effects.Reflections.Materials = {Rule(4, kHash, 0, 0)};
    // The helper sets mask 1, so the empty mask has to be made by hand.
    effects.Reflections.Materials[0].Target.MapperSlotMask = 0;
    EXPECT_TRUE(AssignTextureReflectionProfile(effects, {.hash = kHash, .width = 16, .height = 8, .format = 0},
                                               ReflectionMaterialProfile::Polished));
    ASSERT_EQ(effects.Reflections.Materials.size(), 1u);
    const ReflectionMaterialRule& rule = effects.Reflections.Materials[0];
    // The id survives, which shows that the rule was pinned in place and not replaced: a new rule
    // in an empty list would get id 1.
    EXPECT_EQ(rule.RuleId, 4u);
    EXPECT_EQ(rule.Target.Width, 16);
    EXPECT_EQ(rule.Target.Height, 8);
    EXPECT_EQ(rule.Target.MapperSlotMask, 7);
    EXPECT_EQ(rule.Profile, ReflectionMaterialProfile::Polished);
}

TEST(TextureReflectionRulesTest, NewRulesTakeTheSmallestFreePositiveId) {
    struct Case {
        std::vector<std::uint32_t> used;
        std::uint32_t expected;
    };
    // The result is the lowest gap, not the highest id plus one: 1, 2, 4 gives 3. Id 0 is never
    // handed out, so 0, 2 gives 1, and duplicates count once, so 2, 2, 1, 5 gives 3.
    const Case cases[] = {{{}, 1}, {{1, 2, 3}, 4}, {{1, 2, 4}, 3}, {{3, 1}, 2}, {{0, 2}, 1}, {{2, 2, 1, 5}, 3}};
    for (const Case& c : cases) {
        EffectsSettings effects;
        // Hashes count up from 1 and so never equal kHash. The assignment then finds no covering
        // rule and has to append one, which is the element checked below.
        std::uint64_t hash = 1;
        for (std::uint32_t id : c.used) {
            effects.Reflections.Materials.push_back(Rule(id, hash++, 4, 4));
        }
        AssignTextureReflectionProfile(effects, {.hash = kHash, .width = 4, .height = 4, .format = 0},
                                       ReflectionMaterialProfile::Metal);
        EXPECT_EQ(effects.Reflections.Materials.back().RuleId, c.expected) << ::testing::PrintToString(c.used);
    }
}

TEST(TextureReflectionRulesTest, RemovalTakesEveryCoveringRuleAndKeepsTheOrderOfTheOthers) {
    EffectsSettings effects;
    // Against a 16 x 16 texture, rules 1, 3 and 6 cover it through 0 x 0, the exact size and 0 x
    // 16. Rule 4 has the right hash but width 32, and rules 2 and 5 belong to other hashes.
    effects.Reflections.Materials = {Rule(1, kHash, 0, 0),   Rule(2, 7, 16, 16), Rule(3, kHash, 16, 16),
                                     Rule(4, kHash, 32, 16), Rule(5, 9, 16, 16), Rule(6, kHash, 0, 16)};
    EXPECT_TRUE(RemoveTextureReflectionProfile(effects, {.hash = kHash, .width = 16, .height = 16, .format = 0}));
    EXPECT_EQ(Ids(effects), (std::vector<std::uint32_t>{2, 4, 5}));
    // A second removal finds nothing left to take: it returns false and leaves the list as it is.
    EXPECT_FALSE(RemoveTextureReflectionProfile(effects, {.hash = kHash, .width = 16, .height = 16, .format = 0}));
    EXPECT_EQ(Ids(effects), (std::vector<std::uint32_t>{2, 4, 5}));
}

TEST(TextureReflectionRulesTest, TheSummaryCarriesTheProfileAndProfileNamesCoverEveryValue) {
    GraphicsSettings settings;
    const TextureCatalogEntry entry{.hash = kHash, .width = 16, .height = 16, .format = 0};
    // With no rule the profile still holds a value, Water, so a reader has to look at
    // hasReflectionProfile first.
    const TextureAssignmentSummary none = DescribeTextureAssignments(settings, entry);
    EXPECT_FALSE(none.hasReflectionProfile);
    EXPECT_EQ(none.reflectionProfile, ReflectionMaterialProfile::Water);
    // Polished differs from the Water of an empty summary, so the value must have come from the
    // rule.
    settings.Effects.Reflections.Materials = {Rule(1, kHash, 16, 16, ReflectionMaterialProfile::Polished)};
    const TextureAssignmentSummary polished = DescribeTextureAssignments(settings, entry);
    EXPECT_TRUE(polished.hasReflectionProfile);
    EXPECT_EQ(polished.reflectionProfile, ReflectionMaterialProfile::Polished);
    EXPECT_FALSE(polished.grassSource);

    struct Case {
        std::uint8_t profile;
        const char* name;
    };
    // Stored numbers above 2 all give CUSTOM, including 7 and 200, so the function has a name even
    // for a value far outside the named profiles.
    const Case cases[] = {{0, "WATER"}, {1, "METAL"}, {2, "POLISHED"}, {3, "CUSTOM"}, {7, "CUSTOM"}, {200, "CUSTOM"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ReflectionMaterialProfileName(static_cast<ReflectionMaterialProfile>(c.profile)), c.name);
    }
}

}  // namespace
}  // namespace Frelk::Wexor
