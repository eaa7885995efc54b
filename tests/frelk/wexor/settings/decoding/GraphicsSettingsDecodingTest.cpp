// Decoding of whole "Graphics" blocks: round trips through the writer, the entry points, the schema
// version rules and the field table.
#include "frelk/wexor/settings/decoding/GraphicsSettingsDecoding.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/settings/grass/TitleGrassRuleDefaults.h"
#include "tests/frelk/wexor/settings/support/BusyGraphicsSettings.h"
#include "tests/frelk/wexor/settings/support/RandomGraphicsSettings.h"
#include "tests/frelk/wexor/settings/support/SettingsDocuments.h"
#include "tests/frelk/wexor/settings/support/ValueRuleCase.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;
using Testing::CurrentGraphicsDocument;
using Testing::Edited;
using Testing::IssueLines;
using Testing::Without;

// Targets, names and hashes the random records leave empty, so that validation keeps the masks.
void GiveTargets(GraphicsSettings& settings, std::mt19937_64& random) {
    const auto target = [&](GrassTextureSelector& selector, std::size_t index) {
        // Setting the lowest bit keeps the hash from ever being zero.
        selector.Rgba8Hash = random() | 1;
        // The range is 1 to 65535, so the size is never zero and fits its 16 bits.
        selector.Width = static_cast<std::uint16_t>(1 + random() % 65535);
        selector.Height = static_cast<std::uint16_t>(1 + random() % 65535);
        // Every third name is empty; the others carry quotes and a two-byte UTF-8 letter, which
        // the JSON text must escape and restore.
        selector.AssetName = index % 3 == 0 ? "" : "tex \"" + std::to_string(index) + "\" \xc3\xa9";
    };
    for (std::size_t i = 0; i < settings.Grass.Sources.size(); ++i)
        target(settings.Grass.Sources[i].Target, i);
    for (std::size_t i = 0; i < settings.Grass.Masks.size(); ++i)
        target(settings.Grass.Masks[i].Rule.Target, i);
    for (ReflectionMaterialRule& rule : settings.Effects.Reflections.Materials)
        rule.Target.ContentHash = random();
}

TEST(GraphicsSettingsDecodingTest, ValidatedRecordsComeBackFromTheirDocuments) {
    ClearTitleGrassRuleDefaults();
    // One generator serves all the seeds, so the targets of a record depend on the records before
    // it. Running a later seed alone gives different targets.
    std::mt19937_64 random(46);
    for (std::uint32_t seed = 1; seed <= 18; ++seed) {
        SCOPED_TRACE(seed);
        // Two records with lists beyond the caps; the others short, to keep the run brief.
        const Testing::RuleListSizes sizes =
            seed <= 2 ? Testing::RuleListSizes{250, 300, 0, 20} : Testing::RuleListSizes{0, 24, 0, 20};
        GraphicsSettings settings = Testing::RandomGraphicsSettings(seed, sizes);
        GiveTargets(settings, random);
        // Validation comes before writing because the decoder validates too: a record still out of
        // range would come back repaired, with issues, and differ from its document.
        const GraphicsSettings validated = Testing::ValidateWithEverything(std::move(settings)).Settings;
        const json document = SerializeGraphicsSettings(validated);

        // Decoding over default settings means that a field the writer or the reader forgets shows
        // up as a difference in the dump below.
        const GraphicsSettingsLoadResult result = DeserializeGraphicsSettings(document, GraphicsSettings{});
        EXPECT_EQ(IssueLines(result.Issues), Lines{});
        EXPECT_FALSE(result.Changed);
        EXPECT_EQ(SerializeGraphicsSettings(result.Settings).dump(), document.dump());
        // The twin fields have no key: rules read back carry their neutral values.
        for (const GrassPlacementRule& rule : result.Settings.Grass.Sources) {
            EXPECT_EQ(rule.TwinSampleScale, 1.0f);
            EXPECT_EQ(rule.TwinSourceRuleId, 0u);
        }
    }
}

// An array, a string and null are treated alike: the base comes back whole, with one notice, and
// counts as both loaded and changed.
TEST(GraphicsSettingsDecodingTest, BlocksThatAreNoObjectGiveTheBase) {
    const GraphicsSettings base = Testing::BusyGraphicsSettings();
    for (const json& block : {json::array({1, 2}), json("Graphics"), json(nullptr)}) {
        SCOPED_TRACE(block.dump());
        const GraphicsSettingsLoadResult fields = DeserializeGraphicsSettingsFields(block, base);
        EXPECT_EQ(IssueLines(fields.Issues), Lines{"Graphics: graphics settings block is not an object"});
        EXPECT_EQ(SerializeGraphicsSettings(fields.Settings).dump(), SerializeGraphicsSettings(base).dump());
        EXPECT_TRUE(fields.Loaded);
        EXPECT_TRUE(fields.Changed);

        // Normalised: the busy base is out of range, so validation's repairs follow the notice.
        const GraphicsSettingsLoadResult normalized = DeserializeGraphicsSettings(block, base);
        // The notice about the block comes first, then the summary line, then the single repairs
        // in validation's own order. The comparison is exact, so that order is part of the
        // contract.
        Lines expected{"Graphics: graphics settings block is not an object",
                       "Graphics: out-of-range settings normalized"};
        // The repairs are taken from a separate validation of the same base, so this test need not
        // list them and follows changes to the ranges.
        for (const std::string& line : IssueLines(Testing::ValidateWithEverything(base).Issues))
            expected.push_back(line);
        EXPECT_EQ(IssueLines(normalized.Issues), expected);
        EXPECT_FALSE(normalized.NewerSchemaPreserved);
    }
}

// Versions this system did not write are kept, never wrapped into a current one (2^32 + 15 would wrap to 15).
TEST(GraphicsSettingsDecodingTest, SchemaVersionsOutsideTheKnownRangeArePreserved) {
    // Signed and unsigned values are mixed because the JSON library stores them as different
    // number types. 2^32 would wrap to 0, which is also a version that is read.
    for (const json& version : {json(16), json(4294967296ull), json(4294967311ull), json(UINT64_MAX), json(-1),
                                json(INT64_MIN), json(std::int64_t{16})}) {
        SCOPED_TRACE(version.dump());
        // The preset is changed to one the base does not have, so the Authentic expected below
        // shows that the document was not applied.
        const json document = Edited(CurrentGraphicsDocument(), "/Preset", "Toon");
        const GraphicsSettingsLoadResult result =
            DeserializeGraphicsSettings(Edited(document, "/SchemaVersion", version), GraphicsSettings{});
        EXPECT_TRUE(result.NewerSchemaPreserved);
        EXPECT_FALSE(result.Changed);
        EXPECT_EQ(result.Settings.Preset, GraphicsPreset::Authentic);
    }
    // Versions 0 to 15 are read, whichever integer type holds them; the Custom preset below comes
    // from the document.
    for (const json& version : {json(std::int64_t{15}), json(15u), json(std::int64_t{0}), json(14u)}) {
        SCOPED_TRACE(version.dump());
        const GraphicsSettingsLoadResult result =
            DeserializeGraphicsSettings(Edited(CurrentGraphicsDocument(), "/SchemaVersion", version), {});
        EXPECT_FALSE(result.NewerSchemaPreserved);
        EXPECT_EQ(result.Settings.Preset, GraphicsPreset::Custom);
        // An older version is reported as changed even when the other values are current. The JSON
        // library compares integers by value, so signed and unsigned 15 both count as equal.
        EXPECT_EQ(result.Changed, version != 15);
    }
}

// The same document goes through both entries. The field reader hands back 3.0 and MSAA as written
// and without issues; the normalizing entry then limits the scale to 2.0 and switches the mode
// off.
TEST(GraphicsSettingsDecodingTest, OnlyTheNormalizingEntryValidates) {
    json document = Edited(CurrentGraphicsDocument(), "/RenderScale", 3.0);
    document = Edited(document, "/AA/Mode", "MSAA");  // with one sample: validation switches it off

    const GraphicsSettingsLoadResult fields = DeserializeGraphicsSettingsFields(document, GraphicsSettings{});
    EXPECT_EQ(IssueLines(fields.Issues), Lines{});
    EXPECT_FALSE(fields.Changed);
    EXPECT_EQ(fields.Settings.RenderScale, 3.0f);
    EXPECT_EQ(fields.Settings.AA.Mode, AntiAliasingMode::MSAA);

    const GraphicsSettingsLoadResult normalized = DeserializeGraphicsSettings(document, GraphicsSettings{});
    // Validating the plain decoded fields gives the lines the normalizing entry has to report
    // after its summary.
    const GraphicsSettingsValidation validation = Testing::ValidateWithEverything(fields.Settings);
    // Without at least one issue the expected list would hold only the summary, and the comparison
    // would say nothing about the repairs.
    ASSERT_FALSE(validation.Issues.empty());
    Lines expected{"Graphics: out-of-range settings normalized"};
    for (const std::string& line : IssueLines(validation.Issues))
        expected.push_back(line);
    EXPECT_EQ(IssueLines(normalized.Issues), expected);
    EXPECT_TRUE(normalized.Changed);
    EXPECT_EQ(normalized.Settings.RenderScale, 2.0f);
    EXPECT_EQ(normalized.Settings.AA.Mode, AntiAliasingMode::Off);
}

// One edit of the current document, decoded without validation over a base the case may change.
struct FieldCase {
    const char* name;
    std::function<json(json)> edit;
    // Runs before decoding, on a fresh copy of the custom settings, so a case can make base values
    // tell apart from the defaults.
    std::function<void(GraphicsSettings&)> arrangeBase;
    // Compared as a whole, so both the order and the absence of further lines matter.
    Lines issues;
    // Kept apart from the issues because some repairs mark the settings as changed without a
    // message.
    bool changed;
    std::function<void(const GraphicsSettings&)> check;
};

const auto kNoBase = [](GraphicsSettings&) {};

// Takes the rule's JSON from the writer, so the cases start from the exact keys and value forms it
// produces. The element is copied into the result before the temporary document is destroyed.
json WrittenMaterial() {
    ReflectionMaterialRule rule;
    rule.RuleId = 9;
    rule.Target = {0xff, 64, 64, 7};
    GraphicsSettings settings;
    settings.Effects.Reflections.Materials = {rule};
    return SerializeGraphicsSettings(settings)["Effects"]["Reflections"]["Materials"][0];
}

// Gives the base values that differ from the defaults, so a check can tell where a result came
// from: 32 sectors mean the base was kept, 64 that the defaults were restored.
void BusyEffects(GraphicsSettings& base) {
    base.Effects.SurfaceLighting = SurfaceLightingMode::PerPixel;
    base.Effects.DirectionalShadows.Resolution = 4096;
    base.Effects.GlobalIllumination.Mode = GlobalIlluminationMode::ScreenSpaceGI;
    base.Effects.GlobalIllumination.DiffuseIntensity = 2.0f;
    base.Effects.GlobalIllumination.ScreenSpace.Sectors = 32;
    base.Effects.PointShadows.MaxLights = 2;
    base.Effects.Reflections.Materials.resize(1);
    base.Effects.Reflections.Materials[0].RuleId = 77;
}

// Absence has three outcomes here. A missing Effects object keeps the base and reports it; a
// missing SurfaceLighting or GlobalIllumination falls back to the defaults without a message; a
// missing ScreenSpace keeps the base without a message.
std::vector<FieldCase> EffectsCases() {
    // The lambdas run after this function has returned, so they have to capture this pointer by
    // value; the literal it points to lives on.
    const char* const kGi = "/Effects/GlobalIllumination";
    return {
        {"no Effects object",
         [](json d) { return Without(d, "/Effects"); },
         BusyEffects,
         {"Graphics.Effects: missing object restored from defaults"},
         true,
         [](const GraphicsSettings& s) {
             // Although the message speaks of defaults, the values kept are those of the base that
             // BusyEffects prepared.
             EXPECT_EQ(s.Effects.SurfaceLighting, SurfaceLightingMode::PerPixel);
             EXPECT_EQ(s.Effects.DirectionalShadows.Resolution, 4096u);
             EXPECT_EQ(s.Effects.GlobalIllumination.Mode, GlobalIlluminationMode::ScreenSpaceGI);
         }},
        {"no SurfaceLighting",
         [](json d) { return Without(d, "/Effects/SurfaceLighting"); },
         BusyEffects,
         {},
         false,
         [](const GraphicsSettings& s) { EXPECT_EQ(s.Effects.SurfaceLighting, SurfaceLightingMode::Native); }},
        {"no GlobalIllumination",
         [=](json d) { return Without(d, kGi); },
         BusyEffects,
         {},
         true,
         [](const GraphicsSettings& s) {
             // The base's mode, intensity 2.0 and 32 sectors are all replaced by defaults. A
             // GlobalIllumination that is no object, such as 5, is treated the same way.
             EXPECT_EQ(s.Effects.GlobalIllumination.Mode, GlobalIlluminationMode::Off);
             EXPECT_EQ(s.Effects.GlobalIllumination.DiffuseIntensity, 1.0f);
             EXPECT_EQ(s.Effects.GlobalIllumination.ScreenSpace.Sectors, 64u);
         }},
        {"GlobalIllumination 5",
         [=](json d) { return Edited(d, kGi, 5); },
         BusyEffects,
         {},
         true,
         [](const GraphicsSettings& s) { EXPECT_EQ(s.Effects.GlobalIllumination.DiffuseIntensity, 1.0f); }},
        {"no ScreenSpace",
         [=](json d) { return Without(d, std::string(kGi) + "/ScreenSpace"); },
         BusyEffects,
         {},
         true,
         [](const GraphicsSettings& s) {
             // The fallback is decided per object: the missing ScreenSpace keeps the base's 32
             // sectors, while its parent is present and overrides the base's 2.0.
             EXPECT_EQ(s.Effects.GlobalIllumination.ScreenSpace.Sectors, 32u);
             EXPECT_EQ(s.Effects.GlobalIllumination.DiffuseIntensity, 1.0f);  // read
         }},
        {"no ScreenSpace.Sectors",
         [=](json d) { return Without(d, std::string(kGi) + "/ScreenSpace/Sectors"); },
         BusyEffects,
         {},
         true,
         [](const GraphicsSettings& s) { EXPECT_EQ(s.Effects.GlobalIllumination.ScreenSpace.Sectors, 32u); }},
        {"obsolete BounceStrength",
         [=](json d) { return Edited(d, std::string(kGi) + "/BounceStrength", 0.5); },
         kNoBase,
         {},
         true,
         [](const GraphicsSettings&) {}},
        {"PointShadows []",
         [](json d) { return Edited(d, "/Effects/PointShadows", json::array()); },
         BusyEffects,
         {},
         false,
         [](const GraphicsSettings& s) { EXPECT_EQ(s.Effects.PointShadows.MaxLights, 2); }},
        {"ContactShadows 0",
         [](json d) { return Edited(d, "/Effects/DirectionalShadows/ContactShadows", 0); },
         kNoBase,
         {"Graphics.Effects.DirectionalShadows.ContactShadows.*: non-object value restored from defaults"},
         true,
         [](const GraphicsSettings&) {}},
        {"SingleCascade in a current block",
         [](json d) {
             // The old mode name is still understood in a block of the current version. It turns
             // into VirtualShadowMaps and the distance becomes 65536, so the 300 written beside it
             // does not survive.
             d = Edited(d, "/Effects/DirectionalShadows/Mode", "SingleCascade");
             return Edited(d, "/Effects/DirectionalShadows/MaximumDistance", 300.0);
         },
         kNoBase,
         {},
         true,
         [](const GraphicsSettings& s) {
             EXPECT_EQ(s.Effects.DirectionalShadows.Mode, DirectionalShadowMode::VirtualShadowMaps);
             EXPECT_EQ(s.Effects.DirectionalShadows.MaximumDistance, 65536.0f);
         }},
        {"optional keys absent",
         [](json d) {
             // Dropping these three keys gives no message but does mark the settings as changed,
             // unlike the next case.
             for (const char* pointer : {"/AA/Upscaler/DlssModel", "/Effects/AO/Mxao", "/Effects/AO/TextureRelief"})
                 d = Without(d, pointer);
             return d;
         },
         [](GraphicsSettings& base) { base.Effects.AO.Mxao.Quality = 3; },
         {},
         true,
         [](const GraphicsSettings& s) { EXPECT_EQ(s.Effects.AO.Mxao.Quality, 3); }},
        {"silent keys absent",
         [](json d) {
             // These keys may be missing without either a message or a change. The base turns
             // AdaptiveTextureMemory off, so the false seen by the check is the base's value.
             for (const char* pointer : {"/Camera/ExtendedDrawDistance", "/TexturePacks/Vavare/AdaptiveTextureMemory",
                                         "/Effects/DirectionalShadows/NormalBias",
                                         "/Effects/DirectionalShadows/ContactShadows", "/Effects/PointShadows"})
                 d = Without(d, pointer);
             return d;
         },
         [](GraphicsSettings& base) { base.TexturePacks.Vavare.AdaptiveTextureMemory = false; },
         {},
         false,
         [](const GraphicsSettings& s) { EXPECT_FALSE(s.TexturePacks.Vavare.AdaptiveTextureMemory); }},
    };
}

// An object in place of the array keeps the base's rule 77 and reports it, whereas null means an
// empty list and clears the rules silently. The 300 rules are identical copies, and 256 of them
// survive, so reading alone does not remove duplicates.
std::vector<FieldCase> MaterialCases() {
    const char* const kMaterials = "/Effects/Reflections/Materials";
    const std::string kPath = "Graphics.Effects.Reflections.Materials";
    return {
        {"300 materials",
         [=](json d) { return Edited(d, kMaterials, json(std::vector<json>(300, WrittenMaterial()))); },
         kNoBase,
         {kPath + ": reflection rules truncated to 256 entries"},
         true,
         [](const GraphicsSettings& s) { EXPECT_EQ(s.Effects.Reflections.Materials.size(), 256u); }},
        {"[1, {}]",
         [=](json d) {
             // The 1 is dropped while the empty object still becomes a rule, with a message for
             // each key it lacks. Messages use the positions in the document, so the surviving
             // rule is reported as [1] although it ends up at index 0.
             return Edited(d, kMaterials, json::array({1, json::object()}));
         },
         BusyEffects,
         {kPath + "[0]: non-object rule discarded", kPath + "[1].RuleId: missing value restored from defaults",
          kPath + "[1].Target: missing object restored from defaults",
          kPath + "[1].Profile: missing value restored from defaults",
          kPath + "[1].Reflectivity: missing value restored from defaults",
          kPath + "[1].Roughness: missing value restored from defaults"},
         true,
         [](const GraphicsSettings& s) {
             // A failed ASSERT leaves only this lambda, which is enough to protect the access to
             // element 0 below.
             ASSERT_EQ(s.Effects.Reflections.Materials.size(), 1u);
             const ReflectionMaterialRule& rule = s.Effects.Reflections.Materials[0];
             // Missing values come from a new rule and not from the base's rule at the same place,
             // whose id is 77.
             EXPECT_EQ(rule.RuleId, 0u);
             EXPECT_EQ(rule.Target.MapperSlotMask, 7);
             EXPECT_EQ(rule.Profile, ReflectionMaterialProfile::Water);
             EXPECT_EQ(rule.Reflectivity, 0.78f);
             EXPECT_EQ(rule.Roughness, 0.1f);
         }},
        {"Materials {}",
         [=](json d) { return Edited(d, kMaterials, json::object()); },
         BusyEffects,
         {kPath + ": missing or invalid materials array restored from defaults"},
         true,
         [](const GraphicsSettings& s) { EXPECT_EQ(s.Effects.Reflections.Materials.at(0).RuleId, 77u); }},
        {"Materials null, as the engine configuration stores an empty array",
         [=](json d) { return Edited(d, kMaterials, nullptr); },
         BusyEffects,
         {},
         false,
         [](const GraphicsSettings& s) { EXPECT_TRUE(s.Effects.Reflections.Materials.empty()); }},
        {"numeric content hash",
         [=](json d) {
             // 255 is the 0xff that WrittenMaterial holds, so only the JSON form differs. The
             // number is accepted without a message but marks the settings as changed.
             return Edited(d, kMaterials, json::array({Edited(WrittenMaterial(), "/Target/ContentHash", 255)}));
         },
         kNoBase,
         {},
         true,
         [](const GraphicsSettings& s) { EXPECT_EQ(s.Effects.Reflections.Materials.at(0).Target.ContentHash, 255u); }},
    };
}

// An unusable value keeps the base's and leaves its neighbours alone. In the VSync case, 1 is no
// boolean and 1e39 is beyond the largest float, about 3.4e38; the messages follow the decoder's
// reading order, not the order of the edits.
std::vector<FieldCase> ValueCases() {
    return {
        {"Output sizes as a float and a negative",
         [](json d) {
             // 1920.0 is stored as a floating-point number and refused although it is whole, and
             // -1 is refused for its sign. The valid 75 beside them is still read.
             return Edited(d, "/Output", {{"Width", 1920.0}, {"Height", -1}, {"RefreshRate", 75}});
         },
         kNoBase,
         {"Graphics.Output.Width: invalid value restored from defaults",
          "Graphics.Output.Height: invalid value restored from defaults"},
         true,
         [](const GraphicsSettings& s) {
             EXPECT_EQ(s.Output.Width, 1280u);
             EXPECT_EQ(s.Output.RefreshRate, 75u);
         }},
        {"VSync 1, RenderScale 1e39",
         [](json d) { return Edited(Edited(d, "/Presentation/VSync", 1), "/RenderScale", 1e39); },
         kNoBase,
         {"Graphics.RenderScale: invalid value restored from defaults",
          "Graphics.Presentation.VSync: invalid value restored from defaults"},
         true,
         [](const GraphicsSettings& s) { EXPECT_EQ(s.RenderScale, 1.0f); }},
        {"integer RenderScale, Fixed60",
         [](json d) { return Edited(Edited(d, "/RenderScale", 2), "/FrameRate/Mode", "Fixed60"); },
         kNoBase,
         {},
         false,
         [](const GraphicsSettings& s) {
             // An integer is accepted where a float is expected, and Fixed60 is read as another
             // name for Interpolated2x. Neither marks the settings as changed.
             EXPECT_EQ(s.RenderScale, 2.0f);
             EXPECT_EQ(s.FrameRate.Mode, FrameRateMode::Interpolated2x);
         }},
        {"lower-case AA mode",
         [](json d) { return Edited(d, "/AA/Mode", "fxaa"); },
         [](GraphicsSettings& base) { base.AA.Mode = AntiAliasingMode::TAA; },
         {"Graphics.AA.Mode: unknown enum name restored from defaults"},
         true,
         [](const GraphicsSettings& s) { EXPECT_EQ(s.AA.Mode, AntiAliasingMode::TAA); }},
        {"short tint, bad component, five band levels, a true band level",
         [](json d) {
             // Two components are too few for a tint, so the array is reported as a whole; a
             // string among three, as in the next edit, is reported as a bad component.
             d = Edited(d, "/Effects/Toon/ShadowTint", {1, 0.5});
             d = Edited(d, "/Effects/Toon/RimTint", {1, "x", 0.5});
             d = Edited(d, "/Effects/Toon/LightBandLevels", {0, 0.25, 0.5, 0.75, 1});
             // A boolean does not count as a number, so `true` spoils the array although its other
             // entries are usable.
             return Edited(d, "/Effects/Toon/LightBandThresholds", {0.1, 0.2, true, 0.4, 0.5});
         },
         kNoBase,
         {"Graphics.Effects.Toon.LightBandLevels: invalid color array restored from defaults",
          "Graphics.Effects.Toon.LightBandThresholds: invalid color component restored from defaults",
          "Graphics.Effects.Toon.ShadowTint: invalid color array restored from defaults",
          "Graphics.Effects.Toon.RimTint: invalid color component restored from defaults"},
         true,
         [](const GraphicsSettings& s) {
             const ToonSettings defaults;
             // No array is taken in part: one bad entry or a wrong length leaves all of its
             // elements as the base had them, here equal to the defaults.
             EXPECT_EQ(s.Effects.Toon.LightBandLevels, defaults.LightBandLevels);
             EXPECT_EQ(s.Effects.Toon.LightBandThresholds, defaults.LightBandThresholds);
             EXPECT_EQ(s.Effects.Toon.RimTint, defaults.RimTint);
         }},
        {"no Vavare object",
         [](json d) { return Without(d, "/TexturePacks/Vavare"); },
         kNoBase,
         {"Graphics.TexturePacks.Vavare: missing object restored from defaults"},
         true,
         [](const GraphicsSettings&) {}},
    };
}

// Runs the cases through the entry that does not validate, so the issues seen come from reading
// alone and out-of-range values stay as they are.
void ExpectFieldCases(const std::vector<FieldCase>& cases) {
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, since arrangeBase changes it and the decoder then takes it
        // over by move.
        GraphicsSettings base = Testing::CustomSettings();
        c.arrangeBase(base);
        const GraphicsSettingsLoadResult result =
            DeserializeGraphicsSettingsFields(c.edit(CurrentGraphicsDocument()), std::move(base));
        EXPECT_EQ(IssueLines(result.Issues), c.issues);
        EXPECT_EQ(result.Changed, c.changed);
        // Checks look at the resulting settings only; issues and the changed flag have been
        // compared above, without stopping the case on a mismatch.
        c.check(result.Settings);
    }
}

TEST(GraphicsSettingsDecodingTest, EffectsObjectsFollowTheirAbsenceRules) {
    ExpectFieldCases(EffectsCases());
}

TEST(GraphicsSettingsDecodingTest, ReflectionMaterialsAreReadRuleByRule) {
    ExpectFieldCases(MaterialCases());
}

// Cases with several bad values pin down the order of the messages as well as the values that are
// kept.
TEST(GraphicsSettingsDecodingTest, UnusableValuesKeepTheBaseInKeyOrder) {
    ExpectFieldCases(ValueCases());
}

}  // namespace
}  // namespace Frelk::Wexor
