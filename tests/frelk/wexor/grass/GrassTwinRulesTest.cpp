// Inherited rules and own rules made from them, and the registry's answers for registered twins.
#include "frelk/wexor/grass/GrassTwinRules.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace Frelk::Wexor {
namespace {

// The slot mask 5 is binary 101, so the rule covers slots 0 and 2. The input levels, the channel,
// the slope and the rectangle are set so that the tests can see whether they are carried over.
GrassPlacementRule Source(std::uint32_t id, std::uint64_t hash) {
    GrassPlacementRule rule;
    rule.RuleId = id;
    rule.Target = {"ground.png", hash, 64, 64, 5};
    rule.Channel = GrassSampleChannel::Green;
    rule.InputBlack = 0.3f;
    rule.InputWhite = 0.6f;
    rule.MaximumSlopeDegrees = 30.0f;
    rule.ActiveRects = {{0.1f, 0.1f, 0.9f, 0.9f}};
    return rule;
}

// FNV-1a-64 over the eight little-endian bytes of each word, written out independently of the code.
std::uint32_t ExpectedInheritedId(std::uint64_t sourceId, std::uint64_t hash) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const std::uint64_t word : {sourceId, hash}) {
        for (int i = 0; i < 8; ++i) {
            h = (h ^ ((word >> (8 * i)) & 0xff)) * 0x100000001b3ull;
        }
    }
    // Folds the upper half into the lower one and sets the top bit, so an inherited id is at least
    // 0x80000000 and cannot meet a rule id below that.
    return static_cast<std::uint32_t>(h ^ (h >> 32)) | 0x80000000u;
}

// The target's hash and size come from the twin and its asset name is emptied, while the slot
// mask, channel, slope and rectangles are carried over from the source rule.
TEST(GrassTwinRulesTest, InheritedRuleTakesTheTwinTargetAndAStableIdWithTheTopBit) {
    const GrassPlacementRule source = Source(7, 0x1111);
    const GrassPlacementRule inherited = InheritGrassRule(source, 0xABCDEF12345678ull, 128, 32, 0.5f, 0.1f);
    EXPECT_EQ(inherited.RuleId, ExpectedInheritedId(7, 0xABCDEF12345678ull));
    EXPECT_NE(inherited.RuleId & 0x80000000u, 0u);
    EXPECT_EQ(InheritGrassRule(source, 0xABCDEF12345678ull, 1, 1, 1.0f, 0.0f).RuleId, inherited.RuleId)
        << "the id depends on the source id and the hash only";
    // The hash differs by one in its last digit, and the id has to change with it.
    EXPECT_NE(InheritGrassRule(source, 0xABCDEF12345679ull, 128, 32, 0.5f, 0.1f).RuleId, inherited.RuleId);
    EXPECT_TRUE(inherited.Target.AssetName.empty());
    EXPECT_EQ(inherited.Target.Rgba8Hash, 0xABCDEF12345678ull);
    EXPECT_EQ(inherited.Target.Width, 128);
    EXPECT_EQ(inherited.Target.Height, 32);
    EXPECT_EQ(inherited.Target.MapperSlotMask, 5);
    EXPECT_EQ(inherited.TwinSourceRuleId, 7u);
    EXPECT_FLOAT_EQ(inherited.TwinSampleScale, 0.5f);
    EXPECT_FLOAT_EQ(inherited.TwinSampleOffset, 0.1f);
    EXPECT_EQ(inherited.Channel, GrassSampleChannel::Green);
    EXPECT_FLOAT_EQ(inherited.MaximumSlopeDegrees, 30.0f);
    EXPECT_EQ(inherited.ActiveRects.size(), 1u);
}

// An inherited rule reads its texture as sample x scale + offset, while an own rule reads it
// directly, so each level a becomes (a - offset) / scale. In the plain case 0.3 gives 0.2 / 0.5 =
// 0.4, and 0.6 gives 1.0. Inverted, it becomes 1 - (1 - a - offset) / scale: 0.5 gives 1 - 0.4 /
// 0.5 = 0.2. Black is held within 0 to 0.999, and white at least 0.001 above it.
TEST(GrassTwinRulesTest, OwnRuleMapsTheInputLevelsBackThroughTheTwinMapping) {
    struct Case {
        const char* name;
        float scale, offset;
        bool invert;
        float black, white;
        float expectedBlack, expectedWhite;
    };
    const std::vector<Case> cases{
        {"plain", 0.5f, 0.1f, false, 0.3f, 0.6f, 0.4f, 1.0f},
        // b = 1 - a - offset = 0.4 when inverted
        {"inverted", 0.5f, 0.1f, true, 0.5f, 0.6f, 0.2f, 0.4f},
        {"black below 0 clamps", 1.0f, 0.5f, false, 0.2f, 0.9f, 0.0f, 0.4f},
        {"black above 0.999 clamps", 0.5f, 0.0f, false, 0.9f, 0.95f, 0.999f, 1.0f},
        {"white stays above black", 2.0f, 0.0f, false, 0.5f, 0.5f, 0.25f, 0.251f},
        {"scale below 0.001 counts as 0.001", 0.0f, 0.0f, false, 0.0f, 0.0005f, 0.0f, 0.5f},
    };
    for (const Case& c : cases) {
        GrassPlacementRule inherited = InheritGrassRule(Source(3, 0x2222), 0x3333, 16, 16, c.scale, c.offset);
        inherited.Invert = c.invert;
        inherited.InputBlack = c.black;
        inherited.InputWhite = c.white;
        // The new rule has scale 1, offset 0 and no source rule, so the converted levels alone
        // must carry the twin mapping. The inversion flag stays, since the levels were converted
        // with it in mind.
        const GrassPlacementRule own = OwnGrassRuleFromInherited(inherited, 42);
        EXPECT_NEAR(own.InputBlack, c.expectedBlack, 1e-5f) << c.name;
        EXPECT_NEAR(own.InputWhite, c.expectedWhite, 1e-5f) << c.name;
        EXPECT_EQ(own.RuleId, 42u) << c.name;
        EXPECT_EQ(own.TwinSourceRuleId, 0u) << c.name;
        EXPECT_EQ(own.TwinSampleScale, 1.0f) << c.name;
        EXPECT_EQ(own.TwinSampleOffset, 0.0f) << c.name;
        EXPECT_EQ(own.Target.Rgba8Hash, 0x3333u) << c.name;
        EXPECT_EQ(own.Invert, c.invert) << c.name;
    }
}

// The registry is shared by the whole process; twins left in it would answer in later tests.
class GrassTwinRegistryTest : public testing::Test {
protected:
    ~GrassTwinRegistryTest() override { GrassTwinRules::Instance().Clear(); }
};

// A twin is found by hash, width and height together, and its source rule is then looked up in the
// list passed in. A registration therefore lapses by itself when that rule is gone.
TEST_F(GrassTwinRegistryTest, InheritedAnswersOnlyForARegisteredTwinWhoseSourceStillExists) {
    GrassTwinRules& twins = GrassTwinRules::Instance();
    const std::vector<GrassPlacementRule> rules{Source(4, 0x4444), Source(9, 0x9999)};
    // Names rule 9 as the source, with scale 0.5 and offset 0.2.
    twins.Register({0x5555, 32, 16, 9, 0.8f, 0.5f, 0.2f, true});
    twins.Register({0x6666, 32, 16, 0, 0.0f, 1.0f, 0.0f, true});   // decided: no twin
    twins.Register({0x7777, 32, 16, 12, 0.9f, 1.0f, 0.0f, true});  // its source was removed

    const auto inherited = twins.Inherited(rules, 0x5555, 32, 16);
    ASSERT_TRUE(inherited.has_value());
    EXPECT_EQ(inherited->TwinSourceRuleId, 9u);
    // The id follows from the source id and the hash, so building the rule directly must give the
    // same one.
    EXPECT_EQ(inherited->RuleId, InheritGrassRule(rules[1], 0x5555, 32, 16, 0.5f, 0.2f).RuleId);
    EXPECT_FLOAT_EQ(inherited->TwinSampleScale, 0.5f);
    EXPECT_FALSE(twins.Inherited(rules, 0x5555, 32, 17)) << "another size is another texture";
    EXPECT_FALSE(twins.Inherited(rules, 0x6666, 32, 16));
    EXPECT_FALSE(twins.Inherited(rules, 0x7777, 32, 16));
    EXPECT_FALSE(twins.Inherited(rules, 0x8888, 32, 16)) << "never resolved";

    // A texture with a rule of its own never inherits, whatever was registered.
    GrassPlacementRule own = Source(10, 0x5555);
    // A width of zero matches 32, while the height still has to be 16. The twin registered for
    // this hash above is still there, so only the own rule can be what stops the inheritance.
    own.Target.Width = 0;  // any size
    own.Target.Height = 16;
    EXPECT_FALSE(twins.Inherited({rules[0], rules[1], own}, 0x5555, 32, 16));
}

}  // namespace
}  // namespace Frelk::Wexor

namespace Frelk::Wexor {
namespace {

// A texture's own rule is asked first and a registered twin's source otherwise; the answer is
// whether the slot's bit is set in the mask of the rule found.
TEST_F(GrassTwinRegistryTest, ConfiguredAsksTheOwnRuleOrTheInheritedOneForTheSlotBit) {
    GrassTwinRules& twins = GrassTwinRules::Instance();
    GrassPlacementRule own = Source(4, 0x4444);
    // Only bit 1 is set, so slot 0 is refused and slot 1 accepted for the same texture.
    own.Target.MapperSlotMask = 0b010;
    const std::vector<GrassPlacementRule> rules{own, Source(9, 0x9999)};
    EXPECT_FALSE(twins.Configured(rules, 0x4444, 64, 64, 0));
    EXPECT_TRUE(twins.Configured(rules, 0x4444, 64, 64, 1));
    EXPECT_TRUE(twins.Configured(rules, 0x9999, 64, 64, 0));
    EXPECT_FALSE(twins.Configured(rules, 0x9999, 64, 64, 1));  // slots 0 and 2 only
    EXPECT_FALSE(twins.Configured(rules, 0x9999, 64, 64, 8));  // no slot 8
    EXPECT_FALSE(twins.Configured(rules, 0x5555, 32, 16, 0));  // no rule, no twin
    // The same question was answered with no just before. Now the twin passes on the mask of rule
    // 9, which has bit 0 set.
    twins.Register({0x5555, 32, 16, 9, 0.8f, 0.5f, 0.2f, true});
    EXPECT_TRUE(twins.Configured(rules, 0x5555, 32, 16, 0));
    // The width is 16 and not the registered 32, so no twin is found and the slot does not matter.
    EXPECT_FALSE(twins.Configured(rules, 0x5555, 16, 16, 0));
}

}  // namespace
}  // namespace Frelk::Wexor
