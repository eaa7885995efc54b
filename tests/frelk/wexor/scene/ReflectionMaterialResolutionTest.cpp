// Matching the settings' reflection material rules against a draw's textures.
#include "frelk/wexor/scene/ReflectionMaterialResolution.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using Frelk::Wexor::ReflectionMaterialProfile;
using Frelk::Wexor::ReflectionMaterialRule;
using Frelk::Wexor::ReflectionMaterialTextureIdentity;
using Frelk::Wexor::ResolveReflectionMaterialProfile;

// Passed as an override, NaN makes the resolver take the kind's own default instead of clamping.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Builds a rule from the values a test cares about. Target width and height keep their defaults,
// and such a rule matches textures of 8x8 and 4x4 alike, so the size counts only where a test sets
// it.
ReflectionMaterialRule Rule(std::uint32_t id, std::uint64_t hash, std::uint8_t mask,
                            ReflectionMaterialProfile kind = ReflectionMaterialProfile::Metal,
                            float reflectivity = 0.5f, float roughness = 0.5f) {
    ReflectionMaterialRule rule;
    rule.RuleId = id;
    rule.Target.ContentHash = hash;
    rule.Target.MapperSlotMask = mask;
    rule.Profile = kind;
    rule.Reflectivity = reflectivity;
    rule.Roughness = roughness;
    return rule;
}

// All three rules match a texture. 0xA comes first in both lists but sits on unit 2, so it loses
// to the two on unit 0; of those, 0xB stands before 0xC in the texture list and wins.
TEST(ReflectionMaterialResolutionTest, LowestMatchingUnitWinsThenTheEarlierTexture) {
    const std::vector<ReflectionMaterialRule> rules = {Rule(1, 0xA, 0xFF), Rule(2, 0xB, 0xFF), Rule(3, 0xC, 0xFF)};
    const std::vector<ReflectionMaterialTextureIdentity> textures = {{0xA, 8, 8, 2}, {0xB, 8, 8, 0}, {0xC, 8, 8, 0}};
    const auto profile = ResolveReflectionMaterialProfile(rules, textures);
    ASSERT_TRUE(profile.valid);
    EXPECT_EQ(profile.ruleId, 2u);
    EXPECT_EQ(profile.textureHash, 0xBu);
    EXPECT_EQ(profile.unit, 0);
}

// Bit n of the mask admits unit n: 0x02 accepts unit 1 and refuses unit 0. Even 0xFF refuses unit
// 8, since an eight-bit mask has no bit for it.
TEST(ReflectionMaterialResolutionTest, RuleMatchConditions) {
    struct Case {
        ReflectionMaterialRule rule;
        ReflectionMaterialTextureIdentity texture;
        bool matches;
    };
    // With both dimensions set the texture has to agree in each: 16x32 matches, while 16x16 fails
    // on the height alone.
    ReflectionMaterialRule sized = Rule(1, 0xA, 0x01);
    sized.Target.Width = 16;
    sized.Target.Height = 32;
    const Case cases[] = {
        {Rule(1, 0xA, 0x02), {0xA, 8, 8, 1}, true},
        {Rule(1, 0xA, 0x02), {0xA, 8, 8, 0}, false},  // unit not in the mask
        {Rule(1, 0, 0xFF), {0, 8, 8, 0}, false},      // a zero hash never matches
        {Rule(1, 0xA, 0xFF), {0xB, 8, 8, 0}, false},
        {Rule(1, 0xA, 0xFF), {0xA, 8, 8, 8}, false},  // units above 7
        {sized, {0xA, 16, 32, 0}, true},
        {sized, {0xA, 16, 16, 0}, false},
    };
    for (const Case& c : cases) {
        // One rule against one texture makes `valid` the answer to the match itself, with no
        // ranking between candidates.
        const std::vector<ReflectionMaterialRule> rules = {c.rule};
        const std::vector<ReflectionMaterialTextureIdentity> textures = {c.texture};
        EXPECT_EQ(ResolveReflectionMaterialProfile(rules, textures).valid, c.matches)
            << c.texture.textureHash << " unit " << int(c.texture.unit);
    }
}

// A finite override is clamped, reflectivity to 0 through 1 and roughness to 0.02 through 1, so
// 2.0 becomes 1.0 and 0.0 becomes 0.02. A value that is not finite gives way to the kind's
// default.
TEST(ReflectionMaterialResolutionTest, OverridesAreClampedOrReplacedByTheKindDefaults) {
    struct Case {
        // Held as a number so that 7, which has no entry in the defaults table, can be cast to the
        // enum.
        std::uint8_t kind;
        float reflectivity;
        float roughness;
        float expectedReflectivity;
        float expectedRoughness;
    };
    // Infinity counts as no override: the second row expects the default roughness 0.22, not the
    // upper bound 1.0.
    const Case cases[] = {
        {0, kNaN, kNaN, 0.78f, 0.10f}, {1, kNaN, std::numeric_limits<float>::infinity(), 0.88f, 0.22f},
        {2, kNaN, kNaN, 0.58f, 0.32f}, {7, kNaN, kNaN, 0.65f, 0.35f},  // a kind beyond the table
        {1, 2.0f, 0.0f, 1.0f, 0.02f},  {1, -1.0f, 3.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const std::vector<ReflectionMaterialRule> rules = {
            Rule(9, 0xA, 0x01, static_cast<ReflectionMaterialProfile>(c.kind), c.reflectivity, c.roughness)};
        const std::vector<ReflectionMaterialTextureIdentity> textures = {{0xA, 4, 4, 0}};
        const auto profile = ResolveReflectionMaterialProfile(rules, textures);
        ASSERT_TRUE(profile.valid);
        // The kind is reported as the rule gave it, even for 7, whose numbers come from the
        // fallback pair 0.65 and 0.35.
        EXPECT_EQ(static_cast<int>(profile.materialKind), c.kind);
        // The cast prints the kind as a number; a std::uint8_t would be streamed as a character.
        EXPECT_FLOAT_EQ(profile.reflectivity, c.expectedReflectivity) << int(c.kind);
        EXPECT_FLOAT_EQ(profile.roughness, c.expectedRoughness) << int(c.kind);
    }
    EXPECT_FALSE(ResolveReflectionMaterialProfile({}, {}).valid);
}

}  // namespace
