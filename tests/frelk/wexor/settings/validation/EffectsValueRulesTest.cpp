// The silent value rules of the effects settings, through GraphicsSettingsService::Validate.
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/settings/service/GraphicsSettingsService.h"
#include "tests/frelk/wexor/settings/support/ValueRuleCase.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;
using Testing::kInfinity;
using Testing::kNaN;
using Testing::ValueRuleCase;
using S = GraphicsSettings;

TEST(EffectsValueRulesTest, AmbientOcclusionAndShadows) {
    const std::vector<ValueRuleCase> cases = {
        {"radius raised", [](S& s) { s.Effects.AO.Radius = 0.02f; }, "/Effects/AO/Radius", 0.05f},
        {"detail radius raised", [](S& s) { s.Effects.AO.DetailRadius = 0.005f; }, "/Effects/AO/DetailRadius", 0.01f},
        {"detail radius at most the clamped radius",
         [](S& s) {
             // The order of the steps matters here. The radius first rises from 0.02 to 0.05, and
             // only then does it cap the detail radius, so 0.3 becomes 0.05. Capping against the
             // raw radius would give 0.02.
             s.Effects.AO.Radius = 0.02f;
             s.Effects.AO.DetailRadius = 0.3f;
         },
         "/Effects/AO/DetailRadius", 0.05f},
        {"infinite detail radius", [](S& s) { s.Effects.AO.DetailRadius = kInfinity; }, "/Effects/AO/DetailRadius",
         0.25f},
        {"infinite detail radius under a small radius",
         [](S& s) {
             // Two rules in sequence: infinity is replaced by the default 0.25, as in the case
             // above, and that default is then capped by the radius, giving 0.1. The other way
             // round the detail radius would end above the radius.
             s.Effects.AO.Radius = 0.1f;
             s.Effects.AO.DetailRadius = kInfinity;
         },
         "/Effects/AO/DetailRadius", 0.1f},
        {"NaN radius takes its default", [](S& s) { s.Effects.AO.Radius = kNaN; }, "/Effects/AO/Radius", 1.0f},
        {"fade end after its start",
         [](S& s) {
             // An end before its start moves to just behind it, 500 + 0.01, and the start stays.
             // The expected value is written as a float sum because the comparison is exact and
             // must round as validation does.
             s.Effects.AO.FadeOutFrom = 500.0f;
             s.Effects.AO.FadeOutTo = 100.0f;
         },
         "/Effects/AO/FadeOutTo", 500.0f + 0.01f},
        {"fade end past the limit when the start is at it",
         [](S& s) {
             // The gap is added after the limit is applied, so the end may pass 100000. Floats of
             // this size lie 0.0078125 apart, so the sum rounds to 100000.0078125, still above the
             // start.
             s.Effects.AO.FadeOutFrom = 100000.0f;
             s.Effects.AO.FadeOutTo = 100000.0f;
         },
         "/Effects/AO/FadeOutTo", 100000.0f + 0.01f},
        {"NaN fade end takes its default", [](S& s) { s.Effects.AO.FadeOutTo = kNaN; }, "/Effects/AO/FadeOutTo",
         300.0f},
        {"horizon threshold not finite", [](S& s) { s.Effects.AO.HorizonAngleThreshold = -kInfinity; },
         "/Effects/AO/HorizonAngleThreshold", 0.06f},
        {"quality is 0 or 1", [](S& s) { s.Effects.AO.Quality = 5; }, "/Effects/AO/Quality", 1},
        {"blur passes", [](S& s) { s.Effects.AO.BlurPassCount = 4000000000u; }, "/Effects/AO/BlurPassCount", 8},
        {"MXAO method beyond its table", [](S& s) { s.Effects.AO.Mxao.Method = static_cast<MxaoMethod>(4); },
         "/Effects/AO/Mxao/Method", "VisibilityBitmask"},
        {"MXAO quality", [](S& s) { s.Effects.AO.Mxao.Quality = 7; }, "/Effects/AO/Mxao/Quality", 6},
        {"MXAO screen radius infinite", [](S& s) { s.Effects.AO.Mxao.ScreenRadius = kInfinity; },
         "/Effects/AO/Mxao/ScreenRadius", 2.5f},
        {"shadow atlas size", [](S& s) { s.Effects.DirectionalShadows.Resolution = 3000; },
         "/Effects/DirectionalShadows/Resolution", 2048},
        {"shadow atlas 4096 kept", [](S& s) { s.Effects.DirectionalShadows.Resolution = 4096; },
         "/Effects/DirectionalShadows/Resolution", 4096},
        {"shadow distance NaN", [](S& s) { s.Effects.DirectionalShadows.MaximumDistance = kNaN; },
         "/Effects/DirectionalShadows/MaximumDistance", 65536.0f},
        {"shadow distance raised", [](S& s) { s.Effects.DirectionalShadows.MaximumDistance = 10.0f; },
         "/Effects/DirectionalShadows/MaximumDistance", 50.0f},
        {"contact shadow length", [](S& s) { s.Effects.DirectionalShadows.ContactShadows.Length = 9; },
         "/Effects/DirectionalShadows/ContactShadows/Length", 2},
        {"filter radius", [](S& s) { s.Effects.DirectionalShadows.PcfRadius = 9; },
         "/Effects/DirectionalShadows/PcfRadius", 2},
        {"cube face size", [](S& s) { s.Effects.PointShadows.Resolution = 2048; }, "/Effects/PointShadows/Resolution",
         512},
        {"no point lights", [](S& s) { s.Effects.PointShadows.MaxLights = 0; }, "/Effects/PointShadows/MaxLights", 1},
        {"too many point lights", [](S& s) { s.Effects.PointShadows.MaxLights = 20; },
         "/Effects/PointShadows/MaxLights", 8},
        {"point range", [](S& s) { s.Effects.PointShadows.Range = 0.1f; }, "/Effects/PointShadows/Range", 0.25f},
    };
    // A wrong value doesn't stop the loop, so one run reports all the cases that fail.
    for (const ValueRuleCase& rule : cases)
        Testing::ExpectValueRule(rule);
}

// Candidates and sectors snap to the nearest allowed count, and a tie goes to the lower one: 12 is
// 4 away from both 8 and 16 and gives 8; 96 is 32 away from both 64 and 128 and gives 64. The zero
// and 65535 cases hold the ends. The highlight clamp has a gap in its range: 0 means off, and
// negative or non-finite values become 0, but a small positive one such as 0.01 rises to 0.05 and
// stays on.
TEST(EffectsValueRulesTest, GlobalIlluminationSnapsAndClamps) {
    const std::vector<ValueRuleCase> cases = {
        {"radial 12 ties to 8", [](S& s) { s.Effects.GlobalIllumination.ScreenSpace.RadialCandidates = 12; },
         "/Effects/GlobalIllumination/ScreenSpace/RadialCandidates", 8},
        {"radial 18 ties to 16", [](S& s) { s.Effects.GlobalIllumination.ScreenSpace.RadialCandidates = 18; },
         "/Effects/GlobalIllumination/ScreenSpace/RadialCandidates", 16},
        {"radial 22 ties to 20", [](S& s) { s.Effects.GlobalIllumination.ScreenSpace.RadialCandidates = 22; },
         "/Effects/GlobalIllumination/ScreenSpace/RadialCandidates", 20},
        {"radial 28 ties to 24", [](S& s) { s.Effects.GlobalIllumination.ScreenSpace.RadialCandidates = 28; },
         "/Effects/GlobalIllumination/ScreenSpace/RadialCandidates", 24},
        {"radial 100 to the largest", [](S& s) { s.Effects.GlobalIllumination.ScreenSpace.RadialCandidates = 100; },
         "/Effects/GlobalIllumination/ScreenSpace/RadialCandidates", 32},
        {"radial 0 to the smallest", [](S& s) { s.Effects.GlobalIllumination.ScreenSpace.RadialCandidates = 0; },
         "/Effects/GlobalIllumination/ScreenSpace/RadialCandidates", 8},
        {"sectors 48 tie to 32", [](S& s) { s.Effects.GlobalIllumination.ScreenSpace.Sectors = 48; },
         "/Effects/GlobalIllumination/ScreenSpace/Sectors", 32},
        {"sectors 96 tie to 64", [](S& s) { s.Effects.GlobalIllumination.ScreenSpace.Sectors = 96; },
         "/Effects/GlobalIllumination/ScreenSpace/Sectors", 64},
        {"sectors 65535", [](S& s) { s.Effects.GlobalIllumination.ScreenSpace.Sectors = 65535; },
         "/Effects/GlobalIllumination/ScreenSpace/Sectors", 128},
        {"no sections", [](S& s) { s.Effects.GlobalIllumination.ScreenSpace.Sections = 0; },
         "/Effects/GlobalIllumination/ScreenSpace/Sections", 1},
        {"filter levels", [](S& s) { s.Effects.GlobalIllumination.ScreenSpace.FilterLevels = 9; },
         "/Effects/GlobalIllumination/ScreenSpace/FilterLevels", 4},
        {"negative highlight clamp is off",
         [](S& s) { s.Effects.GlobalIllumination.ScreenSpace.HighlightClamp = -1.0f; },
         "/Effects/GlobalIllumination/ScreenSpace/HighlightClamp", 0.0f},
        {"small highlight clamp raised", [](S& s) { s.Effects.GlobalIllumination.ScreenSpace.HighlightClamp = 0.01f; },
         "/Effects/GlobalIllumination/ScreenSpace/HighlightClamp", 0.05f},
        {"large highlight clamp lowered",
         [](S& s) { s.Effects.GlobalIllumination.ScreenSpace.HighlightClamp = 100.0f; },
         "/Effects/GlobalIllumination/ScreenSpace/HighlightClamp", 16.0f},
        {"infinite highlight clamp is off",
         [](S& s) { s.Effects.GlobalIllumination.ScreenSpace.HighlightClamp = kInfinity; },
         "/Effects/GlobalIllumination/ScreenSpace/HighlightClamp", 0.0f},
        {"NaN highlight clamp is off", [](S& s) { s.Effects.GlobalIllumination.ScreenSpace.HighlightClamp = kNaN; },
         "/Effects/GlobalIllumination/ScreenSpace/HighlightClamp", 0.0f},
        {"work scale beyond its table",
         [](S& s) {
             // The cast makes a value that has no name in the table. Validation has to replace it
             // before the record is written, and the expected value is the name the writer then
             // gives.
             s.Effects.GlobalIllumination.ScreenSpace.WorkScale = static_cast<GlobalIlluminationResolution>(2);
         },
         "/Effects/GlobalIllumination/ScreenSpace/WorkScale", "Quarter"},
        {"sky light NaN", [](S& s) { s.Effects.GlobalIllumination.SkyLight = kNaN; },
         "/Effects/GlobalIllumination/SkyLight", 0.25f},
        {"diffuse intensity", [](S& s) { s.Effects.GlobalIllumination.DiffuseIntensity = 9.0f; },
         "/Effects/GlobalIllumination/DiffuseIntensity", 8.0f},
    };
    for (const ValueRuleCase& rule : cases)
        Testing::ExpectValueRule(rule);
}

// Infinity and NaN part ways for the reflection distance: infinity counts as too large and clamps
// to 10000, while NaN has no order and takes the default 1500. The toon cases rely on the default
// of four bands unless they set LightBands themselves. Levels that are NaN then spread evenly, 0,
// 1/3, 2/3 and 1, with the two spare entries at 1.
TEST(EffectsValueRulesTest, ReflectionsAndToon) {
    const std::vector<ValueRuleCase> cases = {
        {"too few steps", [](S& s) { s.Effects.Reflections.MaxSteps = 2; }, "/Effects/Reflections/MaxSteps", 8},
        {"too many steps", [](S& s) { s.Effects.Reflections.MaxSteps = 100; }, "/Effects/Reflections/MaxSteps", 64},
        {"roughness bias", [](S& s) { s.Effects.Reflections.RoughnessBias = -1.0f; },
         "/Effects/Reflections/RoughnessBias", -0.5f},
        {"debug view", [](S& s) { s.Effects.Reflections.DebugView = 9; }, "/Effects/Reflections/DebugView", 4},
        {"infinite distance clamps", [](S& s) { s.Effects.Reflections.MaxDistance = kInfinity; },
         "/Effects/Reflections/MaxDistance", 10000.0f},
        {"NaN distance takes its default", [](S& s) { s.Effects.Reflections.MaxDistance = kNaN; },
         "/Effects/Reflections/MaxDistance", 1500.0f},
        {"no bands", [](S& s) { s.Effects.Toon.LightBands = 0; }, "/Effects/Toon/LightBands", 2},
        {"too many bands", [](S& s) { s.Effects.Toon.LightBands = 9; }, "/Effects/Toon/LightBands", 6},
        {"thresholds sorted and spaced",
         [](S& s) {
             // Four bands need three thresholds. The first three sort to 0.2, 0.2, 0.9, and the
             // second is then pushed up by 0.001 to keep them apart. The last two are beyond the
             // bands in use, so they may both stay at 1.0.
             s.Effects.Toon.LightBandThresholds = {0.9f, 0.2f, 0.2f, 1.0f, 1.0f};
         },
         "/Effects/Toon/LightBandThresholds", json::array({0.2f, 0.2f + 0.001f, 0.9f, 1.0f, 1.0f})},
        {"NaN thresholds of one band",
         [](S& s) {
             // The band count is corrected from 1 to 2 before the thresholds are filled in. Two
             // bands have one threshold, which falls in the middle at 0.5, and the four spare ones
             // become 1.0.
             s.Effects.Toon.LightBands = 1;
             s.Effects.Toon.LightBandThresholds.fill(kNaN);
         },
         "/Effects/Toon/LightBandThresholds", json::array({0.5f, 1.0f, 1.0f, 1.0f, 1.0f})},
        {"NaN levels of four bands", [](S& s) { s.Effects.Toon.LightBandLevels.fill(kNaN); },
         "/Effects/Toon/LightBandLevels", json::array({0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f, 1.0f, 1.0f})},
        {"levels are clamped, not sorted", [](S& s) { s.Effects.Toon.LightBandLevels = {2.0f, -1.0f, 0.5f, 0, 0, 0}; },
         "/Effects/Toon/LightBandLevels", json::array({1.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f})},
        {"first threshold raised", [](S& s) { s.Effects.Toon.LightBandThresholds[0] = 0.0f; },
         "/Effects/Toon/LightBandThresholds/0", 0.001f},
        {"rim width", [](S& s) { s.Effects.Toon.RimWidth = 0.0f; }, "/Effects/Toon/RimWidth", 0.25f},
        {"outline tint",
         [](S& s) {
             // Each component is treated alone: -1 clamps to 0, 2 clamps to 1, and NaN takes that
             // component's default 0.04 without resetting the other two.
             s.Effects.Toon.OutlineTint = {-1.0f, kNaN, 2.0f};
         },
         "/Effects/Toon/OutlineTint", json::array({0.0f, 0.04f, 1.0f})},
    };
    for (const ValueRuleCase& rule : cases)
        Testing::ExpectValueRule(rule);
}

// Spacing the thresholds upwards alone isn't enough when they all start at the top: five of them
// at 1.0 would run to 1.004. Each must first be held low enough to leave a step for every one
// behind it, as in 0.995, 0.996, 0.997, 0.998, 0.999.
TEST(EffectsValueRulesTest, ToonThresholdsLeaveRoomForTheOnesAfterThem) {
    GraphicsSettings settings = Testing::CustomSettings();
    // Six bands are the most allowed and use all five thresholds, so no spare entry hides a
    // missing gap.
    settings.Effects.Toon.LightBands = 6;
    settings.Effects.Toon.LightBandThresholds = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    const auto thresholds = Testing::ValidateWithEverything(settings).Settings.Effects.Toon.LightBandThresholds;
    // Checking the last one is enough, since the gaps checked next put the others below it.
    EXPECT_LE(thresholds.back(), 1.0f);
    // The bound is a little under the step of 0.001 because the subtraction of two floats near 1
    // can come out slightly smaller than the step.
    for (std::size_t j = 1; j < thresholds.size(); ++j)
        EXPECT_GE(thresholds[j] - thresholds[j - 1], 0.0009f) << j;
    // The first threshold leaves five steps below 1: 1 - 5 * 0.001 = 0.995. The tolerance takes up
    // the float rounding.
    EXPECT_NEAR(thresholds.front(), 0.995f, 1e-6f);
}

// A view number past the last one turns the view off instead of clamping to 12, unlike the
// reflection debug view, where 9 becomes 4. The inputs are the last valid number, the first
// invalid one and the largest a byte holds.
TEST(EffectsValueRulesTest, MxaoDebugViewBeyondTwelveIsOff) {
    // The first pair spells out its type because the list's element type is deduced from it; the
    // bare braces after it can't supply one.
    for (const auto& [input, expected] : {std::pair<std::uint8_t, std::uint8_t>{12, 12}, {13, 0}, {255, 0}}) {
        GraphicsSettings settings = Testing::CustomSettings();
        settings.Effects.MxaoDebugView = input;
        // The conversion to int makes the failure text print a number; a byte would print as a
        // character.
        EXPECT_EQ(Testing::ValidateWithEverything(settings).Settings.Effects.MxaoDebugView, expected) << int{input};
    }
}

// Checks how the repairs to one material depend on each other: the mask, then the profile, then
// the values whose defaults the profile decides.
TEST(EffectsValueRulesTest, MaterialsAreBroughtIntoRange) {
    GraphicsSettings settings = Testing::CustomSettings();
    // In order, each entry holds the rule id, the target (content hash, width, height, slot mask),
    // the profile, the reflectivity and the roughness.
    settings.Effects.Reflections.Materials = {
        {1, {0x10, 64, 64, 8}, ReflectionMaterialProfile::Metal, kNaN, 0.0f},
        {2, {0x11, 64, 64, 0x0D}, static_cast<ReflectionMaterialProfile>(9), kInfinity, 5.0f},
        {3, {0x12, 64, 64, 2}, ReflectionMaterialProfile::Water, -1.0f, kNaN},
    };
    const GraphicsSettingsValidation validation = Testing::ValidateWithEverything(settings);
    // These repairs are silent; only the cut of the whole list, tested below, reports an issue.
    EXPECT_TRUE(validation.Issues.empty());
    const auto& materials = validation.Settings.Effects.Reflections.Materials;
    // Stops the test on a wrong size, as the lines below index the list.
    ASSERT_EQ(materials.size(), 3u);
    // Just the low three bits count: 8 is binary 1000, which leaves none of them set, and an empty
    // mask becomes 7.
    EXPECT_EQ(materials[0].Target.MapperSlotMask, 7);  // no slot of the three named: all of them
    EXPECT_EQ(materials[0].Reflectivity, 0.88f);       // the Metal default
    // A roughness of 0 is finite, so it rises to the lower bound and doesn't take the profile's
    // default.
    EXPECT_EQ(materials[0].Roughness, 0.02f);
    // 0x0D is binary 1101; without the fourth bit it is 101, or 5. Some slot is left, so the mask
    // isn't widened to 7.
    EXPECT_EQ(materials[1].Target.MapperSlotMask, 5);
    // The unknown profile 9 has to become Custom before the values are repaired, because the
    // infinite reflectivity below takes its default from the profile.
    EXPECT_EQ(materials[1].Profile, ReflectionMaterialProfile::Custom);
    EXPECT_EQ(materials[1].Reflectivity, 0.65f);  // the Custom default
    // 5.0 is finite and clamps to the upper bound, while infinity in the same rule counts as no
    // value at all.
    EXPECT_EQ(materials[1].Roughness, 1.0f);
    // -1 clamps to 0 and doesn't take the Water default, as it is finite.
    EXPECT_EQ(materials[2].Reflectivity, 0.0f);
    EXPECT_EQ(materials[2].Roughness, 0.10f);  // the Water default
    // The hash comes through unchanged, so the repairs leave the rule tied to its texture.
    EXPECT_EQ(materials[2].Target.ContentHash, 0x12u);
}

// The list is cut at the end: of 300 rules the first 256 stay in their order and the last 44 go.
TEST(EffectsValueRulesTest, MaterialListIsCutTo256WithOneIssue) {
    GraphicsSettings settings = Testing::CustomSettings();
    // Ids run from 1, so a rule's id equals its place in the list, and the id of the last one left
    // tells where the cut fell.
    for (std::uint32_t id = 1; id <= 300; ++id)
        settings.Effects.Reflections.Materials.push_back(
            {id, {id, 8, 8, 7}, ReflectionMaterialProfile::Water, 0.5f, 0.5f});
    const GraphicsSettingsValidation validation = Testing::ValidateWithEverything(settings);
    EXPECT_EQ(validation.Settings.Effects.Reflections.Materials.size(), 256u);
    EXPECT_EQ(validation.Settings.Effects.Reflections.Materials.back().RuleId, 256u);
    // One issue stands for the whole cut, not one for each of the 44 dropped rules. The assertion
    // also guards the indexing below.
    ASSERT_EQ(validation.Issues.size(), 1u);
    // Issue paths are dotted and begin with the "Graphics" block, unlike the JSON pointers of the
    // case tables, which start inside it.
    EXPECT_EQ(validation.Issues[0].Path, "Graphics.Effects.Reflections.Materials");
    EXPECT_EQ(validation.Issues[0].Message, "reflection material rules truncated to 256 entries");
}

}  // namespace
}  // namespace Frelk::Wexor
