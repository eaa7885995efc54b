// The busy settings record, filled group by group.

#include "tests/frelk/wexor/settings/support/BusyGraphicsSettings.h"

#include <limits>
#include <string>

namespace Frelk::Wexor::Testing {
namespace {

// Casts without a range check, so the record can hold enumeration values that have no name. Code
// that reads such a field must cope with a value outside its table.
template <typename Enum>
Enum Raw(std::uint8_t value) {
    return static_cast<Enum>(value);
}

// Sets selected fields and leaves the others at the defaults of GraphicsSettings, so a changed
// default also changes the busy record.
void FillTopLevel(GraphicsSettings& settings) {
    settings.Preset = GraphicsPreset::Custom;
    settings.Window = {Raw<WindowMode>(7), 2};
    settings.Output = {3840, 2160, 144};
    // A NaN is unequal even to itself, so comparing this field with == fails even between two
    // copies of the record.
    settings.RenderScale = std::numeric_limits<float>::quiet_NaN();
    settings.AA.Mode = AntiAliasingMode::Upscaler;
    settings.AA.MsaaSamples = 8;
    settings.AA.TAA.HistoryWeight = 0.75f;
    settings.AA.Upscaler.Provider = Raw<UpscalerProvider>(9);
    settings.AA.Upscaler.Quality = UpscalerQuality::UltraPerformance;
    settings.AA.Upscaler.DlssModel = DlssModel::CNN;
    settings.FrameRate.Mode = FrameRateMode::Interpolated2x;
    settings.Presentation.VSync = false;
    settings.Camera = {1.25f, true};
    // The directory reads packs/"quoted"\dir once the C++ escapes are resolved. Both the quotes
    // and the backslash need escaping again in JSON.
    settings.TexturePacks.Vavare = {false, true, true, "packs/\"quoted\"\\dir", "dumps"};
}

void FillEffects(EffectsSettings& effects) {
    effects.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
    effects.DirectionalShadows.Mode = DirectionalShadowMode::VirtualShadowMaps;
    effects.DirectionalShadows.Resolution = 4096;
    effects.DirectionalShadows.ContactShadows.Enabled = true;
    effects.DirectionalShadows.ContactShadows.Length = 200;
    effects.PointShadows.Mode = PointShadowMode::CubeMaps;
    effects.PointShadows.MaxLights = 8;
    effects.GlobalIllumination.Mode = GlobalIlluminationMode::ScreenSpaceGI;
    effects.GlobalIllumination.ScreenSpace.RadialCandidates = 65535;
    effects.GlobalIllumination.ScreenSpace.WorkScale = Raw<GlobalIlluminationResolution>(9);
    effects.AO.Mode = AmbientOcclusionMode::MXAO;
    effects.AO.BlurPassCount = 4294967295u;
    effects.AO.Mxao.Method = Raw<MxaoMethod>(5);
    effects.AO.Mxao.Normals = MxaoNormalSource::Renderer;
    effects.AO.TextureRelief = AoReliefLevel::Strong;
    effects.MxaoDebugView = 12;
    effects.Reflections.Mode = ReflectionMode::FidelityFXSSSR;
    effects.Reflections.MaxDistance = std::numeric_limits<float>::infinity();
    // The last row puts the id, hash, size and slot mask at the top of their ranges. Its hash,
    // ~0ull, is 18446744073709551615, which neither a signed 64-bit integer nor a double can hold
    // exactly.
    effects.Reflections.Materials = {
        {1, {0x1a, 64, 32, 7}, Raw<ReflectionMaterialProfile>(4), 0.5f, 0.25f},
        {2, {2748, 128, 128, 1}, ReflectionMaterialProfile::Metal, 0.88f, 0.22f},
        {4294967295u, {~0ull, 65535, 65535, 255}, ReflectionMaterialProfile::Custom, 0.65f, 0.35f},
    };
    effects.Toon.Mode = ToonMode::PicaMaterial;
    effects.Toon.LightBands = 6;
    effects.Toon.CustomLightBands = true;
    // Six levels for the six LightBands set above, rising from 0 to 1; keep the count and the list
    // in step.
    effects.Toon.LightBandLevels = {0.0f, 0.1f, 0.3f, 0.6f, 0.8f, 1.0f};
    effects.Toon.OutlineEnabled = true;
    effects.Toon.RimTint = {0.5f, 0.25f, 0.125f};
}

void FillGrass(InteractiveGrassSettings& grass) {
    grass.Quality = Raw<GrassQuality>(9);
    grass.Budget = {150000, 600.0f};
    grass.Performance.FrustumCulling = false;
    grass.Generation.Seed = 4294967295u;
    grass.Wind.Speed = -2.5f;
    grass.TavikInteraction.FieldResolution = 256;
    grass.Appearance.BladeSegments = 12;
    grass.Appearance.TipColor = {1.0f, 0.5f, 0.0f};
    // Sources and masks are built from the same index, so rule n of both lists differs only in its
    // hash, and at index 0 not even there, as both hashes are 0.
    for (std::uint32_t index = 0; index < 256; ++index) {
        grass.Sources.push_back(BusyGrassRule(index, kSourceHashStep));
        GrassMaskRule mask;
        mask.Mode = Raw<GrassMaskMode>(static_cast<std::uint8_t>(index % 4));
        mask.Rule = BusyGrassRule(index, kMaskHashStep);
        // Cycles through 0, 0.25, 0.5, 0.75 and 1. Index 7 gives 7 % 5 = 2, so 0.5, while its mode
        // is 7 % 4 = 3.
        mask.Strength = static_cast<float>(index % 5) / 4.0f;
        grass.Masks.push_back(std::move(mask));
    }
}

}  // namespace

// Every field is computed from the arguments alone, so equal arguments give equal rules. The
// differing moduli keep the fields from repeating in step, and the divisors are powers of two, so
// the fractions are exact as floats.
GrassPlacementRule BusyGrassRule(std::uint32_t index, std::uint64_t hashStep) {
    GrassPlacementRule rule;
    rule.RuleId = index + 1;
    rule.Target.AssetName = index == 0 ? std::string() : "tex" + std::to_string(index);
    // The product is taken in 64 bits and wraps. For index 2 and kSourceHashStep it is
    // 0x3C6EF372FE94F82A, the carry being dropped.
    rule.Target.Rgba8Hash = index * hashStep;
    // Index 255 gives 255 * 257 = 65535, the largest 16-bit value; a larger index would be cut by
    // the cast.
    rule.Target.Width = static_cast<std::uint16_t>(index * 257);
    rule.Target.Height = static_cast<std::uint16_t>(1u << (index % 16));
    rule.Target.MapperSlotMask = static_cast<std::uint8_t>(index);
    rule.Channel = Raw<GrassSampleChannel>(static_cast<std::uint8_t>(index % 6));
    rule.Wrap = Raw<GrassWrapOverride>(static_cast<std::uint8_t>(index % 5));
    rule.Invert = index % 2 == 1;
    rule.InputBlack = static_cast<float>(index % 64) / 64.0f;
    // White falls from 1 to 0.78125 while black climbs to 0.984375, so some rules have black above
    // white, as at index 63.
    rule.InputWhite = 1.0f - static_cast<float>(index % 8) / 32.0f;
    rule.ResponseExponent = 0.5f + static_cast<float>(index % 4);
    rule.OutputBlack = static_cast<float>(index % 3) / 4.0f;
    rule.MaximumSlopeDegrees = 48.0f + static_cast<float>(index % 10);
    rule.NormalOffset = 0.5f * static_cast<float>(index % 5);
    // Rules whose index is a multiple of 4 get no rectangle. Index 6 gets two, the second being
    // {0.125, 0.125, 0.75, 1}.
    for (std::uint32_t j = 0; j < index % 4; ++j) {
        rule.ActiveRects.push_back({static_cast<float>(j) / 8.0f, static_cast<float>(j + 1) / 16.0f,
                                    static_cast<float>(index % 7) / 8.0f, 1.0f});
    }
    // Never written: a document carries own rules only.
    rule.TwinSampleScale = 2.0f;
    rule.TwinSampleOffset = 0.25f;
    // As ids are index + 1, this is the id of the rule before, or 0 for the first rule.
    rule.TwinSourceRuleId = index;
    return rule;
}

GraphicsSettings BusyGraphicsSettings() {
    GraphicsSettings settings;
    FillTopLevel(settings);
    FillEffects(settings.Effects);
    FillGrass(settings.Grass);
    settings.GrassSavedPreset.Quality = GrassQuality::High;
    GrassPlacementRule saved;
    saved.Target.AssetName = "saved";
    // The saved preset holds one source with nothing but a name and one default mask, so it stays
    // distinct from the full lists in Grass.
    settings.GrassSavedPreset.Sources.push_back(saved);
    settings.GrassSavedPreset.Masks.emplace_back();
    return settings;
}

}  // namespace Frelk::Wexor::Testing
