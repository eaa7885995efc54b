/*
 * Feeds in-memory environment maps to the startup overrides and checks which settings change and
 * what is reported back. Each table case starts from the same non-default settings, applies the
 * variables, and is compared as a JSON document with a second copy edited by hand. The decision
 * object carries the outcome: accepted overrides set adopt but never store in these cases. Safe
 * presentation runs on such a decision, does nothing unless adopt is already set, and is the step
 * that asks for the result to be stored. Marker detection is separate and looks at the presence of
 * variables, not at their text.
 */
#include "frelk/wexor/settings/runtime/GraphicsEnvironmentOverrides.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "tests/frelk/wexor/settings/support/EnvironmentMap.h"
#include "tests/vuri/resource/support/LogCapture.h"

namespace Frelk::Wexor {
namespace {

using Environment = Testing::EnvironmentMap;
using Testing::LookupIn;

// The written document does not hold the MXAO debug view, so it is compared beside it.
nlohmann::json Described(const GraphicsSettings& settings) {
    return {{"Graphics", SerializeGraphicsSettings(settings)}, {"MxaoDebugView", settings.Effects.MxaoDebugView}};
}

// Settings that differ from the defaults wherever an override could write, so that an ignored value
// shows as an unchanged field.
GraphicsSettings Base() {
    GraphicsSettings settings;
    settings.RenderScale = 1.25f;
    settings.AA.Mode = AntiAliasingMode::SMAA1x;
    // Four samples beside a mode other than MSAA, so that the cases which put the count back to 1
    // show a real change.
    settings.AA.MsaaSamples = 4;
    settings.Camera.FovMultiplier = 1.2f;
    settings.FrameRate.Mode = FrameRateMode::Uncapped;
    settings.Effects.MxaoDebugView = 5;
    ReflectionMaterialRule existing;
    existing.RuleId = 9;
    // The same hash as in one of the override cases. That case expects two rules for 0x1F
    // afterwards, which shows that an override is appended and does not replace a rule already
    // present.
    existing.Target.ContentHash = 0x1F;
    settings.Effects.Reflections.Materials.push_back(existing);
    return settings;
}

// Builds the rule that an accepted texture hash is expected to append, with reflectivity and
// roughness filled in from the profile.
ReflectionMaterialRule OverrideRule(uint64_t hash, ReflectionMaterialProfile profile) {
    ReflectionMaterialRule rule;
    // The new rule gets id 1 although the list already holds id 9, so the id is not simply the
    // highest one plus one.
    rule.RuleId = 1;
    rule.Target.ContentHash = hash;
    rule.Target.MapperSlotMask = 7;
    ApplyReflectionMaterialProfileDefaults(rule, profile);
    return rule;
}

// One row of the table: the variables to set and the edit they should cause. An empty function
// doubles as the expectation that the decision stays unadopted.
struct OverrideCase {
    const char* name;
    Environment environment;
    // The expected edit of Base(); null when every value must be ignored.
    std::function<void(GraphicsSettings&)> expected;
};

TEST(GraphicsEnvironmentOverridesTest, AppliesOnlyValuesOfTheAcceptedForm) {
    // These helpers return an edit that captures its argument by value, because the edit is stored
    // in the table and runs long after the helper has returned.
    const auto scale = [](float value) { return [value](GraphicsSettings& s) { s.RenderScale = value; }; };
    const auto fov = [](float value) { return [value](GraphicsSettings& s) { s.Camera.FovMultiplier = value; }; };
    // A sample count also switches the mode to MSAA. The text is read as an integer, so " +2"
    // counts as 2, while "8x", "-4" and the unsupported count 3 are ignored.
    const auto msaa = [](uint8_t samples) {
        return [samples](GraphicsSettings& s) {
            s.AA.Mode = AntiAliasingMode::MSAA;
            s.AA.MsaaSamples = samples;
        };
    };
    // The hash is hexadecimal with an optional 0x, must not be zero and must fit into 64 bits; a 1
    // followed by sixteen zeros is one digit too long. An unrecognised profile name does not
    // reject the rule: "Water" with a capital falls back to Polished.
    const auto rule = [](uint64_t hash, ReflectionMaterialProfile profile) {
        return [hash, profile](GraphicsSettings& s) {
            s.Effects.Reflections.Materials.push_back(OverrideRule(hash, profile));
        };
    };
    // Range handling differs by variable. A render scale outside its range is ignored, so 2.5
    // leaves 1.25 in place, whereas a field of view multiplier is clamped to 1..1.5, so 3 and even
    // infinity give 1.5. NaN is ignored for both.
    const std::vector<OverrideCase> cases = {
        {"scale below the range", {{"WEXOR_GRAPHICS_RENDER_SCALE", "0.3"}}, nullptr},
        {"scale above the range", {{"WEXOR_GRAPHICS_RENDER_SCALE", "2.5"}}, nullptr},
        {"scale not a number", {{"WEXOR_GRAPHICS_RENDER_SCALE", "nan"}}, nullptr},
        {"scale with a trailing blank", {{"WEXOR_GRAPHICS_RENDER_SCALE", "0.5 "}}, nullptr},
        {"scale empty", {{"WEXOR_GRAPHICS_RENDER_SCALE", ""}}, nullptr},
        {"scale", {{"WEXOR_GRAPHICS_RENDER_SCALE", "0.5"}}, scale(0.5f)},
        {"scale at the lower bound", {{"WEXOR_GRAPHICS_RENDER_SCALE", "0.33333334"}}, scale(0.33333334f)},
        {"scale at the upper bound", {{"WEXOR_GRAPHICS_RENDER_SCALE", "2"}}, scale(2.0f)},
        {"frame rate 60",
         {{"WEXOR_GRAPHICS_FRAME_RATE", "60"}},
         [](GraphicsSettings& s) { s.FrameRate.Mode = FrameRateMode::Interpolated2x; }},
        {"frame rate 30",
         {{"WEXOR_GRAPHICS_FRAME_RATE", "30"}},
         [](GraphicsSettings& s) { s.FrameRate.Mode = FrameRateMode::Original30; }},
        {"frame rate 3x",
         {{"WEXOR_GRAPHICS_FRAME_RATE", "3x"}},
         [](GraphicsSettings& s) { s.FrameRate.Mode = FrameRateMode::Interpolated3x; }},
        {"frame rate names are case-sensitive", {{"WEXOR_GRAPHICS_FRAME_RATE", "interpolated2x"}}, nullptr},
        {"msaa 3", {{"WEXOR_GRAPHICS_MSAA", "3"}}, nullptr},
        {"msaa negative", {{"WEXOR_GRAPHICS_MSAA", "-4"}}, nullptr},
        {"msaa with a unit", {{"WEXOR_GRAPHICS_MSAA", "8x"}}, nullptr},
        {"msaa 8", {{"WEXOR_GRAPHICS_MSAA", "8"}}, msaa(8)},
        {"msaa with leading blanks and a sign", {{"WEXOR_GRAPHICS_MSAA", " +2"}}, msaa(2)},
        {"taa then fsr",
         {{"WEXOR_GRAPHICS_TAA", "1"}, {"WEXOR_GRAPHICS_FSR", "1"}},
         [](GraphicsSettings& s) {
             // With both switches set the upscaler wins over TAA, so FSR has to be applied after
             // it. The sample count drops from 4 to 1, as MSAA is no longer in use.
             s.AA.Mode = AntiAliasingMode::Upscaler;
             s.AA.MsaaSamples = 1;
             s.AA.Upscaler.Provider = UpscalerProvider::FSR;
             s.AA.Upscaler.Quality = UpscalerQuality::Quality;
         }},
        {"msaa then taa",
         {{"WEXOR_GRAPHICS_MSAA", "8"}, {"WEXOR_GRAPHICS_TAA", "1"}},
         [](GraphicsSettings& s) {
             // The 8 samples requested by the MSAA variable do not survive: TAA is applied later
             // and puts the count back to 1.
             s.AA.Mode = AntiAliasingMode::TAA;
             s.AA.MsaaSamples = 1;
         }},
        {"a switch is exactly 1", {{"WEXOR_GRAPHICS_FXAA", "true"}, {"WEXOR_GRAPHICS_TAA", "01"}}, nullptr},
        {"fov above the range", {{"WEXOR_GRAPHICS_FOV_MULTIPLIER", "3"}}, fov(1.5f)},
        {"fov below the range", {{"WEXOR_GRAPHICS_FOV_MULTIPLIER", "0.2"}}, fov(1.0f)},
        {"fov infinite", {{"WEXOR_GRAPHICS_FOV_MULTIPLIER", "inf"}}, fov(1.5f)},
        {"fov not a number", {{"WEXOR_GRAPHICS_FOV_MULTIPLIER", "nan"}}, nullptr},
        {"texture bits",
         {{"WEXOR_VAVARE_DUMP_TEXTURES", "1"}, {"WEXOR_VAVARE_CUSTOM_TEXTURES", "0"}},
         [](GraphicsSettings& s) { s.TexturePacks.Vavare.DumpTextures = true; }},
        {"a bit is one character", {{"WEXOR_VAVARE_DUMP_TEXTURES", "true"}}, nullptr},
        {"texture folders",
         {{"WEXOR_VAVARE_LOAD_DIRECTORY", "packs"}, {"WEXOR_VAVARE_DUMP_DIRECTORY", ""}},
         [](GraphicsSettings& s) { s.TexturePacks.Vavare.LoadDirectory = "packs"; }},
        {"hash zero", {{"WEXOR_GRAPHICS_REFLECTION_TEXTURE_HASH", "0"}}, nullptr},
        {"hash not hexadecimal", {{"WEXOR_GRAPHICS_REFLECTION_TEXTURE_HASH", "xyz"}}, nullptr},
        {"hash beyond 64 bits", {{"WEXOR_GRAPHICS_REFLECTION_TEXTURE_HASH", "10000000000000000"}}, nullptr},
        {"profile names are case-sensitive",
         {{"WEXOR_GRAPHICS_REFLECTION_TEXTURE_HASH", "0x1F"}, {"WEXOR_GRAPHICS_REFLECTION_TEXTURE_PROFILE", "Water"}},
         rule(0x1F, ReflectionMaterialProfile::Polished)},
        {"metal profile",
         {{"WEXOR_GRAPHICS_REFLECTION_TEXTURE_HASH", "ffffffffffffffff"},
          {"WEXOR_GRAPHICS_REFLECTION_TEXTURE_PROFILE", "metal"}},
         rule(0xFFFFFFFFFFFFFFFFull, ReflectionMaterialProfile::Metal)},
        {"hiz debug",
         {{"WEXOR_GRAPHICS_HIZ_DEBUG", "4"}, {"WEXOR_GRAPHICS_SSSR", "1"}},
         [](GraphicsSettings& s) {
             // With both reflection variables set the mode must end as HiZ, since the debug view
             // number belongs to that mode.
             s.Effects.Reflections.Mode = ReflectionMode::HiZ;
             s.Effects.Reflections.DebugView = 4;
         }},
        {"hiz debug out of range", {{"WEXOR_GRAPHICS_HIZ_DEBUG", "5"}}, nullptr},
        {"mxao debug",
         {{"WEXOR_GRAPHICS_MXAO_DEBUG", "12"}},
         [](GraphicsSettings& s) { s.Effects.MxaoDebugView = 12; }},
        {"mxao debug out of range", {{"WEXOR_GRAPHICS_MXAO_DEBUG", "13"}}, nullptr},
        {"ao quality without ao",
         {{"WEXOR_GRAPHICS_AO_QUALITY", "1"}},
         [](GraphicsSettings& s) { s.Effects.AO.Quality = 1; }},
        {"toon material",
         {{"WEXOR_GRAPHICS_TOON_MATERIAL", "1"}},
         [](GraphicsSettings& s) { s.Effects.Toon.Mode = ToonMode::PicaMaterial; }},
        {"outline stress after toon material",
         {{"WEXOR_GRAPHICS_TOON_MATERIAL", "1"}, {"WEXOR_GRAPHICS_TOON_OUTLINE_STRESS", "1"}},
         [](GraphicsSettings& s) {
             // The stress look is applied after the material switch, so its preview mode replaces
             // PicaMaterial. The outline fields are set with it; all other toon values stay as
             // they were.
             ToonSettings& toon = s.Effects.Toon;
             toon.Mode = ToonMode::PostProcessPreview;
             toon.OutlineEnabled = true;
             toon.OutlineWidth = 3.0f;
             toon.OutlineDepthSensitivity = 8.0f;
             toon.OutlineTint = {1.0f, 0.0f, 1.0f};
             toon.OutlineOpacity = 1.0f;
         }},
    };
    for (const OverrideCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets fresh settings and a fresh decision, so no override can leak from one
        // row into the next.
        GraphicsSettings candidate = Base();
        GraphicsStartupDecision decision;
        ApplyGraphicsEnvironmentOverrides(LookupIn(c.environment), candidate, decision);
        GraphicsSettings expected = Base();
        if (c.expected) {
            c.expected(expected);
            // An accepted override also turns the preset into Custom, since the values no longer
            // match a named preset. An ignored one must leave the preset alone.
            expected.Preset = GraphicsPreset::Custom;
        }
        // Adopt is set exactly when a value was accepted; a variable that is present but malformed
        // does not count.
        EXPECT_EQ(decision.adopt, c.expected != nullptr);
        // Overrides hold for the current run, so they must not ask for the settings to be written
        // back.
        EXPECT_FALSE(decision.store);
        EXPECT_EQ(Described(candidate), Described(expected));
    }
}

TEST(GraphicsEnvironmentOverridesTest, StressLooksSetEveryValueTheyName) {
    const Environment environment = {{"WEXOR_GRAPHICS_AO_STRESS", "1"}, {"WEXOR_GRAPHICS_TOON_STRESS", "1"}};
    // Starts from plain defaults rather than Base, so what the stress looks leave alone can be
    // compared with a default ToonSettings below.
    GraphicsSettings candidate;
    GraphicsStartupDecision decision;
    ApplyGraphicsEnvironmentOverrides(LookupIn(environment), candidate, decision);
    const AmbientOcclusionSettings& ao = candidate.Effects.AO;
    EXPECT_EQ(ao.Mode, AmbientOcclusionMode::GTAO);
    EXPECT_EQ(ao.Quality, 1);
    EXPECT_EQ(ao.Radius, 12.0f);
    EXPECT_EQ(ao.DetailRadius, 3.0f);
    EXPECT_EQ(ao.Strength, 4.0f);
    EXPECT_EQ(ao.ShadowPower, 4.0f);
    EXPECT_EQ(ao.ShadowClamp, 0.72f);
    EXPECT_EQ(ao.FadeOutFrom, 0.0f);
    // The fade range is 0 to 5000 here, so both ends are written and neither is left at whatever
    // the settings held before.
    EXPECT_EQ(ao.FadeOutTo, 5000.0f);
    EXPECT_EQ(ao.Sharpness, 0.25f);
    EXPECT_EQ(ao.DetailStrength, 2.0f);
    const ToonSettings& toon = candidate.Effects.Toon;
    const ToonSettings defaults;
    EXPECT_EQ(toon.Mode, ToonMode::PostProcessPreview);
    EXPECT_EQ(toon.LightBands, 2);
    EXPECT_EQ(toon.BandSoftness, 0.0f);
    EXPECT_EQ(toon.Saturation, 0.0f);
    EXPECT_EQ(toon.ShadowTint, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(toon.ShadowStrength, 1.0f);
    EXPECT_EQ(toon.RimStrength, 2.0f);
    EXPECT_EQ(toon.RimWidth, 0.25f);
    EXPECT_EQ(toon.RimTint, (std::array<float, 3>{1.0f, 0.0f, 1.0f}));
    // LightBands drops to 2, but the level of each band is kept from the defaults. Code that reads
    // the levels must not assume they were spread again for the new count.
    EXPECT_EQ(toon.LightBandLevels, defaults.LightBandLevels);  // not recomputed for two bands
    EXPECT_EQ(candidate.Preset, GraphicsPreset::Custom);
}

TEST(GraphicsEnvironmentOverridesTest, EveryMarkerAloneControlsTheRunAndNothingElseDoes) {
    for (const std::string_view marker : kGraphicsEnvironmentMarkers) {
        // Each marker is tried alone and with an empty value, so being present is enough. The
        // override table treats an empty value quite differently: an empty render scale is ignored
        // there.
        const Environment environment = {{std::string(marker), ""}};
        EXPECT_TRUE(GraphicsEnvironmentMarkerSet(LookupIn(environment))) << marker;
    }
    // Neither name is a marker. The debug view variable does change settings, as the case table
    // shows, yet setting it does not put the run under the control of the environment.
    const Environment others = {{"WEXOR_GRAPHICS_MXAO_DEBUG", "3"}, {"KESTROWE_SAFE_PRESENTATION", "crash"}};
    EXPECT_FALSE(GraphicsEnvironmentMarkerSet(LookupIn(others)));
}

TEST(GraphicsEnvironmentOverridesTest, SafePresentationResetsTheDisplayOfAdoptedSettingsOnly) {
    GraphicsSettings stored;
    stored.Window.Mode = WindowMode::ExclusiveFullscreen;
    stored.Window.Display = 2;
    // Width, height and refresh rate in that order. Only the first two are reset later, which is
    // why the refresh rate has a value of its own to check.
    stored.Output = {3840, 2160, 144};
    stored.Presentation.VSync = false;
    stored.RenderScale = 1.5f;
    stored.AA.Mode = AntiAliasingMode::Upscaler;
    stored.AA.Upscaler.Provider = UpscalerProvider::DLSS;
    stored.AA.Upscaler.Quality = UpscalerQuality::Performance;

    // The reason contains a line break and a terminal escape sequence, so it can show whether
    // control characters reach the outputs unescaped.
    const Environment environment = {{"KESTROWE_SAFE_PRESENTATION", "ended early\n\x1b[2J"}};
    GraphicsSettings candidate = stored;
    // With adopt still false the reason is present but has no effect, and the candidate stays
    // equal to the stored settings.
    GraphicsStartupDecision decision;  // nothing loaded or overridden: no effect
    ApplySafePresentation(LookupIn(environment), candidate, decision);
    EXPECT_EQ(SerializeGraphicsSettings(candidate), SerializeGraphicsSettings(stored));
    EXPECT_FALSE(decision.store);

    const Environment empty = {{"KESTROWE_SAFE_PRESENTATION", ""}};
    // The same decision is now marked as adopted, which leaves the empty reason as the only thing
    // that can prevent the reset.
    decision.adopt = true;
    ApplySafePresentation(LookupIn(empty), candidate, decision);
    EXPECT_FALSE(decision.store);

    VuriTest::LogCapture log;
    // Both captures have to be in place before the call, since the reason is written once to
    // standard error and once to the log.
    testing::internal::CaptureStderr();
    ApplySafePresentation(LookupIn(environment), candidate, decision);
    const std::string standardError = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(decision.store);
    // Control characters appear as \x and two hex digits, so the newline in the reason turns into
    // \x0A and the only real line break is the one that ends the message. A reader of standard
    // error can therefore rely on one line per report.
    EXPECT_EQ(standardError, "KESTROWE_SAFE_PRESENTATION reason=\"ended early\\x0A\\x1B[2J\"\n");
    EXPECT_TRUE(
        log.Contains("[warning] WEXOR graphics: ended early\\x0A\\x1B[2J; display, resolution, "
                     "anti-aliasing and upscaler settings were reset to their defaults"));
    EXPECT_EQ(candidate.Window.Mode, WindowMode::Windowed);
    EXPECT_EQ(candidate.Output.Width, 1280u);
    EXPECT_EQ(candidate.Output.Height, 720u);
    // Render scale is part of the reset next to the window size: 1.5 goes back to 1, so the
    // picture is drawn at the plain 1280 by 720.
    EXPECT_EQ(candidate.RenderScale, 1.0f);
    EXPECT_EQ(candidate.AA.Mode, AntiAliasingMode::Off);
    EXPECT_EQ(candidate.AA.MsaaSamples, 1);
    // Provider and quality are reset as well, although the mode is already Off. Turning the
    // upscaler on again later thus does not bring back DLSS in its Performance setting.
    EXPECT_EQ(candidate.AA.Upscaler.Provider, UpscalerProvider::NIS);
    EXPECT_EQ(candidate.AA.Upscaler.Quality, UpscalerQuality::Quality);
    // What the reset does not name stays.
    EXPECT_EQ(candidate.Window.Display, 2u);
    EXPECT_EQ(candidate.Output.RefreshRate, 144u);
    EXPECT_FALSE(candidate.Presentation.VSync);
}

}  // namespace
}  // namespace Frelk::Wexor
