// The "Graphics" JSON writer: every group's members in key order.

#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"

#include "SettingsJsonValues.h"
#include "frelk/wexor/settings/json/GrassSettingsJson.h"
#include "frelk/wexor/settings/json/SettingsNames.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;

// nlohmann turns a braced list into an object only when each element is a pair that starts with a
// string, so every entry here must keep that form. Enum fields are written by name: renumbering an
// enum leaves stored documents readable, but a name dropped from its table makes ReadEnumValue
// refuse the old text.
json AntiAliasingJson(const AntiAliasingSettings& aa) {
    return {
        {"Mode", EnumJson(kAaNames, aa.Mode)},
        {"MsaaSamples", aa.MsaaSamples},
        {"TAA",
         {
             {"HistoryWeight", FloatJson(aa.TAA.HistoryWeight)},
             {"ClampExpansion", FloatJson(aa.TAA.ClampExpansion)},
             {"Sharpness", FloatJson(aa.TAA.Sharpness)},
         }},
        {"Upscaler",
         {
             {"Provider", EnumJson(kUpscalerProviderNames, aa.Upscaler.Provider)},
             {"Quality", EnumJson(kUpscalerQualityNames, aa.Upscaler.Quality)},
             {"Sharpness", FloatJson(aa.Upscaler.Sharpness)},
             {"DlssModel", EnumJson(kDlssModelNames, aa.Upscaler.DlssModel)},
         }},
    };
}

// Everything is written whatever Mode is, so switching the shadows off does not lose their tuning.
// Length is passed as it is while its neighbours go through FloatJson, so its JSON kind follows
// the field's own type.
json DirectionalShadowsJson(const DirectionalShadowSettings& shadows) {
    const ContactShadowSettings& contact = shadows.ContactShadows;
    return {
        {"Mode", EnumJson(kDirectionalShadowNames, shadows.Mode)},
        {"Resolution", shadows.Resolution},
        {"MaximumDistance", FloatJson(shadows.MaximumDistance)},
        {"DepthBiasConstant", FloatJson(shadows.DepthBiasConstant)},
        {"DepthBiasSlope", FloatJson(shadows.DepthBiasSlope)},
        {"Strength", FloatJson(shadows.Strength)},
        {"PcfRadius", shadows.PcfRadius},
        {"NormalBias", FloatJson(shadows.NormalBias)},
        {"ContactShadows",
         {
             {"Enabled", contact.Enabled},
             {"Length", contact.Length},
             {"SurfaceThickness", FloatJson(contact.SurfaceThickness)},
             {"Opacity", FloatJson(contact.Opacity)},
             {"Blur", FloatJson(contact.Blur)},
             {"HalfResolution", contact.HalfResolution},
         }},
    };
}

// Resolution and MaxLights are not passed through FloatJson. The unsigned readers refuse
// floating-point numbers even when whole, so a count written as 4.0 would come back as a
// correction.
json PointShadowsJson(const PointShadowSettings& shadows) {
    return {
        {"Mode", EnumJson(kPointShadowNames, shadows.Mode)},
        {"Resolution", shadows.Resolution},
        {"MaxLights", shadows.MaxLights},
        {"Range", FloatJson(shadows.Range)},
        {"Strength", FloatJson(shadows.Strength)},
    };
}

// Resolution and the nested WorkScale share one name table, so an entry added or renamed there
// changes what both keys can hold. The ScreenSpace values are written in every mode, not just when
// that method is selected.
json GlobalIlluminationJson(const GlobalIlluminationSettings& gi) {
    const ScreenSpaceGlobalIlluminationSettings& screen = gi.ScreenSpace;
    return {
        {"Mode", EnumJson(kGlobalIlluminationNames, gi.Mode)},
        {"Resolution", EnumJson(kGlobalIlluminationResolutionNames, gi.Resolution)},
        {"DiffuseIntensity", FloatJson(gi.DiffuseIntensity)},
        {"SceneLight", FloatJson(gi.SceneLight)},
        {"KeyLight", FloatJson(gi.KeyLight)},
        {"DynamicLights", FloatJson(gi.DynamicLights)},
        {"SkyLight", FloatJson(gi.SkyLight)},
        {"Specular", gi.Specular},
        {"SpecularIntensity", FloatJson(gi.SpecularIntensity)},
        {"ScreenSpace",
         {
             {"Sections", screen.Sections},
             {"RadialCandidates", screen.RadialCandidates},
             {"Sectors", screen.Sectors},
             {"Radius", FloatJson(screen.Radius)},
             {"Thickness", FloatJson(screen.Thickness)},
             {"Temporal", screen.Temporal},
             {"FilterLevels", screen.FilterLevels},
             {"Validation", screen.Validation},
             {"WorkScale", EnumJson(kGlobalIlluminationResolutionNames, screen.WorkScale)},
             {"HighlightClamp", FloatJson(screen.HighlightClamp)},
         }},
    };
}

// Only Method and Normals are stored as names. The other settings are plain values, so changing
// what one of their numbers means would reinterpret stored documents without any correction being
// recorded.
json MxaoJson(const MxaoSettings& mxao) {
    return {
        {"Method", EnumJson(kMxaoMethodNames, mxao.Method)},
        {"Quality", mxao.Quality},
        {"Filter", mxao.Filter},
        {"Temporal", mxao.Temporal},
        {"Normals", EnumJson(kMxaoNormalNames, mxao.Normals)},
        {"ShadingRate", mxao.ShadingRate},
        {"IncreaseRadiusWithDistance", mxao.IncreaseRadiusWithDistance},
        {"ScreenRadius", FloatJson(mxao.ScreenRadius)},
        {"OriginalFade", mxao.OriginalFade},
        {"FadeDistance", FloatJson(mxao.FadeDistance)},
    };
}

// The Mxao block is nested here and written even when Mode selects another method, so its values
// survive a change of mode and back.
json AmbientOcclusionJson(const AmbientOcclusionSettings& ao) {
    return {
        {"Mode", EnumJson(kAoNames, ao.Mode)},
        {"Quality", ao.Quality},
        {"Radius", FloatJson(ao.Radius)},
        {"DetailRadius", FloatJson(ao.DetailRadius)},
        {"Strength", FloatJson(ao.Strength)},
        {"ShadowPower", FloatJson(ao.ShadowPower)},
        {"ShadowClamp", FloatJson(ao.ShadowClamp)},
        {"HorizonAngleThreshold", FloatJson(ao.HorizonAngleThreshold)},
        {"BlurPassCount", ao.BlurPassCount},
        {"FadeOutFrom", FloatJson(ao.FadeOutFrom)},
        {"FadeOutTo", FloatJson(ao.FadeOutTo)},
        {"Sharpness", FloatJson(ao.Sharpness)},
        {"DetailStrength", FloatJson(ao.DetailStrength)},
        {"Mxao", MxaoJson(ao.Mxao)},
        {"TextureRelief", EnumJson(kAoReliefNames, ao.TextureRelief)},
    };
}

// The hash is written as text because ReadHash marks the result changed when it meets an integer;
// a number here would cause another write after each load. Width, Height and MapperSlotMask stay
// numbers beside it, as they belong to the same target.
json ReflectionMaterialJson(const ReflectionMaterialRule& rule) {
    return {
        {"RuleId", rule.RuleId},
        {"Target",
         {
             {"ContentHash", FormatTextureHash(rule.Target.ContentHash)},
             {"Width", rule.Target.Width},
             {"Height", rule.Target.Height},
             {"MapperSlotMask", rule.Target.MapperSlotMask},
         }},
        {"Profile", EnumJson(kMaterialProfileNames, rule.Profile)},
        {"Reflectivity", FloatJson(rule.Reflectivity)},
        {"Roughness", FloatJson(rule.Roughness)},
    };
}

json ReflectionsJson(const ReflectionSettings& reflections) {
    // Starts as an explicit array because a default json is null: with no rules the loop adds
    // nothing, and the key would then hold null instead of []. The rules keep their order from the
    // settings.
    json materials = json::array();
    for (const ReflectionMaterialRule& rule : reflections.Materials)
        materials.push_back(ReflectionMaterialJson(rule));
    // The finished array is moved in, so `materials` must not be used after this statement.
    return {
        {"Mode", EnumJson(kReflectionNames, reflections.Mode)},
        {"Strength", FloatJson(reflections.Strength)},
        {"MaxDistance", FloatJson(reflections.MaxDistance)},
        {"Thickness", FloatJson(reflections.Thickness)},
        {"EdgeFade", FloatJson(reflections.EdgeFade)},
        {"MaxSteps", reflections.MaxSteps},
        {"RoughnessBias", FloatJson(reflections.RoughnessBias)},
        {"DebugView", reflections.DebugView},
        {"Water", reflections.Water},
        {"Materials", std::move(materials)},
    };
}

// The band levels and thresholds are written in full, whatever LightBands and CustomLightBands
// say. ReadFloatSpan accepts an array only at the exact length of its field, so resizing one of
// these arrays makes it refuse the stored ones as a whole, not just the extra entries.
json ToonJson(const ToonSettings& toon) {
    return {
        {"Mode", EnumJson(kToonNames, toon.Mode)},
        {"LightBands", toon.LightBands},
        {"CustomLightBands", toon.CustomLightBands},
        {"LightBandLevels", FloatArrayJson(toon.LightBandLevels)},
        {"LightBandThresholds", FloatArrayJson(toon.LightBandThresholds)},
        {"BandSoftness", FloatJson(toon.BandSoftness)},
        {"Saturation", FloatJson(toon.Saturation)},
        {"ShadowTint", FloatArrayJson(toon.ShadowTint)},
        {"ShadowStrength", FloatJson(toon.ShadowStrength)},
        {"RimStrength", FloatJson(toon.RimStrength)},
        {"RimWidth", FloatJson(toon.RimWidth)},
        {"RimTint", FloatArrayJson(toon.RimTint)},
        {"OutlineEnabled", toon.OutlineEnabled},
        {"OutlineWidth", FloatJson(toon.OutlineWidth)},
        {"OutlineSoftness", FloatJson(toon.OutlineSoftness)},
        {"OutlineDepthSensitivity", FloatJson(toon.OutlineDepthSensitivity)},
        {"OutlineNormalSensitivity", FloatJson(toon.OutlineNormalSensitivity)},
        {"OutlineTint", FloatArrayJson(toon.OutlineTint)},
        {"OutlineOpacity", FloatJson(toon.OutlineOpacity)},
    };
}

// MxaoDebugView has no key in the block and is left out on purpose.
json EffectsJson(const EffectsSettings& effects) {
    // Each group is built by its own function and nested under its key. A settings field gets into
    // the document only if it is listed in one of these functions, so one that is added without a
    // key is silently lost at the next write.
    return {
        {"SurfaceLighting", EnumJson(kSurfaceLightingNames, effects.SurfaceLighting)},
        {"DirectionalShadows", DirectionalShadowsJson(effects.DirectionalShadows)},
        {"PointShadows", PointShadowsJson(effects.PointShadows)},
        {"GlobalIllumination", GlobalIlluminationJson(effects.GlobalIllumination)},
        {"AO", AmbientOcclusionJson(effects.AO)},
        {"Reflections", ReflectionsJson(effects.Reflections)},
        {"Toon", ToonJson(effects.Toon)},
    };
}

// The pack has its own object one level down, so another pack could be added beside it without its
// keys clashing. Both directories are written as stored, with no path handling here.
json TexturePacksJson(const TexturePackSettings& packs) {
    const VavareTexturePackSettings& vavare = packs.Vavare;
    return {
        {"Vavare",
         {
             {"AdaptiveTextureMemory", vavare.AdaptiveTextureMemory},
             {"DumpTextures", vavare.DumpTextures},
             {"LoadCustomTextures", vavare.LoadCustomTextures},
             {"LoadDirectory", vavare.LoadDirectory},
             {"DumpDirectory", vavare.DumpDirectory},
         }},
    };
}

}  // namespace

// Builds a whole new document from the settings and carries nothing over from one read earlier, so
// keys unknown to the settings do not survive a load and save. Both grass blocks go through the
// same function and therefore have the same shape.
json SerializeGraphicsSettings(const GraphicsSettings& settings) {
    // The version is the constant and not a value kept from loading, so migrated settings are
    // written as the current schema; a change to the keys below has to stay in step with it.
    // Groups with a single member, such as FrameRate, need the double braces: with one pair,
    // {"Mode", name} would become an array of two texts instead of an object.
    return {
        {"SchemaVersion", kGraphicsSettingsSchemaVersion},
        {"Preset", EnumJson(kPresetNames, settings.Preset)},
        {"Window",
         {
             {"Mode", EnumJson(kWindowNames, settings.Window.Mode)},
             {"Display", settings.Window.Display},
         }},
        {"Output",
         {
             {"Width", settings.Output.Width},
             {"Height", settings.Output.Height},
             {"RefreshRate", settings.Output.RefreshRate},
         }},
        {"RenderScale", FloatJson(settings.RenderScale)},
        {"AA", AntiAliasingJson(settings.AA)},
        // Value 1 always writes as "Interpolated2x": the table lists it before its older name.
        {"FrameRate", {{"Mode", EnumJson(kFrameRateNames, settings.FrameRate.Mode)}}},
        {"Presentation", {{"VSync", settings.Presentation.VSync}}},
        {"Camera",
         {
             {"FovMultiplier", FloatJson(settings.Camera.FovMultiplier)},
             {"ExtendedDrawDistance", settings.Camera.ExtendedDrawDistance},
         }},
        {"Grass", SerializeInteractiveGrassSettings(settings.Grass)},
        {"GrassSavedPreset", SerializeInteractiveGrassSettings(settings.GrassSavedPreset)},
        {"Effects", EffectsJson(settings.Effects)},
        {"TexturePacks", TexturePacksJson(settings.TexturePacks)},
    };
}

}  // namespace Frelk::Wexor
