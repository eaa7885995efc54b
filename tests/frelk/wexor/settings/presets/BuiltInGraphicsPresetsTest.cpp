// The built-in presets: the Enhanced document against the preset's table of values, Toon over the
// defaults, Authentic as validation enforces it, and what selecting a preset keeps of the current settings.
#include "frelk/wexor/settings/presets/BuiltInGraphicsPresets.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/settings/service/GraphicsSettingsService.h"
#include "tests/vuri/support/TempDir.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;

// On a difference, the JSON patch from the expected to the actual document names the keys concerned.
void ExpectSameDocument(const GraphicsSettings& actual, const GraphicsSettings& expected) {
    // Comparing the serialized documents covers every member the serializer writes without listing
    // them here. A member it does not write goes unnoticed.
    const json actualDocument = SerializeGraphicsSettings(actual);
    const json expectedDocument = SerializeGraphicsSettings(expected);
    // The texts are compared, which is stricter than comparing JSON values: 1 and 1.0 are equal as
    // values but differ as text. In such a case the patch is empty and the two dumps show the
    // difference. The patch is built only on failure.
    EXPECT_EQ(actualDocument.dump(), expectedDocument.dump()) << json::diff(expectedDocument, actualDocument).dump(1);
}

// The Enhanced preset as its table states it: these values, every other one at its default.
GraphicsSettings EnhancedTableSettings() {
    // Starts from the defaults, so a new member needs a line here only if the preset gives it a
    // value of its own.
    GraphicsSettings settings;
    settings.Preset = GraphicsPreset::Enhanced;
    settings.AA.Upscaler.Provider = UpscalerProvider::DLSS;
    settings.AA.Upscaler.Quality = UpscalerQuality::UltraPerformance;
    settings.AA.Upscaler.DlssModel = DlssModel::Transformer;
    settings.FrameRate.Mode = FrameRateMode::Interpolated2x;
    settings.Camera.FovMultiplier = 1.1f;

    // This and the aliases below must be references; writing to a copy would leave the returned
    // settings at their defaults.
    EffectsSettings& effects = settings.Effects;
    effects.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
    effects.DirectionalShadows.Mode = DirectionalShadowMode::VirtualShadowMaps;
    effects.DirectionalShadows.MaximumDistance = 6550.0f;
    effects.DirectionalShadows.PcfRadius = 2;
    effects.DirectionalShadows.Strength = 1.0f;
    effects.PointShadows.Mode = PointShadowMode::CubeMaps;
    GlobalIlluminationSettings& gi = effects.GlobalIllumination;
    gi.DiffuseIntensity = 0.06f;
    gi.SceneLight = 0.0f;
    gi.KeyLight = 1.6f;
    gi.DynamicLights = 0.35f;
    gi.SkyLight = 0.2f;
    gi.SpecularIntensity = 0.0f;
    AmbientOcclusionSettings& ao = effects.AO;
    ao.Mode = AmbientOcclusionMode::MXAO;
    ao.Quality = 1;
    ao.Radius = 1.54f;
    ao.DetailRadius = 0.05f;
    ao.FadeOutFrom = 0.0f;
    ao.FadeOutTo = 3000.0f;
    ao.Mxao.Method = MxaoMethod::SolidAngle;
    ao.Mxao.Quality = 0;
    ao.Mxao.Filter = 2;
    ao.Mxao.Temporal = true;
    ao.Mxao.ShadingRate = 1;
    ao.Mxao.IncreaseRadiusWithDistance = true;
    ao.Mxao.FadeDistance = 0.359f;

    InteractiveGrassSettings& grass = settings.Grass;
    // The quality level does not stand in for the numbers: the budget and the other grass values
    // are part of the table and are stated one by one.
    grass.Quality = GrassQuality::Custom;
    grass.Budget.MaxInstancesPerRoom = 500000;
    grass.Budget.DrawDistance = 50000.0f;
    GrassPerformanceSettings& performance = grass.Performance;
    performance.LodReferenceDistance = 2282.0f;
    performance.CullingClusterSize = 25.0f;
    performance.LodStartFraction = 0.32f;
    performance.LodEndFraction = 0.32f;
    performance.SegmentLodStartDistance = 501.0f;
    performance.SegmentLodEndDistance = 1000.0f;
    performance.FarDensity = 1.0f;
    performance.FarTuftBladeCount = 4;
    performance.DensityFadeFraction = 1.0f;
    performance.TuftTransitionFraction = 0.48f;
    performance.FarTuftDensity = 2.0f;
    performance.SegmentLodSoftness = 0.75f;
    GrassGenerationSettings& generation = grass.Generation;
    generation.InstancesPerSquareMeter = 1048.8f;
    generation.MinimumSpacing = 0.6f;
    generation.IndividualRandomness = 0.0f;
    generation.BladeHeightMin = 7.68f;
    generation.BladeHeightMax = 12.51f;
    generation.BladeWidthMax = 1.94f;
    GrassAppearanceSettings& appearance = grass.Appearance;
    // There is no tolerance in the comparison, so each literal has to round to the same 32-bit
    // float as the number in the preset's document.
    appearance.RootColor = {0.09882352f, 0.19f, 0.035f};
    appearance.TipColor = {0.42f, 0.72f, 0.12f};
    appearance.TextureColorInfluence = 0.22f;
    appearance.TextureRootBrightness = 2.87f;
    appearance.TextureTipBrightness = 4.0f;
    appearance.HeightScale = 1.15f;
    appearance.BladeCurvature = 0.64f;
    appearance.BladeDroop = 0.35f;
    appearance.ShapeVariation = 0.38f;
    appearance.BladeTwistDegrees = 141.0f;
    appearance.BladeSegments = 5;
    grass.Wind.Strength = 0.56f;
    grass.Wind.Speed = 2.84f;
    grass.Wind.Turbulence = 0.42f;
    grass.Wind.Randomness = 0.44f;
    GrassInteractionSettings& interaction = grass.TavikInteraction;
    interaction.CollisionPush = 1.66f;
    interaction.VelocityResponse = 0.87f;
    interaction.ColliderRadiusMultiplier = 1.19f;
    interaction.ColliderHeightMultiplier = 1.69f;
    interaction.Damping = 1.46f;
    interaction.FieldResolution = 256;
    interaction.VerticalMargin = 69.0f;
    return settings;
}

TEST(BuiltInGraphicsPresetsTest, EnhancedDocumentDecodesToTheTable) {
    // Checks the decoded document itself; the next line checks that the service hands out the same
    // settings for the preset.
    ExpectSameDocument(EnhancedPresetSettings(), EnhancedTableSettings());
    ExpectSameDocument(GraphicsSettingsService::Preset(GraphicsPreset::Enhanced), EnhancedTableSettings());
    // Equal addresses mean that both calls return a reference to one object, so the document is
    // not decoded into a new one for each caller.
    EXPECT_EQ(&EnhancedPresetSettings(), &EnhancedPresetSettings());
}

// Python's own JSON parser and `struct` check the text: schema, preset name, no host-owned member, and
// every number exactly a 32-bit float.
TEST(BuiltInGraphicsPresetsTest, EnhancedDocumentPassesThePythonCheck) {
    const vuri_test::TempDir folder;
    const std::string path = folder.File("enhanced.json");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the other process opens it. Binary mode keeps the line ends as they are in the
    // document.
    std::ofstream(path, std::ios::binary) << EnhancedPresetDocument();
    // Each path is put in quotes so that a folder with spaces in its name stays one argument.
    const std::string command = std::string("\"") + WEXOR_SETTINGS_PYTHON + "\" \"" + WEXOR_SETTINGS_SCRIPT_DIR +
                                "/check_enhanced_preset.py\" \"" + path + "\"";
    // The script reports its verdict through the exit status, zero being success. On failure the
    // command is printed so that it can be run by hand.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(BuiltInGraphicsPresetsTest, ToonSetsItsValuesOverTheDefaults) {
    // Stating a value here pins it, whatever its default is: if a default changes later, the
    // members listed below keep their expected values.
    GraphicsSettings expected;
    expected.Preset = GraphicsPreset::Toon;
    expected.AA.Mode = AntiAliasingMode::FXAA;
    expected.FrameRate.Mode = FrameRateMode::Interpolated2x;
    expected.Effects.DirectionalShadows.Mode = DirectionalShadowMode::VirtualShadowMaps;
    expected.Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    expected.Effects.AO.Quality = 1;
    expected.Effects.Toon.Mode = ToonMode::PostProcessPreview;
    InteractiveGrassSettings& grass = expected.Grass;
    grass.Quality = GrassQuality::Medium;
    grass.Budget.MaxInstancesPerRoom = 75000;
    grass.Budget.DrawDistance = 1200.0f;
    grass.Performance.LodReferenceDistance = 1200.0f;
    grass.Performance.FrustumCulling = true;
    grass.Performance.CullingClusterSize = 300.0f;
    grass.Performance.LodStartFraction = 0.45f;
    grass.Performance.LodEndFraction = 0.8f;
    // The two segment distances match the fractions above applied to the reference distance of
    // 1200: 0.45 * 1200 = 540 and 0.8 * 1200 = 960. They are separate members, so changing one of
    // these numbers does not move the others.
    grass.Performance.SegmentLodStartDistance = 540.0f;
    grass.Performance.SegmentLodEndDistance = 960.0f;
    grass.Performance.FarDensity = 0.3f;
    grass.Performance.FarBladeSegments = 1;
    grass.Wind.DirectionDegrees = 35.0f;
    grass.Wind.Strength = 0.35f;
    grass.Wind.Speed = 1.2f;
    ExpectSameDocument(GraphicsSettingsService::Preset(GraphicsPreset::Toon), expected);
}

TEST(BuiltInGraphicsPresetsTest, AuthenticAndCustomAreTheDefaults) {
    // Custom differs from the defaults in its preset name alone. Authentic is compared with
    // untouched settings, so it is also the preset that new settings name.
    GraphicsSettings custom;
    custom.Preset = GraphicsPreset::Custom;
    ExpectSameDocument(GraphicsSettingsService::Preset(GraphicsPreset::Custom), custom);
    ExpectSameDocument(GraphicsSettingsService::Preset(GraphicsPreset::Authentic), GraphicsSettings{});

    // Surface lighting first becomes NativePBR under every capability; the Authentic override then
    // restores every effect and grass value.
    const GraphicsSettingsValidation validation = GraphicsSettingsService::Validate(
        GraphicsSettingsService::Preset(GraphicsPreset::Authentic), AllAvailableGraphicsCapabilities());
    // Validation must give Authentic back unchanged; a value left over from an intermediate step
    // would show up in the patch.
    ExpectSameDocument(validation.Settings, GraphicsSettings{});
}

// A current setup of its own: display, texture packs, grass rules and reflection materials belong to the host.
GraphicsSettings HostSetup() {
    GraphicsSettings current;
    current.Preset = GraphicsPreset::Custom;
    current.Window.Mode = WindowMode::Borderless;
    current.Output = {2560, 1440, 144};
    current.Presentation.VSync = false;
    current.TexturePacks.Vavare.LoadDirectory = "packs";
    // Empty entries are enough, since only the presence and number of the rules matter to the
    // test.
    current.Grass.Sources.resize(2);
    current.GrassSavedPreset.Quality = GrassQuality::High;
    current.Effects.Reflections.Materials.resize(1);
    // The render scale and the field of view are not the host's: they differ from the presets'
    // values to show that selecting a preset replaces them.
    current.RenderScale = 1.5f;
    current.Camera.FovMultiplier = 0.9f;
    return current;
}

TEST(BuiltInGraphicsPresetsTest, SelectingAPresetKeepsTheHostSetup) {
    const GraphicsSettings current = HostSetup();
    // Custom is left out of the loop because selecting it keeps the current look instead of
    // replacing it; it is checked at the end.
    for (const GraphicsPreset preset : {GraphicsPreset::Authentic, GraphicsPreset::Enhanced, GraphicsPreset::Toon}) {
        SCOPED_TRACE(static_cast<int>(preset));
        const GraphicsSettings selected = GraphicsSettingsService::PresetForCurrent(preset, current);
        // In KeepHostOwnedSettings the first argument supplies the look and the second the host's
        // options. Swapping them would keep the current look and take the display setup from the
        // preset.
        ExpectSameDocument(
            selected, GraphicsSettingsService::KeepHostOwnedSettings(GraphicsSettingsService::Preset(preset), current));
        EXPECT_EQ(selected.Output.Width, 2560u);
        EXPECT_EQ(selected.Output.Height, 1440u);
        EXPECT_FALSE(selected.Presentation.VSync);
        EXPECT_EQ(selected.Grass.Sources.size(), 2u);
        // The name comes from the selected preset, not from the current settings, which say
        // Custom.
        EXPECT_EQ(selected.Preset, preset);
        EXPECT_EQ(selected.RenderScale, 1.0f);  // not host-owned: from the preset
    }
    // The preset's 1.1 wins over the current 0.9, as the field of view belongs to the look.
    EXPECT_EQ(GraphicsSettingsService::PresetForCurrent(GraphicsPreset::Enhanced, current).Camera.FovMultiplier, 1.1f);
    // The saved grass block is the user's; only the Enhanced preset's own copy holds the defaults.
    EXPECT_EQ(GraphicsSettingsService::PresetForCurrent(GraphicsPreset::Enhanced, current).GrassSavedPreset.Quality,
              GrassQuality::High);

    // Equal to the current settings except for its preset name, which selecting Custom has to
    // change back.
    GraphicsSettings custom = current;
    custom.Preset = GraphicsPreset::Toon;
    const GraphicsSettings kept = GraphicsSettingsService::PresetForCurrent(GraphicsPreset::Custom, custom);
    // Equality with the current settings covers the look too: the render scale stays 1.5 here,
    // where the other presets reset it to 1.0.
    ExpectSameDocument(kept, current);
}

}  // namespace
}  // namespace Frelk::Wexor
