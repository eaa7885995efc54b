// Inherited rules and own rules made from them, the brightness mapping, and the registry's decisions over a
// scripted signature source.
#include "frelk/wexor/grass/textures/GrassTwinRules.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/wexor/grass/textures/support/ScriptedGrassSignatureSource.h"

namespace Frelk::Wexor {
namespace {

// A hand-placed rule as the tests' starting point. Slot mask 5 is binary 101, so it covers slots 0
// and 2 and leaves slot 1 out; the 64 × 64 size differs from the 32 × 32 twins, which shows whose
// size an inherited rule carries.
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
    // The 32-bit rule id is widened to 64 bits first, so id 7 feeds the byte 07 and then seven
    // zero bytes. Sixteen rounds run in total, the source id before the texture hash; swapping the
    // two words would give other ids.
    for (const std::uint64_t word : {sourceId, hash}) {
        for (int i = 0; i < 8; ++i) {
            h = (h ^ ((word >> (8 * i)) & 0xff)) * 0x100000001b3ull;
        }
    }
    // Folds the high half into the low half so that both affect the 32-bit id, then forces the top
    // bit, which marks the id as an inherited one.
    return static_cast<std::uint32_t>(h ^ (h >> 32)) | 0x80000000u;
}

TEST(GrassTwinRulesTest, InheritedRuleTakesTheTwinTargetAndAStableIdWithTheTopBit) {
    const GrassPlacementRule source = Source(7, 0x1111);
    const GrassPlacementRule inherited = InheritGrassRule(source, 0xABCDEF12345678ull, 128, 32, 0.5f, 0.1f);
    EXPECT_EQ(inherited.RuleId, ExpectedInheritedId(7, 0xABCDEF12345678ull));
    EXPECT_NE(inherited.RuleId & 0x80000000u, 0u);
    // Size, scale and offset all differ from the first call while the id must not, so a twin keeps
    // its id when its brightness mapping is computed anew. Other tests rely on this and pass 1 and
    // 0 as scale and offset when they need just the id.
    EXPECT_EQ(InheritGrassRule(source, 0xABCDEF12345678ull, 1, 1, 1.0f, 0.0f).RuleId, inherited.RuleId)
        << "the id depends on the source id and the hash only";
    // The two hashes differ in their last digit alone, 8 against 9.
    EXPECT_NE(InheritGrassRule(source, 0xABCDEF12345679ull, 128, 32, 0.5f, 0.1f).RuleId, inherited.RuleId);
    EXPECT_TRUE(inherited.Target.AssetName.empty());
    EXPECT_EQ(inherited.Target.Rgba8Hash, 0xABCDEF12345678ull);
    EXPECT_EQ(inherited.Target.Width, 128);
    EXPECT_EQ(inherited.Target.Height, 32);
    // The slots come from the source rule along with channel, slope and rectangles; the asset name
    // is left empty because it belongs to the source's texture.
    EXPECT_EQ(inherited.Target.MapperSlotMask, 5);
    EXPECT_EQ(inherited.TwinSourceRuleId, 7u);
    EXPECT_FLOAT_EQ(inherited.TwinSampleScale, 0.5f);
    EXPECT_FLOAT_EQ(inherited.TwinSampleOffset, 0.1f);
    EXPECT_EQ(inherited.Channel, GrassSampleChannel::Green);
    EXPECT_FLOAT_EQ(inherited.MaximumSlopeDegrees, 30.0f);
    EXPECT_EQ(inherited.ActiveRects.size(), 1u);
}

// An inherited rule compares scale × sample + offset with its levels. A rule of its own reads the
// sample directly, so the levels go through the inverse, (level − offset) / scale: in the plain
// case (0.3 − 0.1) / 0.5 = 0.4 and (0.6 − 0.1) / 0.5 = 1.
TEST(GrassTwinRulesTest, OwnRuleMapsTheInputLevelsBackThroughTheTwinMapping) {
    struct Case {
        const char* name;
        float scale, offset;
        bool invert;
        float black, white;
        float expectedBlack, expectedWhite;
    };
    // With inversion the own rule sees y = 1 − x, and 1 − (a·x + offset) equals a·y + (1 − a −
    // offset), hence the other b: (0.5 − 0.4) / 0.5 = 0.2. Black is held to 0..0.999 and white to
    // at least black + 0.001, so the input range never collapses: 0.5 / 2 gives 0.25 for both
    // levels, and white becomes 0.251. The floor on the scale keeps the division defined at scale
    // 0: 0.0005 / 0.001 = 0.5.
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
        const GrassPlacementRule own = OwnGrassRuleFromInherited(inherited, 42);
        EXPECT_NEAR(own.InputBlack, c.expectedBlack, 1e-5f) << c.name;
        EXPECT_NEAR(own.InputWhite, c.expectedWhite, 1e-5f) << c.name;
        EXPECT_EQ(own.RuleId, 42u) << c.name;
        // The link to the source rule is cut and the sample mapping returns to identity. The
        // levels already contain the mapping, so leaving scale and offset in place would apply it
        // twice.
        EXPECT_EQ(own.TwinSourceRuleId, 0u) << c.name;
        EXPECT_EQ(own.TwinSampleScale, 1.0f) << c.name;
        EXPECT_EQ(own.TwinSampleOffset, 0.0f) << c.name;
        EXPECT_EQ(own.Target.Rgba8Hash, 0x3333u) << c.name;
        EXPECT_EQ(own.Invert, c.invert) << c.name;
    }
}

TEST(GrassTwinRulesTest, BrightnessMovesTheTwinsMiddleRangeOntoTheRuleTextures) {
    struct Case {
        const char* name;
        std::uint8_t ruleLow, ruleHigh, twinLow, twinHigh;
        float scale, offset;
    };
    // The scale is the rule's spread over the twin's spread, and the offset then lines up the low
    // ends in units of 1/255. When either spread is below 2 the scale stays 1 and the offset alone
    // moves the range; for the flat twin, whose spread is 0, this also avoids a division by zero.
    const std::vector<Case> cases{
        // 0.2..0.4 onto 0.2..0.6: scale 0.5, offset 0.2 − 0.2 × 0.5.
        {"twin twice as wide", 51, 102, 51, 153, 0.5f, 0.1f},
        {"equal ranges", 40, 200, 40, 200, 1.0f, 0.0f},
        {"a flat rule texture", 100, 101, 20, 200, 1.0f, (100.0f - 20.0f) / 255.0f},
        {"a flat twin", 20, 200, 90, 90, 1.0f, (20.0f - 90.0f) / 255.0f},
        {"spreads of exactly 2", 10, 12, 50, 52, 1.0f, (10.0f - 50.0f) / 255.0f},
    };
    for (const Case& c : cases) {
        const GrassTextureSignature rule = ScriptedGrassSignature(kScriptedRuleCells, c.ruleLow, c.ruleHigh);
        const GrassTextureSignature twin = ScriptedGrassSignature(kScriptedTwinCells08, c.twinLow, c.twinHigh, 32, 32);
        const GrassTwinBrightness mapping = GrassTwinBrightnessMapping(GrassSampleChannel::Blue, rule, twin);
        EXPECT_NEAR(mapping.scale, c.scale, 1e-6f) << c.name;
        EXPECT_NEAR(mapping.offset, c.offset, 1e-6f) << c.name;
        // The source rule reads green while the mapping above was asked for blue. Comparing the
        // two relies on the scripted signatures having the same range in both channels. The target
        // size is taken from the twin's signature, 32 × 32.
        const GrassPlacementRule derived = DeriveGrassTwinRule(Source(5, 0x55), rule, twin, 0x66);
        EXPECT_EQ(derived.RuleId, InheritGrassRule(Source(5, 0x55), 0x66, 32, 32, 1, 0).RuleId) << c.name;
        EXPECT_EQ(derived.Target.Width, 32) << c.name;
        EXPECT_FLOAT_EQ(derived.TwinSampleScale, mapping.scale) << c.name;
        EXPECT_FLOAT_EQ(derived.TwinSampleOffset, mapping.offset) << c.name;
    }
    // The mapping reads the rule's channel: only green differs here.
    GrassTextureSignature rule = ScriptedGrassSignature(kScriptedRuleCells, 0, 255);
    // Percentiles are stored as low and high pairs per channel, so entries 2 and 3 are green's.
    // Green then gives (102 − 51) / (153 − 51) = 0.5, while red keeps 0..255 and gives 255 / 102 =
    // 2.5.
    rule.percentiles[2] = 51;
    rule.percentiles[3] = 102;
    const GrassTextureSignature twin = ScriptedGrassSignature(kScriptedTwinCells08, 51, 153);
    EXPECT_NEAR(GrassTwinBrightnessMapping(GrassSampleChannel::Green, rule, twin).scale, 0.5f, 1e-6f);
    EXPECT_NEAR(GrassTwinBrightnessMapping(GrassSampleChannel::Red, rule, twin).scale, 2.5f, 1e-6f);
}

// This hash tells the registry when its stored decisions no longer fit the rules. A field missing
// from it would leave stale twins in place; a field too many would throw decisions away on edits
// that cannot affect matching, such as moving a threshold.
TEST(GrassTwinRulesTest, TheRulesHashFollowsTheFieldsTwinsDependOnInOrder) {
    const std::vector<GrassPlacementRule> rules{Source(1, 0x100), Source(2, 0x200), Source(3, 0x300)};
    const std::uint64_t base = GrassTwinRulesHash(rules);
    struct Case {
        const char* name;
        // Captureless lambdas convert to this plain function pointer, and the conversion also
        // settles the type behind their auto parameter.
        void (*change)(std::vector<GrassPlacementRule>&);
        bool changes;
    };
    const std::vector<Case> cases{
        {"an id", [](auto& r) { r[1].RuleId = 7; }, true},
        {"a hash", [](auto& r) { r[2].Target.Rgba8Hash ^= 1ull << 63; }, true},
        {"a width", [](auto& r) { r[0].Target.Width = 65; }, true},
        {"a height", [](auto& r) { r[0].Target.Height = 0; }, true},
        {"a channel", [](auto& r) { r[1].Channel = GrassSampleChannel::Luminance; }, true},
        {"an origin", [](auto& r) { r[1].TwinSourceRuleId = 1; }, true},
        {"two rules swapped", [](auto& r) { std::swap(r[0], r[2]); }, true},
        {"a rule removed", [](auto& r) { r.pop_back(); }, true},
        {"a rule added", [](auto& r) { r.push_back(r[0]); }, true},
        {"thresholds and slots", [](auto& r) { r[0].InputBlack = 0.1f, r[0].Target.MapperSlotMask = 1; }, false},
        {"the name", [](auto& r) { r[2].Target.AssetName = "x"; }, false},
    };
    for (const Case& c : cases) {
        std::vector<GrassPlacementRule> changed = rules;
        c.change(changed);
        EXPECT_EQ(GrassTwinRulesHash(changed) != base, c.changes) << c.name;
    }
    // A list holding one default rule must not hash like the empty list, so adding a blank rule
    // still counts as a change.
    EXPECT_NE(GrassTwinRulesHash({}), GrassTwinRulesHash({GrassPlacementRule{}}));
}

// The registry over a scripted source: rule textures 0x100.. hold the rule cells, twins 0x200.. the
// cells of their case.
class GrassTwinRegistryTest : public testing::Test {
protected:
    GrassTwinRegistryTest() { twins.SetSource(&source); }

    void RuleTexture(std::uint64_t hash) { source.Set(hash, ScriptedGrassSignature(kScriptedRuleCells)); }
    // The default range 51..153 is twice as wide as that of the rule textures, so a twin made here
    // inherits with scale 0.5 and offset 0.1.
    void Twin(std::uint64_t hash, std::array<std::int8_t, 4> cells, std::uint8_t low = 51, std::uint8_t high = 153) {
        source.Set(hash, ScriptedGrassSignature(cells, low, high, 32, 32));
    }
    // Returns the id of the rule inherited from, or 0 when there is none, so the rules in these
    // tests need ids other than 0. The result 0 does not tell a texture decided to have no twin
    // from one still undecided.
    std::uint32_t TwinOf(const std::vector<GrassPlacementRule>& rules, std::uint64_t hash) {
        const std::optional<GrassPlacementRule> inherited = twins.Inherited(rules, hash, 32, 32);
        return inherited ? inherited->TwinSourceRuleId : 0;
    }

    // Declared before the registry, which holds a pointer to it: members are destroyed in reverse
    // order, so the source outlives its user.
    ScriptedGrassSignatureSource source;
    GrassTwinRules twins;
};

TEST_F(GrassTwinRegistryTest, TheBestRuleScoringAtLeastPointSixWinsAndTheEarlierOnATie) {
    RuleTexture(0x100);
    RuleTexture(0x101);
    Twin(0x200, kScriptedTwinCells06);
    Twin(0x201, kScriptedTwinCells08);
    Twin(0x202, kScriptedUnrelatedCells);
    source.Set(0x102, ScriptedGrassSignature(kScriptedTwinCells08));  // scores 1 against 0x201
    struct Case {
        const char* name;
        std::vector<GrassPlacementRule> rules;
        std::uint64_t twin;
        std::uint32_t expected;
    };
    // Ties go to list position, not to the lower id, which is why the swapped order expects 2. In
    // the last case the texture 0x100 would match 0x200 as in the first case; the rule is passed
    // over because it is itself inherited, so twins do not form chains.
    const std::vector<Case> cases{
        {"exactly 0.6 is a twin", {Source(1, 0x100)}, 0x200, 1},
        {"0.14 is not", {Source(1, 0x100)}, 0x202, 0},
        {"two rules at 0.8: the earlier", {Source(1, 0x100), Source(2, 0x101)}, 0x201, 1},
        {"the same, in the other order", {Source(2, 0x101), Source(1, 0x100)}, 0x201, 2},
        {"a better later rule", {Source(1, 0x100), Source(3, 0x102)}, 0x201, 3},
        {"a rule texture without a signature is passed over", {Source(4, 0x1FF), Source(1, 0x100)}, 0x200, 1},
        {"inherited rules are never sources", {InheritGrassRule(Source(1, 0x100), 0x100, 64, 64, 1, 0)}, 0x200, 0},
    };
    for (const Case& c : cases) {
        // Drops the decisions of the previous case but keeps the source attached, as the following
        // lookups still find twins.
        twins.Clear();
        EXPECT_EQ(TwinOf(c.rules, c.twin), c.expected) << c.name;
    }
    twins.Clear();
    // Emptied so that the list checked below holds the requests of the next call alone. It then
    // contains 0x100 once and not the twin 0x201.
    source.persisted.clear();
    const std::optional<GrassPlacementRule> inherited = twins.Inherited({Source(1, 0x100)}, 0x201, 32, 32);
    ASSERT_TRUE(inherited.has_value());
    EXPECT_NEAR(inherited->TwinSampleScale, 0.5f, 1e-6f);
    EXPECT_NEAR(inherited->TwinSampleOffset, 0.1f, 1e-6f);
    EXPECT_EQ(inherited->RuleId, InheritGrassRule(Source(1, 0x100), 0x201, 32, 32, 1, 0).RuleId);
    EXPECT_EQ(source.persisted, std::vector<std::uint64_t>{0x100}) << "the rule textures' signatures are stored";
}

TEST_F(GrassTwinRegistryTest, ATextureWithItsOwnRuleNeverInheritsAndItsSlotMaskDecides) {
    RuleTexture(0x100);
    Twin(0x200, kScriptedTwinCells08);
    GrassPlacementRule own = Source(2, 0x200);
    own.Target.Width = 0;  // any size
    // The height still has to agree with the 32 asked for below; the 0 in the width is what
    // matches any value.
    own.Target.Height = 32;
    own.Target.MapperSlotMask = 0b010;
    const std::vector<GrassPlacementRule> rules{Source(1, 0x100), own};
    EXPECT_FALSE(twins.Inherited(rules, 0x200, 32, 32));
    // The last argument is a slot index, tested as a bit of the mask: 0b010 admits slot 1 and
    // refuses slot 0. The refusal is final, with no fallback to the twin's mask 5.
    EXPECT_FALSE(twins.Configured(rules, 0x200, 32, 32, 0)) << "though the twin would have bit 0";
    EXPECT_TRUE(twins.Configured(rules, 0x200, 32, 32, 1));
    EXPECT_TRUE(twins.AllInherited(rules).empty());
    // Without the own rule the twin inherits rule 1's slots 0 and 2.
    const std::vector<GrassPlacementRule> shared{Source(1, 0x100)};
    EXPECT_TRUE(twins.Configured(shared, 0x200, 32, 32, 0));
    EXPECT_FALSE(twins.Configured(shared, 0x200, 32, 32, 1));
    EXPECT_TRUE(twins.Configured(shared, 0x200, 32, 32, 2));
    EXPECT_FALSE(twins.Configured(shared, 0x200, 32, 32, 8));
    EXPECT_TRUE(twins.Configured(shared, 0x100, 64, 64, 0)) << "the rule's own texture";
    EXPECT_FALSE(twins.Configured(shared, 0x300, 32, 32, 0)) << "no signature, no rule";
}

TEST_F(GrassTwinRegistryTest, OnlyTheRuleFieldsTwinsDependOnResetTheirDecisions) {
    struct Case {
        const char* name;
        void (*change)(GrassPlacementRule&);
        bool kept;
    };
    const std::vector<Case> cases{
        {"thresholds", [](GrassPlacementRule& r) { r.InputBlack = 0.9f, r.InputWhite = 0.95f; }, true},
        {"slope and rectangles", [](GrassPlacementRule& r) { r.MaximumSlopeDegrees = 5, r.ActiveRects.clear(); }, true},
        {"name", [](GrassPlacementRule& r) { r.Target.AssetName = "other.png"; }, true},
        {"channel", [](GrassPlacementRule& r) { r.Channel = GrassSampleChannel::Red; }, false},
        {"target hash", [](GrassPlacementRule& r) { r.Target.Rgba8Hash = 0x101; }, false},
        {"target size", [](GrassPlacementRule& r) { r.Target.Width = 128; }, false},
        {"id", [](GrassPlacementRule& r) { r.RuleId = 9; }, false},
    };
    for (const Case& c : cases) {
        RuleTexture(0x100);
        // The target hash case switches to this texture. It has a signature too, so the rule can
        // still be compared after the reset, and the result 0 comes from the mismatch.
        RuleTexture(0x101);
        Twin(0x200, kScriptedTwinCells08);
        twins.Clear();
        GrassPlacementRule rule = Source(1, 0x100);
        ASSERT_EQ(TwinOf({rule}, 0x200), 1u) << c.name;
        // The twin no longer matches, but nothing tells the registry: only a reset shows it.
        Twin(0x200, kScriptedUnrelatedCells);
        // The edit reaches the registry through the rule list of the next call. A kept decision
        // still answers with the old twin; a reset one is worked out again from the unrelated
        // cells and finds nothing.
        c.change(rule);
        EXPECT_EQ(TwinOf({rule}, 0x200) != 0, c.kept) << c.name;
    }
}

TEST_F(GrassTwinRegistryTest, UndecidedTexturesAreRetriedOnlyAfterTheSourceLearnsSomething) {
    const std::vector<GrassPlacementRule> rules{Source(1, 0x100)};
    RuleTexture(0x100);
    EXPECT_EQ(TwinOf(rules, 0x200), 0u) << "no signature of the twin yet";
    // Storing a signature in the scripted source does not advance its generation, so the test can
    // separate new data from the notice that there is new data.
    Twin(0x200, kScriptedTwinCells08);
    EXPECT_EQ(TwinOf(rules, 0x200), 0u) << "the same generation: not retried";
    ++source.generation;
    EXPECT_EQ(TwinOf(rules, 0x200), 1u);

    // Missing the rule texture's signature is undecided too.
    source.signatures.erase(0x100);
    Twin(0x201, kScriptedTwinCells08);
    EXPECT_EQ(TwinOf(rules, 0x201), 0u);
    RuleTexture(0x100);
    ++source.generation;
    EXPECT_EQ(TwinOf(rules, 0x201), 1u);

    // A decided texture stays decided, even when a better twin appears later.
    Twin(0x202, kScriptedUnrelatedCells);
    // Both signatures are present here, so this 0 is a decision that there is no twin, unlike the
    // 0 for a missing signature. That is why the better cells and the new generation below change
    // nothing.
    EXPECT_EQ(TwinOf(rules, 0x202), 0u);
    Twin(0x202, kScriptedTwinCells08);
    ++source.generation;
    EXPECT_EQ(TwinOf(rules, 0x202), 0u);
    EXPECT_EQ(TwinOf(rules, 0x200), 1u) << "decided twins survive the generation change";
}

TEST_F(GrassTwinRegistryTest, AllInheritedListsDecidedTwinsByUnsignedIdWithoutResolvingNewOnes) {
    RuleTexture(0x100);
    RuleTexture(0x101);
    std::vector<GrassPlacementRule> rules{Source(1, 0x100), Source(2, 0x101)};
    std::vector<std::uint32_t> expected;
    for (std::uint64_t twin = 0x200; twin < 0x208; ++twin) {
        Twin(twin, kScriptedTwinCells08);
    }
    for (std::uint64_t twin = 0x200; twin < 0x206; ++twin) {
        // The lookup is also what makes the registry decide the texture; without it the twin would
        // be absent from the list below.
        ASSERT_NE(TwinOf(rules, twin), 0u);
        expected.push_back(InheritGrassRule(rules[0], twin, 32, 32, 1, 0).RuleId);
    }
    // The ids are hashes, so their order has nothing to do with the order in which the twins were
    // asked for.
    std::sort(expected.begin(), expected.end());
    std::vector<std::uint32_t> ids;
    for (const GrassPlacementRule& rule : twins.AllInherited(rules)) {
        ids.push_back(rule.RuleId);
        EXPECT_NE(rule.RuleId & 0x80000000u, 0u);
        // Both rule textures hold the same cells and score alike, so the earlier rule is the
        // source of each twin.
        EXPECT_EQ(rule.TwinSourceRuleId, 1u);
        EXPECT_EQ(rule.Target.Width, 32);
    }
    EXPECT_EQ(ids, expected) << "0x206 and 0x207 were never asked for";
    // Entries whose source rule is gone are left out (rule 1 goes: its twins are undecided afresh).
    EXPECT_TRUE(twins.AllInherited({rules[1]}).empty());
}

}  // namespace
}  // namespace Frelk::Wexor
