// Validation: capability rules, value rules, the authentic mode and the description of what changed.

#include "frelk/wexor/settings/validation/GraphicsSettingsValidation.h"

#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/settings/records/GraphicsCapabilities.h"
#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/settings/service/GraphicsSettingsService.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;
using Capability = GraphicsCapability;

GraphicsCapabilities Everything() {
    return AllAvailableGraphicsCapabilities();
}

// A capability that was never Set reads as unavailable with the reason "capability not reported";
// the cases that use this set expect that text wherever a rule passes the capability's own reason
// on.
GraphicsCapabilities Nothing() {
    return {};
}

// What Mesa's software renderer offers here: no NRI, no optional providers, 4x sampling only, and
// presentation without VSync reported unavailable without a reason.
GraphicsCapabilities Lavapipe() {
    // Starts from full support and withdraws entries, so whatever is not listed below stays
    // available. The cases rely on that for 4x sampling, motion vectors, temporal history and
    // linear scene colour.
    GraphicsCapabilities capabilities = AllAvailableGraphicsCapabilities();
    // With this entry off, the GI and AO cases on this set report the general prerequisite
    // message, not the reason given here or the provider's own reason.
    capabilities.Set(Capability::Nri, false, "NRI interop context is not initialized");
    capabilities.Set(Capability::UpscalerDlss, false, "DLSS module not found");
    capabilities.Set(Capability::UpscalerXess, false, "XeSS has no dispatch path");
    capabilities.Set(Capability::Mxao, false, "MXAO module not found");
    capabilities.Set(Capability::Cacao, false, "CACAO pass is not initialized");
    capabilities.Set(Capability::BrixelizerGi, false, "Brixelizer GI provider is unavailable");
    capabilities.Set(Capability::ScreenSpaceGi, false, "screen-space GI provider is unavailable");
    capabilities.Set(Capability::Msaa2x, false, "2x sampling is not supported");
    capabilities.Set(Capability::Msaa8x, false, "8x sampling is not supported");
    // The empty reason is deliberate test data: the case that turns VSync off while uncapped
    // expects an issue whose message is the empty string, which shows that an issue is still
    // recorded when there is no text to give.
    capabilities.Set(Capability::VsyncOff, false, "");
    return capabilities;
}

// Every capability but the ones named, which read "withdrawn".
GraphicsCapabilities EverythingBut(std::initializer_list<Capability> missing) {
    // The fixed reason "withdrawn" lets a case tell two kinds of message apart. A rule that
    // forwards the capability's reason yields "withdrawn", as for Brixelizer or MXAO, while a rule
    // with its own wording yields that wording, as for SMAA or TAA.
    GraphicsCapabilities capabilities = AllAvailableGraphicsCapabilities();
    for (Capability capability : missing)
        capabilities.Set(capability, false, "withdrawn");
    return capabilities;
}

// A default record carries the Authentic preset. The first two cases expect it to pass unchanged
// and without issues, even when no capability is reported.
GraphicsSettings Defaults() {
    return {};
}

// A default record with preset Custom and a grass reference distance that validation keeps, so that
// a case shows only what its mutation causes.
GraphicsSettings Custom() {
    GraphicsSettings settings;
    // Leaving Authentic matters for any case about an enhancement: that preset resets effects,
    // camera, render scale and frame rate, which would hide the rule under test.
    settings.Preset = GraphicsPreset::Custom;
    settings.Grass.Performance.LodReferenceDistance = 1.0f;
    return settings;
}

using Changes = std::map<std::string, json>;  // JSON pointer → value after validation
using Issues = std::vector<std::pair<std::string, std::string>>;

// One row of the table. Both changes and issues are compared whole, so a field that changes
// without being listed fails the row just as a listed field that stays the same does.
struct ValidationCase {
    const char* name;
    // Candidate and capabilities are held as functions and called once per row inside the test, so
    // rows share no mutable record.
    std::function<GraphicsSettings()> candidate;
    std::function<GraphicsCapabilities()> capabilities;
    // Keys are JSON pointers such as "/AA/Mode", whereas the paths in issues are dotted and start
    // with "Graphics.", such as "Graphics.AA.Mode". The two do not have to name the same field: an
    // unsupported MSAA count is reported on the sample count but also changes the mode.
    Changes changes;
    // Order counts, because the list is compared as a vector. It follows the order in which
    // validation records its issues.
    Issues issues;
};

const char* kNotReported = "capability not reported";
// Expected in nearly every Custom row whose capabilities allow it: a Custom record's native
// lighting turns into this form without an issue. Authentic rows and rows with nothing reported do
// not list it.
const json kNativePbr = "NativePBR";

std::vector<ValidationCase> Cases() {
    // Builds a candidate function from a base record and one mutation. The base is a plain
    // function pointer, so Defaults and Custom can be passed by name.
    const auto with = [](GraphicsSettings (*base)(), std::function<void(GraphicsSettings&)> mutate) {
        // Base and mutate are captured by value because the returned lambda is stored in the table
        // and runs after this call has ended; references would dangle.
        return [base, mutate] {
            GraphicsSettings settings = base();
            mutate(settings);
            return settings;
        };
    };
    using S = GraphicsSettings;
    // Rows mostly come in pairs that differ in one capability or one value, so a failure points at
    // a single rule. When a rule changes, its message text here must change with it, since
    // messages are compared exactly.
    return {
        {"defaults, everything", Defaults, Everything, {}, {}},
        {"defaults, nothing reported", Defaults, Nothing, {}, {}},
        {"defaults as Custom, everything",
         with(Defaults, [](S& s) { s.Preset = GraphicsPreset::Custom; }),
         Everything,
         {{"/Effects/SurfaceLighting", kNativePbr}, {"/Grass/Performance/LodReferenceDistance", 1.0}},
         {}},
        {"every gated mode, nothing reported",
         with(Custom,
              [](S& s) {
                  // Switches on one mode per gated area so that a single run shows the order of
                  // the issues. That order is surface lighting, shadows, global illumination, AA,
                  // window, VSync, AO and reflections, not the order of these assignments.
                  s.Window.Mode = WindowMode::ExclusiveFullscreen;
                  // This mode is itself kept and so is absent from the expected changes. It is
                  // here because VSync off is refused only in combination with it: the later row
                  // with VSync off at a capped rate passes even where VsyncOff is unavailable.
                  s.FrameRate.Mode = FrameRateMode::Uncapped;
                  s.Presentation.VSync = false;
                  s.AA.Mode = AntiAliasingMode::TAA;
                  s.Effects.SurfaceLighting = SurfaceLightingMode::PerPixel;
                  s.Effects.DirectionalShadows.Mode = DirectionalShadowMode::VirtualShadowMaps;
                  s.Effects.PointShadows.Mode = PointShadowMode::CubeMaps;
                  // The expected message lists the general prerequisites, not "capability not
                  // reported", so those are judged before the provider. The row that withdraws
                  // just BrixelizerGi shows the provider's own reason instead.
                  s.Effects.GlobalIllumination.Mode = GlobalIlluminationMode::BrixelizerGI;
                  s.Effects.AO.Mode = AmbientOcclusionMode::CACAO;
                  s.Effects.Reflections.Mode = ReflectionMode::FidelityFXSSSR;
              }),
         Nothing,
         {{"/Window/Mode", "Borderless"},
          {"/Presentation/VSync", true},
          {"/AA/Mode", "Off"},
          {"/Effects/SurfaceLighting", "Native"},
          {"/Effects/DirectionalShadows/Mode", "Off"},
          {"/Effects/PointShadows/Mode", "Off"},
          {"/Effects/GlobalIllumination/Mode", "Off"},
          {"/Effects/AO/Mode", "Off"},
          {"/Effects/Reflections/Mode", "Off"}},
         {{"Graphics.Effects.SurfaceLighting", kNotReported},
          {"Graphics.Effects.DirectionalShadows.Mode", kNotReported},
          {"Graphics.Effects.PointShadows.Mode", kNotReported},
          {"Graphics.Effects.GlobalIllumination.Mode",
           "Global illumination requires NRI, sampled depth, normal/material guides, motion vectors and view metadata"},
          {"Graphics.AA.Mode", "TAA requires motion vectors, temporal history and valid view metadata"},
          {"Graphics.Window.Mode", kNotReported},
          {"Graphics.Presentation.VSync", kNotReported},
          {"Graphics.Effects.AO.Mode", "AO requires NRI, sampled depth, normals and valid view metadata"},
          {"Graphics.Effects.Reflections.Mode",
           "SSR requires NRI, sampled color/depth, normal/material guides and view metadata"}}},
        {"MSAA with 3 samples",
         with(Custom,
              [](S& s) {
                  s.AA.Mode = AntiAliasingMode::MSAA;
                  // Two issues on the same path result. The count 3 is not a supported value and
                  // is reset to 1, and then MSAA with 1 sample is refused, which turns the mode
                  // Off. The second issue is the same one that the row with 1 sample gets.
                  s.AA.MsaaSamples = 3;
              }),
         Everything,
         {{"/AA/Mode", "Off"}, {"/AA/MsaaSamples", 1}, {"/Effects/SurfaceLighting", kNativePbr}},
         {{"Graphics.AA.MsaaSamples", "unsupported sample count reset to 1"},
          {"Graphics.AA.MsaaSamples", "the selected color/depth MSAA resolve is unavailable on this GPU"}}},
        {"MSAA with 4 samples on lavapipe",
         with(Custom,
              [](S& s) {
                  s.AA.Mode = AntiAliasingMode::MSAA;
                  // Passes because Lavapipe withdraws 2x and 8x but leaves 4x available; the mode
                  // and the count both survive.
                  s.AA.MsaaSamples = 4;
              }),
         Lavapipe,
         {{"/Effects/SurfaceLighting", kNativePbr}},
         {}},
        {"MSAA with 2 samples on lavapipe",
         with(Custom,
              [](S& s) {
                  s.AA.Mode = AntiAliasingMode::MSAA;
                  // Unlike 3, the count 2 is a known value, so there is no reset issue. One issue
                  // is recorded for the unavailable resolve, and both the mode and the count fall
                  // back.
                  s.AA.MsaaSamples = 2;
              }),
         Lavapipe,
         {{"/AA/Mode", "Off"}, {"/AA/MsaaSamples", 1}, {"/Effects/SurfaceLighting", kNativePbr}},
         {{"Graphics.AA.MsaaSamples", "the selected color/depth MSAA resolve is unavailable on this GPU"}}},
        {"MSAA with 1 sample",
         with(Custom, [](S& s) { s.AA.Mode = AntiAliasingMode::MSAA; }),
         Everything,
         {{"/AA/Mode", "Off"}, {"/Effects/SurfaceLighting", kNativePbr}},
         {{"Graphics.AA.MsaaSamples", "the selected color/depth MSAA resolve is unavailable on this GPU"}}},
        {"FXAA drops its sample count silently",
         with(Custom,
              [](S& s) {
                  s.AA.Mode = AntiAliasingMode::FXAA;
                  // A sample count has no use outside MSAA, so it returns to 1. No issue is
                  // expected, because nothing the user selected has been refused.
                  s.AA.MsaaSamples = 4;
              }),
         Everything,
         {{"/AA/MsaaSamples", 1}, {"/Effects/SurfaceLighting", kNativePbr}},
         {}},
        {"SSSR without linear colour falls back to Hi-Z",
         with(Custom, [](S& s) { s.Effects.Reflections.Mode = ReflectionMode::FidelityFXSSSR; }),
         [] { return EverythingBut({Capability::LinearSceneColor}); },
         {{"/Effects/Reflections/Mode", "HiZ"}, {"/Effects/SurfaceLighting", kNativePbr}},
         {{"Graphics.Effects.Reflections.Mode",
           "FidelityFX SSSR requires its Vulkan provider, motion vectors, temporal history and linear HDR working "
           "color; falling back to Hi-Z SSR"}}},
        {"SSSR without sampled colour is off",
         with(Custom, [](S& s) { s.Effects.Reflections.Mode = ReflectionMode::FidelityFXSSSR; }),
         [] {
             // Withdrawing sampled colour as well removes the Hi-Z fallback of the previous row,
             // so reflections end up Off. Only the final outcome is reported: the fallback message
             // does not appear next to the SSR one.
             return EverythingBut({Capability::LinearSceneColor, Capability::SampledColor});
         },
         {{"/Effects/Reflections/Mode", "Off"}, {"/Effects/SurfaceLighting", kNativePbr}},
         {{"Graphics.Effects.Reflections.Mode",
           "SSR requires NRI, sampled color/depth, normal/material guides and view metadata"}}},
        {"Authentic with TAA",
         with(Defaults, [](S& s) { s.AA.Mode = AntiAliasingMode::TAA; }),
         [] { return EverythingBut({Capability::TemporalHistory}); },
         {{"/AA/Mode", "Off"}},
         {{"Graphics.AA.Mode", "TAA requires motion vectors, temporal history and valid view metadata"}}},
        {"DLSS missing",
         with(Custom,
              [](S& s) {
                  s.AA.Mode = AntiAliasingMode::Upscaler;
                  // The message is the rule's general one; the reason stored for the DLSS
                  // capability, "DLSS module not found", is not passed on.
                  s.AA.Upscaler.Provider = UpscalerProvider::DLSS;
              }),
         Lavapipe,
         {{"/AA/Mode", "Off"}, {"/Effects/SurfaceLighting", kNativePbr}},
         {{"Graphics.AA.Upscaler", "the selected temporal NRI upscaler or its guides are unavailable"}}},
        {"FSR with its guides",
         with(Custom,
              [](S& s) {
                  s.AA.Mode = AntiAliasingMode::Upscaler;
                  // FSR is accepted here although the Nri capability is off in this set; its own
                  // provider and guides are still available.
                  s.AA.Upscaler.Provider = UpscalerProvider::FSR;
              }),
         Lavapipe,
         {{"/Effects/SurfaceLighting", kNativePbr}},
         {}},
        {"FSR without temporal history",
         with(Custom,
              [](S& s) {
                  s.AA.Mode = AntiAliasingMode::Upscaler;
                  // The provider itself is available, so this row shows that temporal history
                  // alone is enough to refuse FSR. The stored provider is kept and only the mode
                  // goes Off.
                  s.AA.Upscaler.Provider = UpscalerProvider::FSR;
              }),
         [] { return EverythingBut({Capability::TemporalHistory}); },
         {{"/AA/Mode", "Off"}, {"/Effects/SurfaceLighting", kNativePbr}},
         {{"Graphics.AA.Upscaler", "the selected temporal NRI upscaler or its guides are unavailable"}}},
        {"NIS needs no guides",
         with(Custom, [](S& s) { s.AA.Mode = AntiAliasingMode::Upscaler; }),
         [] {
             // These rows set just the mode, so they also depend on NIS being the default
             // provider. Changing that default would make them test something else.
             return EverythingBut({Capability::MotionVectors, Capability::TemporalHistory});
         },
         {{"/Effects/SurfaceLighting", kNativePbr}},
         {}},
        {"NIS, nothing reported",
         with(Custom, [](S& s) { s.AA.Mode = AntiAliasingMode::Upscaler; }),
         Nothing,
         {{"/AA/Mode", "Off"}},
         {{"Graphics.AA.Upscaler", "NRI NIS is unavailable in this build or on this GPU"}}},
        {"SMAA without its pipeline",
         with(Custom, [](S& s) { s.AA.Mode = AntiAliasingMode::SMAA1x; }),
         [] { return EverythingBut({Capability::Smaa1x}); },
         {{"/AA/Mode", "Off"}, {"/Effects/SurfaceLighting", kNativePbr}},
         {{"Graphics.AA.Mode", "SMAA 1x requires the three-stage NRI compute pipeline"}}},
        {"Uncapped with VSync off and an empty reason",
         with(Custom,
              [](S& s) {
                  s.FrameRate.Mode = FrameRateMode::Uncapped;
                  // Together with the uncapped rate this needs VsyncOff, which Lavapipe withdraws.
                  // VSync goes back on, the rate stays uncapped, and the issue carries the empty
                  // reason unchanged.
                  s.Presentation.VSync = false;
              }),
         Lavapipe,
         {{"/Presentation/VSync", true}, {"/Effects/SurfaceLighting", kNativePbr}},
         {{"Graphics.Presentation.VSync", ""}}},
        {"VSync off at a capped rate",
         with(Custom, [](S& s) { s.Presentation.VSync = false; }),
         Lavapipe,
         {{"/Effects/SurfaceLighting", kNativePbr}},
         {}},
        {"GI mode 7",
         with(Custom, [](S& s) { s.Effects.GlobalIllumination.Mode = static_cast<GlobalIlluminationMode>(7); }),
         Everything,
         {{"/Effects/SurfaceLighting", kNativePbr}},
         {{"Graphics.Effects.GlobalIllumination.Mode", "unknown global illumination mode"}}},
        {"Brixelizer without its provider",
         with(Custom, [](S& s) { s.Effects.GlobalIllumination.Mode = GlobalIlluminationMode::BrixelizerGI; }),
         [] { return EverythingBut({Capability::BrixelizerGi}); },
         {{"/Effects/GlobalIllumination/Mode", "Off"}, {"/Effects/SurfaceLighting", kNativePbr}},
         {{"Graphics.Effects.GlobalIllumination.Mode", "withdrawn"}}},
        {"screen-space GI on lavapipe",
         with(Custom, [](S& s) { s.Effects.GlobalIllumination.Mode = GlobalIlluminationMode::ScreenSpaceGI; }),
         Lavapipe,
         {{"/Effects/GlobalIllumination/Mode", "Off"}, {"/Effects/SurfaceLighting", kNativePbr}},
         {{"Graphics.Effects.GlobalIllumination.Mode",
           "Screen-space global illumination requires NRI, sampled depth, motion vectors and view metadata"}}},
        {"screen-space GI without its provider",
         with(Custom, [](S& s) { s.Effects.GlobalIllumination.Mode = GlobalIlluminationMode::ScreenSpaceGI; }),
         [] { return EverythingBut({Capability::ScreenSpaceGi}); },
         {{"/Effects/GlobalIllumination/Mode", "Off"}, {"/Effects/SurfaceLighting", kNativePbr}},
         {{"Graphics.Effects.GlobalIllumination.Mode", "withdrawn"}}},
        {"MXAO without its module",
         with(Custom, [](S& s) { s.Effects.AO.Mode = AmbientOcclusionMode::MXAO; }),
         [] { return EverythingBut({Capability::Mxao}); },
         {{"/Effects/AO/Mode", "Off"}, {"/Effects/SurfaceLighting", kNativePbr}},
         {{"Graphics.Effects.AO.Mode", "withdrawn"}}},
        {"GTAO on lavapipe",
         with(Custom, [](S& s) { s.Effects.AO.Mode = AmbientOcclusionMode::GTAO; }),
         Lavapipe,
         {{"/Effects/AO/Mode", "Off"}, {"/Effects/SurfaceLighting", kNativePbr}},
         {{"Graphics.Effects.AO.Mode", "AO requires NRI, sampled depth, normals and valid view metadata"}}},
        {"per-pixel lighting becomes its PBR form",
         with(Custom, [](S& s) { s.Effects.SurfaceLighting = SurfaceLightingMode::PerPixel; }),
         Everything,
         {{"/Effects/SurfaceLighting", "PerPixelPBR"}},
         {}},
    };
}

// Compares the serialized records, not the structs, so it sees only what the JSON shows. Two
// different values that serialize alike count as no change.
Changes ChangedFields(const GraphicsSettings& before, const GraphicsSettings& after) {
    Changes changes;
    // The diff is a JSON Patch: a list of operations, each with a path and, for add and replace, a
    // value. Turning VSync back on gives one replace at "/Presentation/VSync" with true.
    for (const json& operation : json::diff(SerializeGraphicsSettings(before), SerializeGraphicsSettings(after))) {
        // A remove operation has no value, so it is recorded as null. The map sorts by path, so
        // the order of the patch operations does not affect the comparison.
        changes[operation.at("path").get<std::string>()] = operation.value("value", json());
    }
    return changes;
}

TEST(GraphicsSettingsValidationTest, CapabilityRulesChangeOnlyWhatTheyMustAndSayWhy) {
    for (const ValidationCase& validationCase : Cases()) {
        SCOPED_TRACE(validationCase.name);
        // The candidate is kept so that the result can be compared with it; calling the function
        // again would build a second record.
        const GraphicsSettings candidate = validationCase.candidate();
        const GraphicsSettingsValidation validation =
            GraphicsSettingsService::Validate(candidate, validationCase.capabilities());
        EXPECT_EQ(ChangedFields(candidate, validation.Settings), validationCase.changes);
        Issues issues;
        for (const GraphicsSettingsIssue& issue : validation.Issues) {
            // An adjustment is reported as an accepted issue: the setting was changed, but the
            // record as a whole still applies. Validation as a whole must therefore be accepted
            // too.
            EXPECT_TRUE(issue.Accepted);
            issues.emplace_back(issue.Path, issue.Message);
        }
        EXPECT_EQ(issues, validationCase.issues);
        EXPECT_TRUE(validation.Accepted());
    }
}

// The table cannot show this change. Its row for mode 7 expects the issue but no change at
// "/Effects/GlobalIllumination/Mode", since 7 already serializes like Off. The enum value is
// therefore read directly here.
TEST(GraphicsSettingsValidationTest, OutOfTableGiModeIsOffAfterItsIssue) {
    GraphicsSettings settings = Custom();
    settings.Effects.GlobalIllumination.Mode = static_cast<GlobalIlluminationMode>(7);
    EXPECT_EQ(GraphicsSettingsService::Validate(settings, Everything()).Settings.Effects.GlobalIllumination.Mode,
              GlobalIlluminationMode::Off);
}

TEST(GraphicsSettingsValidationTest, AuthenticKeepsRuleListsAndHostChoicesAndDropsEnhancements) {
    GraphicsSettings settings;  // Authentic
    // The values below fall into two groups. Window, output, AA and texture pack choices must
    // survive, while render scale, frame rate, camera, and the grass and effects values must
    // return to their originals, except for the rule lists.
    settings.RenderScale = 1.5f;
    settings.FrameRate.Mode = FrameRateMode::Interpolated2x;
    settings.Camera = {1.3f, true};
    settings.Window.Mode = WindowMode::Borderless;
    settings.Output = {1920, 1080, 120};
    settings.AA.Upscaler.Provider = UpscalerProvider::FSR;
    settings.AA.TAA.Sharpness = 0.5f;
    settings.TexturePacks.Vavare.LoadDirectory = "packs";
    settings.Grass.Quality = GrassQuality::High;
    settings.Grass.Wind.Strength = 2.0f;
    settings.Grass.Sources.resize(2);
    settings.Grass.Masks.push_back({});
    // An entry in a rule list: grass and effects settings are reset, but lists such as this one
    // must come through.
    settings.Grass.Masks.back().Rule.Target = {"", 0xAB, 8, 8, 7};
    settings.Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    settings.Effects.Toon.Saturation = 1.5f;
    settings.Effects.Reflections.Materials.push_back({0, {1, 1, 1, 7}, ReflectionMaterialProfile::Water, 0.5f, 0.5f});

    const GraphicsSettings result = GraphicsSettingsService::Validate(settings, Everything()).Settings;
    // Expected starts as a copy of the input, so a field not overwritten below is asserted to be
    // unchanged.
    GraphicsSettings expected = settings;
    expected.RenderScale = 1.0f;
    expected.FrameRate.Mode = FrameRateMode::Original30;
    expected.Camera = {};
    // The reset has to come before the lists are put back; the other way round it would wipe them.
    // The same holds for Effects and its reflection materials.
    expected.Grass = {};
    // Taken from the result, so the comparison below says nothing about the sources themselves.
    // The size and id checks after it cover that part.
    expected.Grass.Sources = result.Grass.Sources;  // as validated: ids given
    // Taken from the input, unlike the sources, so the masks must come back exactly as they were
    // given.
    expected.Grass.Masks = settings.Grass.Masks;
    expected.Effects = {};
    expected.Effects.Reflections.Materials = result.Effects.Reflections.Materials;
    EXPECT_EQ(SerializeGraphicsSettings(result), SerializeGraphicsSettings(expected));
    // ASSERT ends the test on a wrong size, so the index below cannot run past the end of the
    // list.
    ASSERT_EQ(result.Grass.Sources.size(), 2u);
    // Ids follow the position in the list counted from 1, so the second source gets 2 and the
    // single reflection material gets 1.
    EXPECT_EQ(result.Grass.Sources[1].RuleId, 2u);
    ASSERT_EQ(result.Effects.Reflections.Materials.size(), 1u);
    EXPECT_EQ(result.Effects.Reflections.Materials[0].RuleId, 1u);
}

// Covers the value rules, which correct a field without recording an issue. Numbers outside their
// range are clamped, while non-finite numbers and unknown enum values go to a fixed fallback.
TEST(GraphicsSettingsValidationTest, TopLevelValues) {
    struct TopLevelCase {
        const char* name;
        std::function<void(GraphicsSettings&)> mutate;
        std::string pointer;
        // Float literals are used for fractional values because the comparison is exact: 0.98f
        // widened to double is not the double 0.98.
        json expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Clamping and fallback differ visibly for the history weight, where 1.0 becomes 0.98 but NaN
    // becomes 0.9. Infinite render scale also takes the fallback 1.0 and not the upper bound 2.0.
    // A width of 100000 stays as it is, so the minimum of 320 has no matching maximum at that
    // size.
    const std::vector<TopLevelCase> cases = {
        {"refresh 0", [](GraphicsSettings& s) { s.Output.RefreshRate = 0; }, "/Output/RefreshRate", 30},
        {"refresh 5000", [](GraphicsSettings& s) { s.Output.RefreshRate = 5000; }, "/Output/RefreshRate", 1000},
        {"narrow", [](GraphicsSettings& s) { s.Output.Width = 100; }, "/Output/Width", 320},
        {"low", [](GraphicsSettings& s) { s.Output.Height = 10; }, "/Output/Height", 240},
        {"very wide", [](GraphicsSettings& s) { s.Output.Width = 100000; }, "/Output/Width", 100000},
        {"scale NaN", [nan](GraphicsSettings& s) { s.RenderScale = nan; }, "/RenderScale", 1.0f},
        {"scale infinite", [infinity](GraphicsSettings& s) { s.RenderScale = infinity; }, "/RenderScale", 1.0f},
        {"scale 0.1", [](GraphicsSettings& s) { s.RenderScale = 0.1f; }, "/RenderScale", 0.33333334f},
        {"scale 3", [](GraphicsSettings& s) { s.RenderScale = 3.0f; }, "/RenderScale", 2.0f},
        {"field of view", [](GraphicsSettings& s) { s.Camera.FovMultiplier = 2.0f; }, "/Camera/FovMultiplier", 1.5f},
        {"history weight", [](GraphicsSettings& s) { s.AA.TAA.HistoryWeight = 1.0f; }, "/AA/TAA/HistoryWeight", 0.98f},
        {"history weight NaN", [nan](GraphicsSettings& s) { s.AA.TAA.HistoryWeight = nan; }, "/AA/TAA/HistoryWeight",
         0.9f},
        {"clamp expansion", [](GraphicsSettings& s) { s.AA.TAA.ClampExpansion = 0.75f; }, "/AA/TAA/ClampExpansion",
         0.5f},
        {"upscaler sharpness", [](GraphicsSettings& s) { s.AA.Upscaler.Sharpness = -1.0f; }, "/AA/Upscaler/Sharpness",
         0.0f},
        {"DLSS model 3", [](GraphicsSettings& s) { s.AA.Upscaler.DlssModel = static_cast<DlssModel>(3); },
         "/AA/Upscaler/DlssModel", "Default"},
        {"upscaler quality beyond its table",
         [](GraphicsSettings& s) { s.AA.Upscaler.Quality = static_cast<UpscalerQuality>(6); }, "/AA/Upscaler/Quality",
         "Quality"},
        {"unknown preset is Custom", [](GraphicsSettings& s) { s.Preset = static_cast<GraphicsPreset>(4); }, "/Preset",
         "Custom"},
    };
    for (const TopLevelCase& topLevel : cases) {
        SCOPED_TRACE(topLevel.name);
        // A fresh record for each case keeps mutations from adding up. It must be Custom, because
        // Authentic would reset render scale and camera whatever the value rule did.
        GraphicsSettings settings = Custom();
        topLevel.mutate(settings);
        const GraphicsSettingsValidation validation = GraphicsSettingsService::Validate(settings, Everything());
        EXPECT_TRUE(validation.Issues.empty());
        // Looks at the one field under test, so the lighting change that Custom records also
        // undergo does not matter here. A pointer that does not exist makes at() throw, which
        // fails the test.
        EXPECT_EQ(SerializeGraphicsSettings(validation.Settings).at(json::json_pointer(topLevel.pointer)),
                  topLevel.expected);
    }
}

TEST(GraphicsSettingsValidationTest, DescribeApplyListsEveryIssueOnItsOwnLine) {
    GraphicsSettingsValidation validation;
    // With no issues the text is the bare heading, without a trailing line break.
    EXPECT_EQ(SettingsUi::DescribeApply(validation), "Applied");
    // The last member of each entry is its Accepted flag. The empty message checks that the line
    // is still written, ending in a colon and a space.
    validation.Issues = {{"Graphics.AA.Mode", "first", true}, {"Graphics.Presentation.VSync", "", true}};
    EXPECT_TRUE(validation.Accepted());
    EXPECT_EQ(SettingsUi::DescribeApply(validation), "Applied\nGraphics.AA.Mode: first\nGraphics.Presentation.VSync: ");
    // One refused issue is enough to turn the whole validation to rejected. The accepted issues
    // before it stay in the text, in their original order, and only the heading changes.
    validation.Issues.push_back({"Graphics.Output", "refused", false});
    EXPECT_FALSE(validation.Accepted());
    EXPECT_EQ(SettingsUi::DescribeApply(validation),
              "Rejected\nGraphics.AA.Mode: first\nGraphics.Presentation.VSync: \nGraphics.Output: refused");
}

}  // namespace
}  // namespace Frelk::Wexor
