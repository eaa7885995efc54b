// Blocks of an older schema take the title's default grass rules; current blocks keep their own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/settings/decoding/GraphicsSettingsDecoding.h"
#include "frelk/wexor/settings/json/GrassSettingsJson.h"
#include "frelk/wexor/settings/grass/TitleGrassRuleDefaults.h"
#include "tests/frelk/wexor/settings/support/SettingsDocuments.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

// Builds the rule through the real writer, so the JSON has every key the writer emits and a
// decoding issue can come only from a key a test removes. The target size is fixed at 64 by 32,
// which leaves the id and hash to tell rules apart.
json Rule(std::uint32_t id, std::uint64_t hash) {
    GrassPlacementRule rule;
    rule.RuleId = id;
    rule.Target.Rgba8Hash = hash;
    rule.Target.Width = 64;
    rule.Target.Height = 32;
    return SerializeGrassRule(rule);
}

// Two sources, the second without its channel, and one custom mask.
json TitleDocument() {
    json incomplete = Rule(2, 0xbb);
    // The gap sits in the second source, so the issue path must carry index 1 and the complete
    // first source must stay unreported.
    incomplete.erase("Channel");
    // The mask also leaves out keys such as "Channel" and "Strength", yet the expected issue lines
    // name none of them. Its hash is hexadecimal text, so "cc" has to decode to 0xcc.
    return {{"Sources", {Rule(1, 0xaa), incomplete}},
            {"Masks", {{{"Target", {{"Rgba8Hash", "cc"}, {"Width", 16}, {"Height", 16}}}, {"Mode", "Custom"}}}}};
}

// The store is process-wide: every case leaves it empty.
class TitleGrassRuleMigrationTest : public testing::Test {
protected:
    // Clearing before the case as well keeps out rules that other tests in the same process may
    // have installed.
    void SetUp() override { ClearTitleGrassRuleDefaults(); }
    void TearDown() override { ClearTitleGrassRuleDefaults(); }

    // The current document at `version` with one source rule of its own in both grass blocks.
    static GraphicsSettingsLoadResult Decode(std::uint32_t version) {
        // Only the version number differs between cases; the body keeps the current layout, so a
        // different outcome comes from the version alone.
        json document = Testing::Edited(Testing::CurrentGraphicsDocument(), "/SchemaVersion", version);
        // Ids 7 and 8 differ from each other and from the title's 1 and 2, so a kept, replaced or
        // swapped rule can be recognised by its id.
        document["Grass"]["Sources"] = {Rule(7, 0x77)};
        document["GrassSavedPreset"]["Sources"] = {Rule(8, 0x88)};
        return DeserializeGraphicsSettingsFields(document, GraphicsSettings{});
    }
};

TEST_F(TitleGrassRuleMigrationTest, OlderBlocksTakeTheTitleRulesInBothGrassBlocks) {
    InstallTitleGrassRuleDefaults(TitleDocument());
    const GraphicsSettingsLoadResult result = Decode(14);
    // The missing channel is reported once per block, but the replacement is reported once for
    // both, under Graphics.Grass and after the channel lines.
    EXPECT_EQ(Testing::IssueLines(result.Issues),
              (Lines{"Graphics.Grass.Sources[1].Channel: missing value restored from defaults",
                     "Graphics.GrassSavedPreset.Sources[1].Channel: missing value restored from defaults",
                     "Graphics.Grass.Sources: grass source and mask rules replaced by the title's defaults"}));
    EXPECT_TRUE(result.Changed);
    for (const InteractiveGrassSettings* block : {&result.Settings.Grass, &result.Settings.GrassSavedPreset}) {
        // A fatal check, because the indexing below would run past the end of a shorter vector.
        ASSERT_EQ(block->Sources.size(), 2u);
        EXPECT_EQ(block->Sources[0].Target.Rgba8Hash, 0xaau);
        // The source without a channel is repaired and keeps its place; it is not dropped.
        EXPECT_EQ(block->Sources[1].RuleId, 2u);
        ASSERT_EQ(block->Masks.size(), 1u);
        EXPECT_EQ(block->Masks[0].Mode, GrassMaskMode::Custom);
        EXPECT_EQ(block->Masks[0].Rule.Target.Rgba8Hash, 0xccu);
    }
    // Everything else of the blocks stays as decoded.
    EXPECT_EQ(result.Settings.Grass.Performance.LodReferenceDistance, 1.0f);
}

// A title document without "Masks" counts as having no masks: the block ends up empty. Version 12
// shows that replacement is not limited to the version just before the current one.
TEST_F(TitleGrassRuleMigrationTest, MissingTitleArraysLeaveTheBlocksWithoutRules) {
    InstallTitleGrassRuleDefaults(json{{"Sources", {Rule(1, 0xaa)}}});
    const GraphicsSettingsLoadResult result = Decode(12);
    EXPECT_EQ(Testing::IssueLines(result.Issues),
              Lines{"Graphics.Grass.Sources: grass source and mask rules replaced by the title's defaults"});
    EXPECT_EQ(result.Settings.GrassSavedPreset.Sources.size(), 1u);
    EXPECT_TRUE(result.Settings.Grass.Masks.empty());
}

TEST_F(TitleGrassRuleMigrationTest, CurrentBlocksAndAnEmptyStoreKeepTheirRules) {
    InstallTitleGrassRuleDefaults(TitleDocument());
    // Version 15 is the one the writer emits, so installed title rules are ignored and the load
    // reports no change.
    const GraphicsSettingsLoadResult current = Decode(15);
    EXPECT_EQ(Testing::IssueLines(current.Issues), Lines{});
    EXPECT_FALSE(current.Changed);
    EXPECT_EQ(current.Settings.Grass.Sources.at(0).RuleId, 7u);
    EXPECT_EQ(current.Settings.GrassSavedPreset.Sources.at(0).RuleId, 8u);

    // With the store emptied, version 14 keeps rules 7 and 8 without an issue. Replacement
    // therefore needs both an older block and installed rules.
    ClearTitleGrassRuleDefaults();
    const GraphicsSettingsLoadResult older = Decode(14);
    EXPECT_EQ(Testing::IssueLines(older.Issues), Lines{});
    EXPECT_EQ(older.Settings.Grass.Sources.at(0).RuleId, 7u);
    EXPECT_EQ(older.Settings.GrassSavedPreset.Sources.at(0).RuleId, 8u);
}

}  // namespace
}  // namespace Frelk::Wexor
