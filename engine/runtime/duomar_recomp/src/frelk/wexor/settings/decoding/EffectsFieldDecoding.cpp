// Reading the "Effects" object: its field table, the effect migrations of older schemas and the
// reflection material rules.

#include "EffectsFieldDecoding.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "frelk/wexor/settings/json/SettingsNames.h"
#include "frelk/wexor/settings/lighting/ToonLightBands.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;
using Reader = SettingsObjectReader;

constexpr std::uint32_t kFirstSchemaWithToonBandProfile = 2;
// A block below this schema gets the default directional shadows whatever it contains.
constexpr std::uint32_t kFirstSchemaWithDirectionalShadows = 3;
// Inclusive bound: blocks up to and including this schema have their shadow distance and
// resolution raised.
constexpr std::uint32_t kLastSchemaWithShortShadowDistance = 11;
constexpr std::uint32_t kFirstSchemaWithAoDetailRadius = 13;
constexpr WhenAbsent kChanged = WhenAbsent::MarkChanged;

// The single-cascade mode of older blocks is the virtual shadow maps' ancestor; it also needs the
// distance and resolution of the virtual maps.
constexpr std::string_view kSingleCascadeName = "SingleCascade";

// An absent member is accepted without a correction, whereas a member of the wrong type is
// reported. In both cases the contact settings keep the values they came in with.
void DecodeContactShadows(const Reader& shadows, ContactShadowSettings& contact) {
    const json* member = shadows.Member("ContactShadows");
    if (member == nullptr) return;
    const std::string path = shadows.PathOf("ContactShadows");
    if (!member->is_object()) {
        // The path ends in ".*" because the correction concerns every field of the object, not one
        // key.
        Correct(shadows.Result(), path + ".*", "non-object value restored from defaults");
        return;
    }
    const Reader reader(*member, path, shadows.Result());
    reader.Scalar("Enabled", contact.Enabled);
    reader.Scalar("Length", contact.Length);
    reader.Scalars<float>(
        {{"SurfaceThickness", &contact.SurfaceThickness}, {"Opacity", &contact.Opacity}, {"Blur", &contact.Blur}});
    reader.Scalar("HalfResolution", contact.HalfResolution);
}

void DecodeDirectionalShadows(const Reader& effects, std::uint32_t version, DirectionalShadowSettings& shadows) {
    // Tested before the object is looked up, so a "DirectionalShadows" member in such an old block
    // is ignored rather than read.
    if (version < kFirstSchemaWithDirectionalShadows) {
        shadows = DirectionalShadowSettings{};
        return;
    }
    const std::optional<Reader> reader = effects.Child("DirectionalShadows");
    if (!reader) return;
    const json* mode = reader->Member("Mode");
    // The type is checked before the comparison, so a mode that is missing or not a string goes on
    // to the enum reader, which deals with it like any other bad value.
    const bool singleCascade = mode != nullptr && mode->is_string() && *mode == kSingleCascadeName;
    if (singleCascade) {
        // The old name is translated here and does not pass through the name table. The flag is
        // needed again below, once the other fields have been read.
        shadows.Mode = DirectionalShadowMode::VirtualShadowMaps;
    } else {
        reader->Enum("Mode", shadows.Mode, kDirectionalShadowNames);
    }
    reader->Scalar("Resolution", shadows.Resolution);
    reader->Scalars<float>({{"MaximumDistance", &shadows.MaximumDistance},
                            {"DepthBiasConstant", &shadows.DepthBiasConstant},
                            {"DepthBiasSlope", &shadows.DepthBiasSlope},
                            {"Strength", &shadows.Strength}});
    reader->Scalar("PcfRadius", shadows.PcfRadius);
    reader->ScalarIfPresent("NormalBias", shadows.NormalBias, WhenAbsent::Silent);
    DecodeContactShadows(*reader, shadows.ContactShadows);
    // Has to follow the field reads, since it overrides what they stored. A schema 11 block with
    // resolution 1024 ends with 2048 and distance 65536, while a resolution of 4096 stays. From
    // schema 12 on this happens only to a block that still names the single cascade. Bias,
    // strength and filter radius are kept as read.
    if (version <= kLastSchemaWithShortShadowDistance || singleCascade) {
        shadows.MaximumDistance = 65536.0f;
        shadows.Resolution = std::max<std::uint32_t>(shadows.Resolution, 2048);
        // The settings no longer equal the block they came from, so the result is marked as
        // changed even if the block already held these values.
        reader->Result().Changed = true;
    }
}

// Optional as a whole: a block without it is left alone.
void DecodePointShadows(const Reader& effects, PointShadowSettings& shadows) {
    const json* member = effects.Member("PointShadows");
    // A member that is not an object is treated like an absent one: no correction and no change
    // mark, and the incoming settings stay.
    if (member == nullptr || !member->is_object()) return;
    const Reader reader(*member, effects.PathOf("PointShadows"), effects.Result());
    reader.Enum("Mode", shadows.Mode, kPointShadowNames);
    reader.Scalar("Resolution", shadows.Resolution);
    reader.Scalar("MaxLights", shadows.MaxLights);
    reader.Scalars<float>({{"Range", &shadows.Range}, {"Strength", &shadows.Strength}});
}

// Called with the reader of the global illumination object, so paths in corrections nest below it.
// If the member is missing or is no object, the incoming values stay and the result is marked as
// changed.
void DecodeScreenSpaceGlobalIllumination(const Reader& gi, ScreenSpaceGlobalIlluminationSettings& screen) {
    const json* member = gi.Member("ScreenSpace");
    if (member == nullptr || !member->is_object()) {
        gi.Result().Changed = true;
        return;
    }
    const Reader reader(*member, gi.PathOf("ScreenSpace"), gi.Result());
    // Every field of this record is read as optional with the change mark, so a block that lacks
    // some of them can still be completed key by key.
    reader.ScalarIfPresent("Sections", screen.Sections, kChanged);
    reader.ScalarIfPresent("RadialCandidates", screen.RadialCandidates, kChanged);
    reader.ScalarIfPresent("Sectors", screen.Sectors, kChanged);
    reader.ScalarIfPresent("Radius", screen.Radius, kChanged);
    reader.ScalarIfPresent("Thickness", screen.Thickness, kChanged);
    reader.ScalarIfPresent("Temporal", screen.Temporal, kChanged);
    reader.ScalarIfPresent("FilterLevels", screen.FilterLevels, kChanged);
    reader.ScalarIfPresent("Validation", screen.Validation, kChanged);
    reader.ScalarIfPresent("HighlightClamp", screen.HighlightClamp, kChanged);
    // Shares its name table with the "Resolution" field of the enclosing record, so a change to
    // that table affects both.
    reader.EnumIfPresent("WorkScale", screen.WorkScale, kGlobalIlluminationResolutionNames, kChanged);
}

// Optional as a whole: a block without it gets the whole record's defaults and is written back.
void DecodeGlobalIllumination(const Reader& effects, GlobalIlluminationSettings& gi) {
    const json* member = effects.Member("GlobalIllumination");
    // A value of another type counts as missing. The defaults are assigned explicitly so that the
    // outcome does not depend on what the caller had in gi.
    if (member == nullptr || !member->is_object()) {
        gi = GlobalIlluminationSettings{};
        effects.Result().Changed = true;
        return;
    }
    const Reader reader(*member, effects.PathOf("GlobalIllumination"), effects.Result());
    reader.Enum("Mode", gi.Mode, kGlobalIlluminationNames);
    reader.Enum("Resolution", gi.Resolution, kGlobalIlluminationResolutionNames);
    reader.Scalar("DiffuseIntensity", gi.DiffuseIntensity);
    reader.ScalarIfPresent("Specular", gi.Specular, kChanged);
    // The first element spells out its pair type so that the type of the whole braced list can be
    // deduced; the remaining entries convert to it. Each pointer refers to a field of gi, so the
    // reader writes straight into the record.
    for (const auto& [key, field] : {std::pair<std::string_view, float*>{"SpecularIntensity", &gi.SpecularIntensity},
                                     {"SceneLight", &gi.SceneLight},
                                     {"KeyLight", &gi.KeyLight},
                                     {"DynamicLights", &gi.DynamicLights},
                                     {"SkyLight", &gi.SkyLight}}) {
        reader.ScalarIfPresent(key, *field, kChanged);
    }
    DecodeScreenSpaceGlobalIllumination(reader, gi.ScreenSpace);
    // Keys of earlier GI designs: the next write drops them.
    for (std::string_view obsolete : {"ReferenceRadius", "Additive", "BounceStrength", "OcclusionStrength"}) {
        // Only the presence of the key matters. Its value is not carried over to any current
        // field, and the mark is set even when all the current keys were read without trouble.
        if (reader.Member(obsolete) != nullptr) effects.Result().Changed = true;
    }
}

// Follows the same scheme as the screen-space record: with no usable object the incoming values
// stay and the result is marked as changed.
void DecodeMxao(const Reader& ao, MxaoSettings& mxao) {
    const json* member = ao.Member("Mxao");
    if (member == nullptr || !member->is_object()) {
        ao.Result().Changed = true;
        return;
    }
    const Reader reader(*member, ao.PathOf("Mxao"), ao.Result());
    reader.Enum("Method", mxao.Method, kMxaoMethodNames);
    reader.Scalars<std::uint8_t>({{"Quality", &mxao.Quality}, {"Filter", &mxao.Filter}});
    // From here on the keys are optional and carry the change mark, unlike the method, quality and
    // filter above, which use the plain readers.
    reader.ScalarIfPresent("Temporal", mxao.Temporal, kChanged);
    reader.EnumIfPresent("Normals", mxao.Normals, kMxaoNormalNames, kChanged);
    reader.ScalarIfPresent("ShadingRate", mxao.ShadingRate, kChanged);
    reader.ScalarIfPresent("IncreaseRadiusWithDistance", mxao.IncreaseRadiusWithDistance, kChanged);
    reader.ScalarIfPresent("ScreenRadius", mxao.ScreenRadius, kChanged);
    reader.ScalarIfPresent("OriginalFade", mxao.OriginalFade, kChanged);
    reader.ScalarIfPresent("FadeDistance", mxao.FadeDistance, kChanged);
}

// Returns before any migration when there is no "AO" object, so the detail radius is then not
// derived from the radius either.
void DecodeAmbientOcclusion(const Reader& effects, std::uint32_t version, AmbientOcclusionSettings& ao) {
    const std::optional<Reader> reader = effects.Child("AO");
    if (!reader) return;
    reader->Enum("Mode", ao.Mode, kAoNames);
    reader->Scalar("Quality", ao.Quality);
    reader->Scalar("Radius", ao.Radius);
    // Older blocks had one radius; the detail radius was a quarter of it.
    if (version >= kFirstSchemaWithAoDetailRadius) {
        reader->Scalar("DetailRadius", ao.DetailRadius);
    } else {
        // Depends on the radius having been read just above: a radius of 2 gives a detail radius
        // of 0.5. If that read failed, the quarter is taken of the value the radius kept.
        ao.DetailRadius = ao.Radius * 0.25f;
    }
    reader->Scalars<float>({{"Strength", &ao.Strength},
                            {"ShadowPower", &ao.ShadowPower},
                            {"ShadowClamp", &ao.ShadowClamp},
                            {"HorizonAngleThreshold", &ao.HorizonAngleThreshold}});
    reader->Scalar("BlurPassCount", ao.BlurPassCount);
    reader->Scalars<float>({{"FadeOutFrom", &ao.FadeOutFrom},
                            {"FadeOutTo", &ao.FadeOutTo},
                            {"Sharpness", &ao.Sharpness},
                            {"DetailStrength", &ao.DetailStrength}});
    DecodeMxao(*reader, ao.Mxao);
    reader->EnumIfPresent("TextureRelief", ao.TextureRelief, kAoReliefNames, kChanged);
}

// Every key is required; a failed key keeps the starting value, and the rule is kept in every case.
ReflectionMaterialRule DecodeReflectionMaterial(const Reader& reader) {
    // The starting values must all be in place before the first read, because a failed key falls
    // back on them.
    ReflectionMaterialRule rule;
    // Binary 111, so a rule whose mask cannot be read applies to texture units 0, 1 and 2.
    rule.Target.MapperSlotMask = 7;
    ApplyReflectionMaterialProfileDefaults(rule, ReflectionMaterialProfile::Water);
    reader.Scalar("RuleId", rule.RuleId);
    if (const std::optional<Reader> target = reader.Child("Target")) {
        // Read as a hash and not as a plain scalar. A rule left with a zero hash stays in the list
        // but matches no texture when the rules are resolved.
        target->Hash("ContentHash", rule.Target.ContentHash);
        target->Scalars<std::uint16_t>({{"Width", &rule.Target.Width}, {"Height", &rule.Target.Height}});
        target->Scalar("MapperSlotMask", rule.Target.MapperSlotMask);
    }
    reader.Enum("Profile", rule.Profile, kMaterialProfileNames);
    reader.Scalars<float>({{"Reflectivity", &rule.Reflectivity}, {"Roughness", &rule.Roughness}});
    return rule;
}

// The list is replaced as a whole, not merged. A missing or mistyped array leaves the incoming
// rules alone, while an empty array is valid and empties the list.
void DecodeReflectionMaterials(const Reader& reflections, std::vector<ReflectionMaterialRule>& materials) {
    GraphicsSettingsLoadResult& result = reflections.Result();
    const std::string path = reflections.PathOf("Materials");
    const json* array = FindRuleArray(reflections.Object(), "Materials");
    if (array == nullptr || !array->is_array()) {
        Correct(result, path, "missing or invalid materials array restored from defaults");
        return;
    }
    // Cleared only once the array is known to be usable; clearing earlier would lose the rules
    // that the correction above says are restored.
    materials.clear();
    // Limits how many elements are looked at, not how many are kept. With 300 elements of which
    // two among the first 256 are not objects, 254 rules remain, and elements from index 256 on do
    // not fill the gaps.
    const std::size_t count = std::min(array->size(), kMaximumReflectionMaterialRules);
    materials.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        const json& element = (*array)[index];
        // Built from the index in the array, not from the position in the list, so corrections
        // still point at the right element after an earlier one was discarded.
        std::string elementPath = ElementPath(path, index);
        if (!element.is_object()) {
            Correct(result, std::move(elementPath), "non-object rule discarded");
            continue;
        }
        // The path is moved here or in the discard branch, never both, because that branch ends
        // with continue.
        materials.push_back(DecodeReflectionMaterial(Reader(element, std::move(elementPath), result)));
    }
    // Compares the full array size, so truncation is reported even if some of the leading elements
    // were discarded. It comes after the corrections of the single elements.
    if (array->size() > kMaximumReflectionMaterialRules) {
        Correct(result, path, "reflection rules truncated to 256 entries");
    }
}

void DecodeReflections(const Reader& effects, ReflectionSettings& reflections) {
    const std::optional<Reader> reader = effects.Child("Reflections");
    if (!reader) return;
    reader->Enum("Mode", reflections.Mode, kReflectionNames);
    reader->Scalars<float>({{"Strength", &reflections.Strength},
                            {"MaxDistance", &reflections.MaxDistance},
                            {"Thickness", &reflections.Thickness},
                            {"EdgeFade", &reflections.EdgeFade}});
    reader->Scalar("MaxSteps", reflections.MaxSteps);
    reader->Scalar("RoughnessBias", reflections.RoughnessBias);
    reader->Scalar("DebugView", reflections.DebugView);
    reader->Scalar("Water", reflections.Water);
    // Materials are handled last and on their own terms: a bad array leaves the fields read above
    // untouched.
    DecodeReflectionMaterials(*reader, reflections.Materials);
}

void DecodeToon(const Reader& effects, std::uint32_t version, ToonSettings& toon) {
    const std::optional<Reader> reader = effects.Child("Toon");
    if (!reader) return;
    reader->Enum("Mode", toon.Mode, kToonNames);
    // Must be read before the profile is settled, as the even profile of older blocks is built
    // from this count.
    reader->Scalar("LightBands", toon.LightBands);
    // Older blocks had only the band count: their profile is the even one of that count.
    if (version >= kFirstSchemaWithToonBandProfile) {
        reader->Scalar("CustomLightBands", toon.CustomLightBands);
        reader->Floats("LightBandLevels", toon.LightBandLevels);
        reader->Floats("LightBandThresholds", toon.LightBandThresholds);
    } else {
        // Switched off explicitly, so that neither the incoming settings nor a stray key in an old
        // block can leave a custom profile active.
        toon.CustomLightBands = false;
        // Works on the whole record and takes the band count from it; if the count could not be
        // read, the profile follows the count the record already had.
        ResetToonLightBandProfile(toon);
    }
    reader->Scalars<float>({{"BandSoftness", &toon.BandSoftness}, {"Saturation", &toon.Saturation}});
    reader->Floats("ShadowTint", toon.ShadowTint);
    reader->Scalars<float>(
        {{"ShadowStrength", &toon.ShadowStrength}, {"RimStrength", &toon.RimStrength}, {"RimWidth", &toon.RimWidth}});
    reader->Floats("RimTint", toon.RimTint);
    reader->Scalar("OutlineEnabled", toon.OutlineEnabled);
    reader->Scalars<float>({{"OutlineWidth", &toon.OutlineWidth},
                            {"OutlineSoftness", &toon.OutlineSoftness},
                            {"OutlineDepthSensitivity", &toon.OutlineDepthSensitivity},
                            {"OutlineNormalSensitivity", &toon.OutlineNormalSensitivity}});
    reader->Floats("OutlineTint", toon.OutlineTint);
    reader->Scalar("OutlineOpacity", toon.OutlineOpacity);
}

}  // namespace

// Fills the settings in place, so they must hold sensible starting values on entry: a group that
// is missing mostly leaves them as they are. The schema version goes only to directional shadows,
// ambient occlusion and toon, whose migrations depend on it. The other groups go by which members
// are present.
void DecodeEffectsFields(const Reader& effects, std::uint32_t version, EffectsSettings& settings) {
    // Blocks from before the surface lighting modes had the game's own shading.
    if (effects.Present("SurfaceLighting", WhenAbsent::Silent)) {
        effects.Enum("SurfaceLighting", settings.SurfaceLighting, kSurfaceLightingNames);
    } else {
        // Assigned rather than left alone, because the starting value may be another mode. The
        // absence is checked silently and so does not count as a change by itself.
        settings.SurfaceLighting = SurfaceLightingMode::Native;
    }
    DecodeDirectionalShadows(effects, version, settings.DirectionalShadows);
    DecodePointShadows(effects, settings.PointShadows);
    DecodeGlobalIllumination(effects, settings.GlobalIllumination);
    DecodeAmbientOcclusion(effects, version, settings.AO);
    DecodeReflections(effects, settings.Reflections);
    DecodeToon(effects, version, settings.Toon);
}

}  // namespace Frelk::Wexor
