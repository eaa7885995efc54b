// Documents of every schema version at which the "Graphics" layout changed, as the fixture generator
// writes them (edits of the current document), decoded as the runtime decodes a stored block.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/settings/decoding/GraphicsSettingsDecoding.h"
#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/settings/grass/TitleGrassRuleDefaults.h"
#include "tests/frelk/wexor/settings/support/BusyGraphicsSettings.h"
#include "tests/frelk/wexor/settings/support/SettingsDocuments.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;

// Decodes stored documents of successive schema versions and compares the outcome as a whole: the
// issue lines, the load flags and a few settings picked per version. Cases() pairs a fixture name
// with its expectations, and one test walks that table, starting from default settings for each
// row. Issue lists are compared as ordered vectors, so a text, its position and the number of
// lines all count; the constants here are the lines that several rows share. The second test
// covers versions that are refused, where the base settings must come back as they went in.
const char* const kSchemaIssue = "Graphics.SchemaVersion: missing or invalid schema version";
const char* const kSavedMigrated = "Graphics.GrassSavedPreset: current grass settings migrated as the saved preset";
const char* const kUnified =
    "Graphics.Grass.Generation: per-source generation settings unified from the first grass source";
const char* const kDensityMerged =
    "Graphics.Grass.Generation.InstancesPerSquareMeter: legacy density controls merged into one physical density";

// An empty `issues` list asserts that nothing is reported, which says nothing about `changed`: the
// v07 row expects no lines and still a change, because an older layout was brought up to date.
struct SchemaCase {
    const char* fixture;
    Lines issues;
    bool changed;
    std::function<void(const GraphicsSettings&)> check;
};

// What a version-0 document (no usable version) gives: "Rules" is looked for instead of "Sources", the
// saved grass block is the live one, and every migration of the effects applies.
void ExpectOldestSchema(const GraphicsSettings& s) {
    // The array is reported as missing, so the list falls back to that of the default-constructed
    // base, which is empty.
    EXPECT_TRUE(s.Grass.Sources.empty());
    EXPECT_TRUE(s.TexturePacks.Vavare.AdaptiveTextureMemory);
    // EXPECT_EQ compares floats exactly. The expected numbers in this test, such as 0.25, 0.5 and
    // 4096, are held by a binary float without rounding.
    EXPECT_EQ(s.Effects.AO.DetailRadius, 0.25f);
    EXPECT_EQ(s.Effects.Toon.LightBands, 3);  // the stored custom profile gives way to the even one
    EXPECT_FALSE(s.Effects.Toon.CustomLightBands);
    // Index 1 is the middle of the three bands, which the even profile sets to half. The v02 row,
    // where the custom profile survives, looks at index 0 instead.
    EXPECT_EQ(s.Effects.Toon.LightBandLevels[1], 0.5f);
}

// The rows "missing", "text" and "float" share one check because all three end in the
// missing-or-invalid version issue and so take the version-0 path.
std::vector<SchemaCase> Cases() {
    return {
        {"current", {}, false, [](const GraphicsSettings& s) { EXPECT_EQ(s.Preset, GraphicsPreset::Custom); }},
        {"missing",
         {kSchemaIssue, "Graphics.Grass.Rules: missing or invalid grass source array restored from defaults",
          kSavedMigrated},
         true,
         ExpectOldestSchema},
        {"text",
         {kSchemaIssue, "Graphics.Grass.Rules: missing or invalid grass source array restored from defaults",
          kSavedMigrated},
         true,
         ExpectOldestSchema},
        {"float",
         {kSchemaIssue, "Graphics.Grass.Rules: missing or invalid grass source array restored from defaults",
          kSavedMigrated},
         true,
         ExpectOldestSchema},
        {"v02",
         {kDensityMerged,
          "Graphics.Grass.Generation.Seed: legacy cluster seed replaced by the unified distribution seed",
          "Graphics.Grass.Generation.MaximumInstancesPerMesh: legacy per-mesh cap replaced by the room budget",
          kUnified, kSavedMigrated},
         true,
         [](const GraphicsSettings& s) {
             EXPECT_EQ(s.Grass.Generation.InstancesPerSquareMeter, 4096.0f);  // 3000 x 2, at most 4096
             // The preset is copied from the live grass settings after their density has been
             // merged and capped, so it shows the same 4096 and not the stored 3000.
             EXPECT_EQ(s.GrassSavedPreset.Generation.InstancesPerSquareMeter, 4096.0f);
             // ASSERT leaves this lambda when the size is wrong, so Sources[0] is never read from
             // an empty list. It ends the lambda alone; the loop over the rows goes on.
             ASSERT_EQ(s.Grass.Sources.size(), 1u);
             EXPECT_EQ(s.Grass.Sources[0].InputBlack, 0.25f);  // "Minimum", "Maximum", "Gamma"
             EXPECT_EQ(s.Grass.Sources[0].InputWhite, 0.75f);
             EXPECT_EQ(s.Grass.Sources[0].ResponseExponent, 2.0f);
             EXPECT_EQ(s.GrassSavedPreset.Sources.size(), 1u);
             EXPECT_EQ(s.Effects.DirectionalShadows.Resolution, 2048u);  // not read: record defaults
             EXPECT_EQ(s.Effects.Toon.LightBands, 3);                    // the band profile is read from schema 2 on
             EXPECT_TRUE(s.Effects.Toon.CustomLightBands);
             EXPECT_EQ(s.Effects.Toon.LightBandLevels[0], 0.5f);
         }},
        {"v03",
         {kSavedMigrated, "Graphics.Effects.DirectionalShadows: missing object restored from defaults"},
         true,
         [](const GraphicsSettings& s) {
             EXPECT_TRUE(s.Effects.Toon.CustomLightBands);
             // No missing-array line is expected in this row, so the list was found and is empty.
             // Without a first source there is nothing to unify generation settings from, hence no
             // kUnified line either.
             EXPECT_TRUE(s.Grass.Sources.empty());
         }},
        {"v05",
         {kDensityMerged, kUnified, kSavedMigrated},
         true,
         [](const GraphicsSettings& s) {
             EXPECT_EQ(s.Grass.Generation.InstancesPerSquareMeter, 0.0f);  // 3000 x -1, at least 0
             EXPECT_EQ(s.Effects.DirectionalShadows.Mode, DirectionalShadowMode::VirtualShadowMaps);
             EXPECT_EQ(s.Effects.DirectionalShadows.Resolution, 4096u);
             EXPECT_EQ(s.Effects.DirectionalShadows.MaximumDistance, 65536.0f);
         }},
        {"v06",
         {kUnified, kSavedMigrated},
         true,
         [](const GraphicsSettings& s) { EXPECT_EQ(s.Grass.Generation.InstancesPerSquareMeter, 40.0f); }},
        {"v07",
         {},
         true,
         [](const GraphicsSettings& s) {
             // Different qualities show that the saved block was decoded on its own. Had the live
             // block been copied, as up to v06, both would be Off.
             EXPECT_EQ(s.GrassSavedPreset.Quality, GrassQuality::High);
             EXPECT_EQ(s.Grass.Quality, GrassQuality::Off);
             EXPECT_TRUE(s.TexturePacks.Vavare.AdaptiveTextureMemory);
             EXPECT_FALSE(s.TexturePacks.Vavare.DumpTextures);
             EXPECT_EQ(s.TexturePacks.Vavare.LoadDirectory, "");
             EXPECT_EQ(s.Effects.DirectionalShadows.MaximumDistance, 65536.0f);
         }},
        {"v08",
         {},
         true,
         [](const GraphicsSettings& s) {
             // The dump flag is false in the v07 row and true here, while the load directory stays
             // empty until v09: these members came into use at different schema steps.
             EXPECT_TRUE(s.TexturePacks.Vavare.DumpTextures);
             EXPECT_EQ(s.TexturePacks.Vavare.LoadDirectory, "");
             EXPECT_EQ(s.TexturePacks.Vavare.DumpDirectory, "");
         }},
        {"v09",
         {kUnified},
         true,
         [](const GraphicsSettings& s) {
             EXPECT_EQ(s.Grass.Generation.InstancesPerSquareMeter, 40.0f);  // not the "Generation" object's
             // No kSavedMigrated line is expected, so this 40 comes from the saved block's own
             // rules. The unification is reported for the live block alone.
             EXPECT_EQ(s.GrassSavedPreset.Generation.InstancesPerSquareMeter, 40.0f);
             ASSERT_EQ(s.Grass.Sources.size(), 1u);
             EXPECT_EQ(s.Grass.Sources[0].RuleId, 1u);  // from "Rules", not "Sources"
             EXPECT_EQ(s.TexturePacks.Vavare.LoadDirectory, "packs");
         }},
        {"v10",
         {},
         true,
         [](const GraphicsSettings& s) {
             // From schema 10 on the "Generation" object itself is read, so the kUnified line is
             // gone.
             EXPECT_EQ(s.Grass.Generation.InstancesPerSquareMeter, 99.0f);
             ASSERT_EQ(s.Grass.Sources.size(), 1u);
             EXPECT_EQ(s.Grass.Sources[0].InputBlack, 0.25f);
             // Output levels are not read before schema 11, so these are the defaults 0 and 1; the
             // v11 row expects a stored 0.25.
             EXPECT_EQ(s.Grass.Sources[0].OutputBlack, 0.0f);
             EXPECT_EQ(s.Grass.Sources[0].OutputWhite, 1.0f);
         }},
        {"v11",
         {},
         true,
         [](const GraphicsSettings& s) {
             ASSERT_EQ(s.Grass.Sources.size(), 1u);
             EXPECT_EQ(s.Grass.Sources[0].InputBlack, 0.5f);
             EXPECT_EQ(s.Grass.Sources[0].OutputBlack, 0.25f);
             EXPECT_EQ(s.Effects.DirectionalShadows.Resolution, 2048u);
             EXPECT_EQ(s.Effects.DirectionalShadows.MaximumDistance, 65536.0f);
             EXPECT_EQ(s.Effects.AO.DetailRadius, 0.5f);
         }},
        {"v12",
         {},
         true,
         [](const GraphicsSettings& s) {
             EXPECT_EQ(s.Effects.DirectionalShadows.Resolution, 4096u);
             // The v05, v07 and v11 rows expect 65536 and this one 300, so the two neighbouring
             // rows fail if the threshold between 11 and 12 moves.
             EXPECT_EQ(s.Effects.DirectionalShadows.MaximumDistance, 300.0f);
             EXPECT_EQ(s.Effects.AO.DetailRadius, 0.5f);
         }},
        {"v14", {}, true, [](const GraphicsSettings& s) { EXPECT_EQ(s.Effects.AO.DetailRadius, 1.5f); }},
    };
}

// No title rules are installed here: the title-rule migration has its own tests.
TEST(GraphicsSettingsSchemaTest, EveryVersionThresholdDecodesWithItsMigrations) {
    // The title rules live outside the settings objects, so rules installed earlier in the same
    // process would reach the decoder. Clear them before the first document is decoded.
    ClearTitleGrassRuleDefaults();
    for (const SchemaCase& c : Cases()) {
        // All rows fail at the same source lines, so the trace is what names the fixture, also for
        // failures inside `check`.
        SCOPED_TRACE(c.fixture);
        const json document = Testing::ReadSettingsFixture(std::string("schema/") + c.fixture + ".json");
        const GraphicsSettingsLoadResult result = DeserializeGraphicsSettings(document, GraphicsSettings{});
        EXPECT_EQ(Testing::IssueLines(result.Issues), c.issues);
        EXPECT_TRUE(result.Loaded);
        EXPECT_EQ(result.Changed, c.changed);
        EXPECT_FALSE(result.NewerSchemaPreserved);
        // Stays false even for the rows that are migrated: schema steps show in Changed and in the
        // issue lines, not in this flag.
        EXPECT_FALSE(result.LegacyMigrated);
        c.check(result.Settings);
    }
}

// A newer or foreign version leaves even an out-of-range base untouched: nothing is read or validated.
TEST(GraphicsSettingsSchemaTest, NewerSchemasAreNeitherReadNorNormalized) {
    const GraphicsSettings base = Testing::BusyGraphicsSettings();
    const std::string expected = SerializeGraphicsSettings(base).dump();  // text: NaN never equals NaN
    // A negative version is refused like a newer one. It does not fall back to version 0, which
    // would run the old migrations over the document.
    for (const char* fixture : {"newer", "negative"}) {
        SCOPED_TRACE(fixture);
        const json document = Testing::ReadSettingsFixture(std::string("schema/") + fixture + ".json");
        const GraphicsSettingsLoadResult result = DeserializeGraphicsSettings(document, base);
        EXPECT_EQ(Testing::IssueLines(result.Issues),
                  Lines{"Graphics.SchemaVersion: newer schema preserved without loading (refused)"});
        // Loaded is true although nothing was read, so it cannot tell a refused document from a
        // decoded one; NewerSchemaPreserved does.
        EXPECT_TRUE(result.Loaded);
        EXPECT_FALSE(result.Changed);
        EXPECT_TRUE(result.NewerSchemaPreserved);
        EXPECT_FALSE(result.LegacyMigrated);
        // The JSON library writes NaN as null, so two records holding NaN in the same place give
        // equal text.
        EXPECT_EQ(SerializeGraphicsSettings(result.Settings).dump(), expected);
        EXPECT_EQ(result.Settings.Effects.MxaoDebugView, base.Effects.MxaoDebugView);
    }
}

}  // namespace
}  // namespace Frelk::Wexor
