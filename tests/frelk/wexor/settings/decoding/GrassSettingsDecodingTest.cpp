// Decoding of the "Grass" block: its keys and derived values, the migrations of older schemas, and the
// placement and mask rule arrays.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/settings/decoding/GraphicsSettingsDecoding.h"
#include "frelk/wexor/settings/json/GrassSettingsJson.h"
#include "frelk/wexor/settings/grass/TitleGrassRuleDefaults.h"
#include "tests/frelk/wexor/settings/support/SettingsDocuments.h"
#include "tests/frelk/wexor/settings/support/ValueRuleCase.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

// Runs small edits of the current document through the field decoder and checks what becomes of
// the live "Grass" block. For each row ExpectGrassCases builds a document of the row's version,
// lets `edit` alter it and `arrangeBase` prepare the settings decoding falls back to, then
// compares the issue lines, the Changed flag and the decoded block. Rows give the base unusual
// values so that a kept value can be told from a default. The tables are split by topic: block
// keys, generation migrations, placement rules, rectangles and masks, with one test for each.
struct GrassCase {
    const char* name;
    std::uint32_t version;
    std::function<void(json& grass)> edit;  // the "Grass" object
    // The complete list in the order of reporting, compared as a whole, so an extra line fails a
    // row just as a missing one does.
    Lines issues;
    std::function<void(const InteractiveGrassSettings&)> check;
    // Rows are initialized by position, so a row that sets `changed` has to write this member out
    // too, if only as an empty lambda.
    std::function<void(InteractiveGrassSettings&)> arrangeBase = [](InteractiveGrassSettings&) {};
    // In these tables it is false exactly for version 15 rows without issue lines. An older
    // version counts as a change even when nothing is reported.
    bool changed = true;
};

// The current document at `version`; blocks before schema 10 keep their placement rules under "Rules".
json DocumentAt(std::uint32_t version) {
    // Apart from the version number and the key of the rules, the document keeps its current
    // layout. A row that needs the old shape of a rule puts it in through LegacyRule.
    json document = Testing::Edited(Testing::CurrentGraphicsDocument(), "/SchemaVersion", version);
    if (version <= 9) {
        for (const char* block : {"Grass", "GrassSavedPreset"}) {
            json& grass = document[block];
            // Copy first, erase second: after the erase, grass["Sources"] would create a null
            // member and the rules would be lost.
            grass["Rules"] = grass["Sources"];
            grass.erase("Sources");
        }
    }
    return document;
}

// Starts from a fully serialized default rule, so a row gets "missing value" lines just for the
// members it takes out itself.
json Rule(json members) {
    json rule = SerializeGrassRule(GrassPlacementRule{});
    // A merge patch goes into nested objects: {"Target": {"Rgba8Hash": 255}} leaves the other
    // Target members in place. Arrays are replaced whole, and a null deletes the member instead of
    // storing null.
    rule.merge_patch(members);
    return rule;
}

// A placement rule as blocks before schema 10 stored it, with the block's generation keys inside.
json LegacyRule(json members) {
    json rule = Rule({{"Minimum", 0.25}, {"Maximum", 0.75}, {"Gamma", 2.0}});
    // With the new names gone, the levels can come from the old ones alone: an InputBlack of 0.25
    // then proves that "Minimum" was read.
    for (const char* key : {"InputBlack", "InputWhite", "ResponseExponent", "OutputBlack", "OutputWhite"})
        rule.erase(key);
    rule.update(SerializeInteractiveGrassSettings({})["Generation"]);
    // Applied last so that the row's numbers win. Before the update above, an
    // InstancesPerSquareMeter of 40 would be overwritten by the serialized default.
    rule.merge_patch(members);
    return rule;
}

void ExpectGrassCases(const std::vector<GrassCase>& cases) {
    ClearTitleGrassRuleDefaults();
    for (const GrassCase& c : cases) {
        // Failed expectations do not stop the loop, so the trace is needed to tell which row a
        // message belongs to.
        SCOPED_TRACE(c.name);
        json document = DocumentAt(c.version);
        // The edit reaches the live block alone. The saved preset stays as DocumentAt built it,
        // and its migration shows up in the issue lines only.
        c.edit(document["Grass"]);
        GraphicsSettings base = Testing::CustomSettings();
        // Must come before decoding, since the base is moved into the call below.
        c.arrangeBase(base.Grass);
        // This entry point decodes the fields without the range validation of a full load, so rows
        // see numbers as they were read.
        const GraphicsSettingsLoadResult result = DeserializeGraphicsSettingsFields(document, std::move(base));
        EXPECT_EQ(Testing::IssueLines(result.Issues), c.issues);
        EXPECT_EQ(result.Changed, c.changed);
        c.check(result.Settings.Grass);
    }
}

// A std::string and not a literal pointer, because the tables build longer paths from it with +.
const std::string kGrass = "Graphics.Grass";
const char* const kSavedMigrated = "Graphics.GrassSavedPreset: current grass settings migrated as the saved preset";

// All rows use version 15, so no migration adds lines and each expected issue stems from the row's
// own edit. Enum names are matched with their case: "high" is unknown and leaves the base's Low,
// "High" is accepted, and the number 3 is an invalid value.
std::vector<GrassCase> BlockCases() {
    return {
        {"quality names",
         15,
         [](json& g) { g["Quality"] = "high"; },
         {kGrass + ".Quality: unknown enum name restored from defaults"},
         [](const InteractiveGrassSettings& s) { EXPECT_EQ(s.Quality, GrassQuality::Low); },
         [](InteractiveGrassSettings& base) { base.Quality = GrassQuality::Low; }},
        {"quality as a number",
         15,
         [](json& g) { g["Quality"] = 3; },
         {kGrass + ".Quality: invalid value restored from defaults"},
         [](const InteractiveGrassSettings& s) { EXPECT_EQ(s.Quality, GrassQuality::Off); }},
        {"a quality level stores the level alone",
         15,
         [](json& g) { g["Quality"] = "High"; },
         {},
         [](const InteractiveGrassSettings& s) {
             EXPECT_EQ(s.Quality, GrassQuality::High);
             // Decoding does not expand a quality level into its budgets; the limit keeps its 0.
             EXPECT_EQ(s.Budget.MaxInstancesPerRoom, 0u);
         },
         [](InteractiveGrassSettings&) {},
         false},
        {"no Budget: the base draw distance still becomes the reference distance",
         15,
         [](json& g) {
             g.erase("Budget");
             g["Performance"].erase("LodReferenceDistance");
         },
         {kGrass + ".Budget: missing object restored from defaults",
          kGrass + ".Performance.LodReferenceDistance: missing value restored from defaults"},
         [](const InteractiveGrassSettings& s) {
             EXPECT_EQ(s.Budget.DrawDistance, 900.0f);
             // With "Budget" gone, DrawDistance keeps the base's 900, and the absent reference
             // distance is then taken from it. The issue line says "restored from defaults", yet
             // the value is the derived one.
             EXPECT_EQ(s.Performance.LodReferenceDistance, 900.0f);
         },
         [](InteractiveGrassSettings& base) { base.Budget.DrawDistance = 900.0f; }},
        {"segment distances derived from the fractions",
         15,
         [](json& g) {
             g["Budget"]["DrawDistance"] = 1200;
             g["Performance"]["LodStartFraction"] = 0.25;
             g["Performance"]["LodEndFraction"] = 0.5;
             // The distances are derived when their keys are absent, so the stored ones have to go
             // for the fractions to matter.
             g["Performance"].erase("SegmentLodStartDistance");
             g["Performance"].erase("SegmentLodEndDistance");
         },
         {kGrass + ".Performance.SegmentLodStartDistance: missing value restored from defaults",
          kGrass + ".Performance.SegmentLodEndDistance: missing value restored from defaults"},
         [](const InteractiveGrassSettings& s) {
             // 1200 x 0.25 = 300 for the start and 1200 x 0.5 = 600 for the end, both exact in
             // float.
             EXPECT_EQ(s.Performance.SegmentLodStartDistance, 300.0f);
             EXPECT_EQ(s.Performance.SegmentLodEndDistance, 600.0f);
         }},
        {"no Performance: nothing read or derived",
         15,
         [](json& g) { g.erase("Performance"); },
         {kGrass + ".Performance: missing object restored from defaults"},
         [](const InteractiveGrassSettings& s) {
             // The base's odd 123 is the marker: had the derivation run without the object, draw
             // distance times fraction would have replaced it.
             EXPECT_EQ(s.Performance.SegmentLodStartDistance, 123.0f);
             EXPECT_EQ(s.Performance.DrawFadeFraction, 0.5f);
         },
         [](InteractiveGrassSettings& base) {
             base.Performance.SegmentLodStartDistance = 123.0f;
             base.Performance.DrawFadeFraction = 0.5f;
         }},
        {"optional performance keys",
         15,
         [](json& g) {
             // An optional key may be absent without a line, and the base's 0.5 stays. A value of
             // the wrong type, as below, is still reported.
             g["Performance"].erase("DrawFadeFraction");
             g["Performance"]["FarTuftSpread"] = "x";
         },
         {kGrass + ".Performance.FarTuftSpread: invalid value restored from defaults"},
         [](const InteractiveGrassSettings& s) { EXPECT_EQ(s.Performance.DrawFadeFraction, 0.5f); },
         [](InteractiveGrassSettings& base) { base.Performance.DrawFadeFraction = 0.5f; }},
        {"integers out of their kind",
         15,
         [](json& g) {
             // A JSON float is refused for an integer member even when it is a whole number.
             g["Performance"]["MidrangeAdaptiveCapacity"] = 2.0;
             // 256 is one more than eight unsigned bits can hold and is refused on reading,
             // whereas the 200 below fits its member and passes. The issue lines follow the
             // decoder's order, not that of these edits.
             g["Performance"]["FarBladeSegments"] = 256;
             g["Appearance"]["BladeSegments"] = 200;  // stored as read: ranges are validation's
         },
         {kGrass + ".Performance.FarBladeSegments: invalid value restored from defaults",
          kGrass + ".Performance.MidrangeAdaptiveCapacity: invalid value restored from defaults"},
         [](const InteractiveGrassSettings& s) { EXPECT_EQ(s.Appearance.BladeSegments, 200); }},
    };
}

// The rows sit on both sides of the thresholds: the density multiplier is merged at version 5 but
// not at 6, the saved preset is copied from the live block at 6 but not at 9, and the generation
// settings still come from the first rule at 9.
std::vector<GrassCase> GenerationCases() {
    const std::string kGeneration = kGrass + ".Generation";
    const std::string kUnified = kGeneration + ": per-source generation settings unified from the first grass source";
    const std::string kMerged =
        kGeneration + ".InstancesPerSquareMeter: legacy density controls merged into one physical density";
    return {
        {"version 9: generation from the first rule, not the Generation object",
         9,
         [](json& g) {
             g["Rules"] = {LegacyRule({{"InstancesPerSquareMeter", 40}})};
             // A decoy: a result of 99 would mean that the object was read, which must not happen
             // before schema 10.
             g["Generation"]["InstancesPerSquareMeter"] = 99;
         },
         {kUnified},
         [](const InteractiveGrassSettings& s) {
             EXPECT_EQ(s.Generation.InstancesPerSquareMeter, 40.0f);
             ASSERT_EQ(s.Sources.size(), 1u);
             EXPECT_EQ(s.Sources[0].InputBlack, 0.25f);
         }},
        {"version 9 without a first rule object",
         9,
         [](json& g) {
             // Element 0 alone counts as the first rule. It is a number here, so the 40 in element
             // 1 is not taken over and no unification is reported.
             g["Rules"] = {7, LegacyRule({{"InstancesPerSquareMeter", 40}})};
         },
         {kGrass + ".Rules[0]: non-object grass source discarded"},
         [](const InteractiveGrassSettings& s) { EXPECT_EQ(s.Generation.InstancesPerSquareMeter, 8.0f); }},
        {"version 5: multiplier 2",
         5,
         [](json& g) {
             // 3000 x 2 = 6000, which is capped at 4096.
             g["Rules"] = {LegacyRule({{"InstancesPerSquareMeter", 3000}, {"DensityMultiplier", 2}})};
         },
         {kMerged, kUnified, kSavedMigrated},
         [](const InteractiveGrassSettings& s) { EXPECT_EQ(s.Generation.InstancesPerSquareMeter, 4096.0f); }},
        {"version 5: multiplier -1",
         5,
         [](json& g) {
             // 3000 x -1 = -3000, which is raised to 0.
             g["Rules"] = {LegacyRule({{"InstancesPerSquareMeter", 3000}, {"DensityMultiplier", -1}})};
         },
         {kMerged, kUnified, kSavedMigrated},
         [](const InteractiveGrassSettings& s) { EXPECT_EQ(s.Generation.InstancesPerSquareMeter, 0.0f); }},
        {"version 5: unusable multiplier, cluster seed and per-mesh cap",
         5,
         [](json& g) {
             g["Rules"] = {LegacyRule({{"InstancesPerSquareMeter", 30},
                                       {"DensityMultiplier", "2"},
                                       {"Seed", 5},
                                       {"ClusterSeed", 7},
                                       {"MaximumInstancesPerMesh", 100}})};
         },
         {kGeneration + ".DensityMultiplier: invalid value restored from defaults", kMerged,
          kGeneration + ".Seed: legacy cluster seed replaced by the unified distribution seed",
          kGeneration + ".MaximumInstancesPerMesh: legacy per-mesh cap replaced by the room budget", kUnified,
          kSavedMigrated},
         [](const InteractiveGrassSettings& s) {
             // The text "2" is not converted to a number. It is reported and the density stays 30,
             // as if multiplied by 1, but the merge line still appears.
             EXPECT_EQ(s.Generation.InstancesPerSquareMeter, 30.0f);
             // The rule's own Seed of 5 wins and the ClusterSeed of 7 is dropped.
             EXPECT_EQ(s.Generation.Seed, 5u);
         }},
        {"version 6 ignores the multiplier",
         6,
         [](json& g) {
             // Applying the multiplier would give 60; the expected 30 shows that it is no longer
             // read.
             g["Rules"] = {LegacyRule({{"InstancesPerSquareMeter", 30}, {"DensityMultiplier", 2}})};
         },
         {kUnified, kSavedMigrated},
         [](const InteractiveGrassSettings& s) { EXPECT_EQ(s.Generation.InstancesPerSquareMeter, 30.0f); }},
    };
}

TEST(GrassSettingsDecodingTest, BlockKeysAndDerivedValues) {
    ExpectGrassCases(BlockCases());
}

TEST(GrassSettingsDecodingTest, GenerationSettingsOfOlderSchemas) {
    ExpectGrassCases(GenerationCases());
}

// An empty "Sources" array is a valid value and clears the two base rules without an issue, while
// an absent array keeps them and is reported.
std::vector<GrassCase> PlacementRuleCases() {
    const std::string kSources = kGrass + ".Sources";
    return {
        {"Sources [] empties the rules",
         15,
         [](json& g) { g["Sources"] = json::array(); },
         {},
         [](const InteractiveGrassSettings& s) { EXPECT_TRUE(s.Sources.empty()); },
         [](InteractiveGrassSettings& base) { base.Sources.resize(2); },
         false},
        {"no Sources keeps the base rules",
         15,
         [](json& g) { g.erase("Sources"); },
         {kSources + ": missing or invalid grass source array restored from defaults"},
         [](const InteractiveGrassSettings& s) { EXPECT_EQ(s.Sources.size(), 2u); },
         [](InteractiveGrassSettings& base) { base.Sources.resize(2); }},
        {"version 9 reads Rules and ignores Sources",
         9,
         [](json& g) {
             // The rule with id 4 must win over the one with id 5 stored under "Sources". The bad
             // channel name costs that member alone; the rest of the rule is kept.
             g["Rules"] = {LegacyRule({{"RuleId", 4}, {"Channel", "green"}})};
             g["Sources"] = {Rule({{"RuleId", 5}})};
         },
         {kGrass + ".Generation: per-source generation settings unified from the first grass source",
          kGrass + ".Rules[0].Channel: unknown enum name restored from defaults"},
         [](const InteractiveGrassSettings& s) { EXPECT_EQ(s.Sources.at(0).RuleId, 4u); }},
        {"version 10: legacy levels, default output levels",
         10,
         [](json& g) {
             // LegacyRule takes OutputBlack out, so the row puts it back as 0.5. The expected 0
             // then proves that schema 10 does not read it.
             json rule = LegacyRule({{"Wrap", "Material"}, {"OutputBlack", 0.5}});
             g["Sources"] = {rule};
         },
         {},
         [](const InteractiveGrassSettings& s) {
             // at() throws on an empty list, so a missing rule ends the test with a failure
             // instead of reading past the end.
             const GrassPlacementRule& rule = s.Sources.at(0);
             EXPECT_EQ(rule.InputBlack, 0.25f);
             EXPECT_EQ(rule.InputWhite, 0.75f);
             EXPECT_EQ(rule.ResponseExponent, 2.0f);
             EXPECT_EQ(rule.OutputBlack, 0.0f);
             EXPECT_EQ(rule.OutputWhite, 1.0f);
             EXPECT_EQ(rule.Wrap, GrassWrapOverride::Material);
         }},
        {"300 sources",
         15,
         [](json& g) {
             // The first 256 elements are kept and the other 44 dropped, with one line for the
             // whole array.
             g["Sources"] = std::vector<json>(300, Rule({{"RuleId", 3}}));
         },
         {kSources + ": grass sources truncated to 256 entries"},
         [](const InteractiveGrassSettings& s) {
             EXPECT_EQ(s.Sources.size(), 256u);  // equal ids all kept: validation resolves them
         }},
        {"[1, {...}] reads element 1 at its own index",
         15,
         [](json& g) {
             json rule = Rule({{"Target", {{"Rgba8Hash", 255}}}});
             rule.erase("Channel");
             // Issue paths count positions in the document, so the rule is reported as [1]
             // although it ends up as Sources[0].
             g["Sources"] = {1, rule};
         },
         {kSources + "[0]: non-object grass source discarded",
          kSources + "[1].Channel: missing value restored from defaults"},
         [](const InteractiveGrassSettings& s) {
             ASSERT_EQ(s.Sources.size(), 1u);
             // A placement rule without a channel gets Luminance; a new mask rule starts from
             // Alpha.
             EXPECT_EQ(s.Sources[0].Channel, GrassSampleChannel::Luminance);
             EXPECT_EQ(s.Sources[0].Target.Rgba8Hash, 255u);
         }},
        {"hash texts",
         15,
         [](json& g) {
             // A hash may be a number or hexadecimal text, with or without "0x" and in either
             // case: FF is 15 x 16 + 15 = 255.
             g["Sources"] = {Rule({{"Target", {{"Rgba8Hash", "0xff"}}}}), Rule({{"Target", {{"Rgba8Hash", "FF"}}}})};
         },
         {},
         [](const InteractiveGrassSettings& s) {
             EXPECT_EQ(s.Sources.at(0).Target.Rgba8Hash, 255u);
             EXPECT_EQ(s.Sources.at(1).Target.Rgba8Hash, 255u);
         },
         [](InteractiveGrassSettings&) {},
         false},
    };
}

// Rectangles stand or fall as one list: a bad member in the second removes the good first one too.
// Sources and masks differ, as a bad element there is discarded alone.
std::vector<GrassCase> RectangleCases() {
    const std::string kRects = kGrass + ".Sources[0].ActiveRects";
    // The returned edit holds its own copy of the rectangles, because it runs long after the
    // argument of this call is gone.
    const auto withRects = [](json rects) {
        return [rects](json& g) { g["Sources"] = {Rule({{"ActiveRects", rects}})}; };
    };
    return {
        {"two rectangles",
         15,
         withRects({{0, 0, 0.5, 0.5}, {0.5, 0.5, 1, 1}}),
         {},
         [](const InteractiveGrassSettings& s) {
             ASSERT_EQ(s.Sources.at(0).ActiveRects.size(), 2u);
             EXPECT_EQ(s.Sources[0].ActiveRects[1].uMin, 0.5f);
             // Written as the integer 1 in the row; whole numbers are accepted for float members.
             EXPECT_EQ(s.Sources[0].ActiveRects[1].vMax, 1.0f);
         },
         [](InteractiveGrassSettings&) {},
         false},
        {"one bad member removes every rectangle",
         15,
         withRects({{0, 0, 0.5, 0.5}, {0.5, "x", 1, 1}}),
         {kRects + ": invalid active rectangles removed"},
         [](const InteractiveGrassSettings& s) { EXPECT_TRUE(s.Sources.at(0).ActiveRects.empty()); }},
        {"three corners",
         15,
         withRects({{0, 0, 0.5}}),
         {kRects + ": invalid active rectangles removed"},
         [](const InteractiveGrassSettings& s) { EXPECT_TRUE(s.Sources.at(0).ActiveRects.empty()); }},
        {"an object",
         15,
         withRects(json::object()),
         {kRects + ": invalid active rectangles removed"},
         [](const InteractiveGrassSettings& s) { EXPECT_TRUE(s.Sources.at(0).ActiveRects.empty()); }},
        {"null",
         15,
         withRects(nullptr),
         {},
         [](const InteractiveGrassSettings& s) { EXPECT_TRUE(s.Sources.at(0).ActiveRects.empty()); },
         [](InteractiveGrassSettings&) {},
         false},
    };
}

// Masks do not fall back to the base: absent or null means none, without an issue, and any other
// non-array means none with one. The version 10 row shows that "Minimum" is ignored here, although
// placement rules of that version take InputBlack from it.
std::vector<GrassCase> MaskCases() {
    const std::string kMasks = kGrass + ".Masks";
    const auto withMasks = [](json masks) { return [masks](json& g) { g["Masks"] = masks; }; };
    // Three masks in the base make the empty result meaningful: they have to be cleared, not
    // merely never added.
    const auto holdingMasks = [](InteractiveGrassSettings& base) { base.Masks.resize(3); };
    return {
        {"no Masks leaves none",
         15,
         [](json& g) { g.erase("Masks"); },
         {},
         [](const InteractiveGrassSettings& s) { EXPECT_TRUE(s.Masks.empty()); },
         holdingMasks,
         false},
        {"Masks null leaves none",
         15,
         withMasks(nullptr),
         {},
         [](const InteractiveGrassSettings& s) { EXPECT_TRUE(s.Masks.empty()); },
         holdingMasks,
         false},
        {"Masks {}",
         15,
         withMasks(json::object()),
         {kMasks + ": invalid mask array ignored"},
         [](const InteractiveGrassSettings& s) { EXPECT_TRUE(s.Masks.empty()); },
         holdingMasks},
        {"an element is a patch over a new mask rule",
         15,
         withMasks({json::object(), {{"Target", {{"Width", 64}}}}, {{"Mode", "Off"}, {"Strength", 0.25}}}),
         {},
         [](const InteractiveGrassSettings& s) {
             ASSERT_EQ(s.Masks.size(), 3u);
             // The empty object still yields a mask. Members that are not written keep the values
             // of a new rule and are not reported, unlike in a placement rule.
             EXPECT_EQ(s.Masks[0].Rule.Channel, GrassSampleChannel::Alpha);
             EXPECT_EQ(s.Masks[0].Rule.InputBlack, 0.0f);
             const GrassTextureSelector& target = s.Masks[1].Rule.Target;
             // A partial "Target" changes the width alone; the lines below check that the other
             // members keep the values of a new selector.
             EXPECT_EQ(target.Width, 64u);
             EXPECT_EQ(target.Height, 0u);
             EXPECT_EQ(target.Rgba8Hash, 0u);
             EXPECT_EQ(target.AssetName, "");
             EXPECT_EQ(target.MapperSlotMask, 7);
             EXPECT_EQ(s.Masks[2].Mode, GrassMaskMode::Off);
             EXPECT_EQ(s.Masks[2].Strength, 0.25f);
         },
         [](InteractiveGrassSettings&) {},
         false},
        {"null members are missing, except the rectangles",
         15,
         withMasks({{{"Channel", nullptr}, {"Target", nullptr}, {"ActiveRects", nullptr}, {"Mode", "off"}}}),
         {kMasks + "[0].Target: missing object restored from defaults",
          kMasks + "[0].Channel: missing value restored from defaults",
          kMasks + "[0].Mode: unknown enum name restored from defaults"},
         [](const InteractiveGrassSettings& s) {
             // The value is the same as for an absent channel, but an explicit null is reported as
             // missing while an absent member is silent.
             EXPECT_EQ(s.Masks.at(0).Rule.Channel, GrassSampleChannel::Alpha);
             EXPECT_EQ(s.Masks.at(0).Mode, GrassMaskMode::Automatic);
         }},
        {"mask rules are brought into range as they are read",
         15,
         withMasks({{{"Strength", 5.0}, {"InputBlack", -1}, {"ActiveRects", {{2, 2, -1, -1}}}}}),
         {},
         [](const InteractiveGrassSettings& s) {
             // 5 comes down to 1 and -1 goes up to 0 without an issue line, and Changed stays
             // false.
             EXPECT_EQ(s.Masks.at(0).Strength, 1.0f);
             EXPECT_EQ(s.Masks.at(0).Rule.InputBlack, 0.0f);
             ASSERT_EQ(s.Masks.at(0).Rule.ActiveRects.size(), 1u);
             // Coordinates outside 0 to 1 are pulled into range, so the rectangle is kept and not
             // removed as invalid.
             EXPECT_EQ(s.Masks.at(0).Rule.ActiveRects[0].uMax, 1.0f);
         },
         [](InteractiveGrassSettings&) {},
         false},
        {"legacy level names are never read for masks",
         10,
         withMasks({{{"Minimum", 0.5}, {"InputBlack", 0.25}}}),
         {},
         [](const InteractiveGrassSettings& s) { EXPECT_EQ(s.Masks.at(0).Rule.InputBlack, 0.25f); }},
        {"300 masks, a non-object first",
         15,
         [](json& g) {
             g["Masks"] = std::vector<json>(300, json::object());
             // The limit counts elements read, not masks kept: of 300, the first 256 are looked
             // at, and the text at index 0 is discarded, which leaves 255.
             g["Masks"][0] = "mask";
         },
         {kMasks + "[0]: non-object mask rule ignored", kMasks + ": mask rules truncated to 256 entries"},
         [](const InteractiveGrassSettings& s) { EXPECT_EQ(s.Masks.size(), 255u); }},
    };
}

TEST(GrassSettingsDecodingTest, PlacementRules) {
    ExpectGrassCases(PlacementRuleCases());
}

TEST(GrassSettingsDecodingTest, ActiveRectangles) {
    ExpectGrassCases(RectangleCases());
}

TEST(GrassSettingsDecodingTest, MaskRules) {
    ExpectGrassCases(MaskCases());
}

}  // namespace
}  // namespace Frelk::Wexor
