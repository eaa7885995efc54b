// The grass settings block and grass rule writers.

#include "frelk/wexor/settings/json/GrassSettingsJson.h"

#include "SettingsJsonValues.h"
#include "frelk/wexor/settings/json/SettingsNames.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;

// A braced list whose items are all pairs starting with a string becomes a JSON object, so each
// writer in this namespace returns one object keyed by member name. Floats pass through FloatJson,
// which widens them without changing the value: 0.05f is stored as 0.05000000074505806 and narrows
// back to the same float. Booleans and whole numbers go in directly and keep their own JSON kind.
json PerformanceJson(const GrassPerformanceSettings& performance) {
    // The order of the rows is free, because nlohmann::json keeps object keys sorted. The shape of
    // a row is not: one item that is not a pair with a string first would turn the whole result
    // into an array.
    return {
        {"FrustumCulling", performance.FrustumCulling},
        {"CullingClusterSize", FloatJson(performance.CullingClusterSize)},
        {"LodStartFraction", FloatJson(performance.LodStartFraction)},
        {"LodReferenceDistance", FloatJson(performance.LodReferenceDistance)},
        {"LodEndFraction", FloatJson(performance.LodEndFraction)},
        {"SegmentLodStartDistance", FloatJson(performance.SegmentLodStartDistance)},
        {"SegmentLodEndDistance", FloatJson(performance.SegmentLodEndDistance)},
        {"FarDensity", FloatJson(performance.FarDensity)},
        {"FarBladeSegments", performance.FarBladeSegments},
        {"FarTuftsEnabled", performance.FarTuftsEnabled},
        {"MidrangeClustersEnabled", performance.MidrangeClustersEnabled},
        {"MidrangeAdaptiveEnabled", performance.MidrangeAdaptiveEnabled},
        {"MidrangeAdaptiveCapacity", performance.MidrangeAdaptiveCapacity},
        {"MidrangeClusterCellExtent", FloatJson(performance.MidrangeClusterCellExtent)},
        {"MidrangeFarBladeFraction", FloatJson(performance.MidrangeFarBladeFraction)},
        {"FarTuftBladeCount", performance.FarTuftBladeCount},
        {"DrawFadeFraction", FloatJson(performance.DrawFadeFraction)},
        {"DensityFadeFraction", FloatJson(performance.DensityFadeFraction)},
        {"TuftTransitionFraction", FloatJson(performance.TuftTransitionFraction)},
        {"FarTuftDensity", FloatJson(performance.FarTuftDensity)},
        {"FarTuftSpread", FloatJson(performance.FarTuftSpread)},
        {"SegmentLodSoftness", FloatJson(performance.SegmentLodSoftness)},
    };
}

// Values are copied as they stand. Nothing here orders a minimum against its maximum or limits a
// range, so a reader of the block can't rely on BladeHeightMin being at most BladeHeightMax. Seed
// skips FloatJson and so stays an integer in the text.
json GenerationJson(const GrassGenerationSettings& generation) {
    return {
        {"InstancesPerSquareMeter", FloatJson(generation.InstancesPerSquareMeter)},
        {"MinimumSpacing", FloatJson(generation.MinimumSpacing)},
        {"Seed", generation.Seed},
        {"IndividualRandomness", FloatJson(generation.IndividualRandomness)},
        {"ClusterStrength", FloatJson(generation.ClusterStrength)},
        {"ClusterScale", FloatJson(generation.ClusterScale)},
        {"ClusterCoverage", FloatJson(generation.ClusterCoverage)},
        {"BladeHeightMin", FloatJson(generation.BladeHeightMin)},
        {"BladeHeightMax", FloatJson(generation.BladeHeightMax)},
        {"BladeWidthMin", FloatJson(generation.BladeWidthMin)},
        {"BladeWidthMax", FloatJson(generation.BladeWidthMax)},
    };
}

// The two colours become JSON arrays in component order, and their length comes from the size of
// the std::array, so a longer colour type would change the saved shape without any edit here.
json AppearanceJson(const GrassAppearanceSettings& appearance) {
    return {
        {"RootColor", FloatArrayJson(appearance.RootColor)},
        {"TipColor", FloatArrayJson(appearance.TipColor)},
        {"TextureColorInfluence", FloatJson(appearance.TextureColorInfluence)},
        {"TextureRootBrightness", FloatJson(appearance.TextureRootBrightness)},
        {"TextureTipBrightness", FloatJson(appearance.TextureTipBrightness)},
        {"HeightScale", FloatJson(appearance.HeightScale)},
        {"BladeCurvature", FloatJson(appearance.BladeCurvature)},
        {"BladeDroop", FloatJson(appearance.BladeDroop)},
        {"ShapeVariation", FloatJson(appearance.ShapeVariation)},
        {"BladeTwistDegrees", FloatJson(appearance.BladeTwistDegrees)},
        {"BladeSegments", appearance.BladeSegments},
        {"ReceiveLighting", appearance.ReceiveLighting},
        {"ToonRimEnabled", appearance.ToonRimEnabled},
        {"ToonRimFadeStart", FloatJson(appearance.ToonRimFadeStart)},
        {"ToonRimFadeEnd", FloatJson(appearance.ToonRimFadeEnd)},
        {"ReceiveFog", appearance.ReceiveFog},
    };
}

// The angle is written in degrees exactly as held, with no wrapping: 370 stays 370 and is not
// folded to 10.
json WindJson(const GrassWindSettings& wind) {
    return {
        {"DirectionDegrees", FloatJson(wind.DirectionDegrees)},
        {"Strength", FloatJson(wind.Strength)},
        {"Speed", FloatJson(wind.Speed)},
        {"SpatialScale", FloatJson(wind.SpatialScale)},
        {"GustStrength", FloatJson(wind.GustStrength)},
        {"GustFrequency", FloatJson(wind.GustFrequency)},
        {"Turbulence", FloatJson(wind.Turbulence)},
        {"Randomness", FloatJson(wind.Randomness)},
    };
}

// FieldResolution is written without the float conversion, so it prints as 256, whereas
// FieldRadius prints as 600.0.
json InteractionJson(const GrassInteractionSettings& interaction) {
    return {
        {"CollisionPush", FloatJson(interaction.CollisionPush)},
        {"VelocityResponse", FloatJson(interaction.VelocityResponse)},
        {"ColliderRadiusMultiplier", FloatJson(interaction.ColliderRadiusMultiplier)},
        {"ColliderHeightMultiplier", FloatJson(interaction.ColliderHeightMultiplier)},
        {"RecoverySeconds", FloatJson(interaction.RecoverySeconds)},
        {"Damping", FloatJson(interaction.Damping)},
        {"MaximumBend", FloatJson(interaction.MaximumBend)},
        {"FieldRadius", FloatJson(interaction.FieldRadius)},
        {"FieldResolution", interaction.FieldResolution},
        {"VerticalMargin", FloatJson(interaction.VerticalMargin)},
    };
}

// Each rectangle becomes a plain array of four numbers, not an object with named members, so
// position alone tells the edges apart.
json RectsJson(const std::vector<GrassMaskRect>& rects) {
    // Starting from json::array() matters for an empty list: a default json value is null, and
    // without a push_back it would stay null instead of [].
    json array = json::array();
    for (const GrassMaskRect& rect : rects) {
        // The order is both minimum edges, then both maximum edges. A rectangle from (0.25, 0.5)
        // to (0.75, 1) is written as [0.25, 0.5, 0.75, 1.0]; changing the order would give saved
        // files another meaning.
        array.push_back(FloatArrayJson(std::array<float, 4>{rect.uMin, rect.vMin, rect.uMax, rect.vMax}));
    }
    return array;
}

}  // namespace

// Serves both lists of the grass block: sources use the object as it is, and masks add their own
// members to it. The hash is written as text because many JSON readers hold numbers as doubles,
// which are exact only up to 2^53; 0x1a2b becomes "0000000000001a2b". An enumeration value absent
// from its table is written under the table's first name, so it does not survive a round trip.
json SerializeGrassRule(const GrassPlacementRule& rule) {
    const GrassTextureSelector& target = rule.Target;
    return {
        {"RuleId", rule.RuleId},
        {"Target",
         {
             {"AssetName", target.AssetName},
             {"Rgba8Hash", FormatTextureHash(target.Rgba8Hash)},
             {"Width", target.Width},
             {"Height", target.Height},
             {"MapperSlotMask", target.MapperSlotMask},
         }},
        {"Channel", EnumJson(kGrassChannelNames, rule.Channel)},
        {"Wrap", EnumJson(kGrassWrapNames, rule.Wrap)},
        {"Invert", rule.Invert},
        {"InputBlack", FloatJson(rule.InputBlack)},
        {"InputWhite", FloatJson(rule.InputWhite)},
        {"ResponseExponent", FloatJson(rule.ResponseExponent)},
        {"OutputBlack", FloatJson(rule.OutputBlack)},
        {"OutputWhite", FloatJson(rule.OutputWhite)},
        {"MaximumSlopeDegrees", FloatJson(rule.MaximumSlopeDegrees)},
        {"NormalOffset", FloatJson(rule.NormalOffset)},
        {"ActiveRects", RectsJson(rule.ActiveRects)},
    };
}

// The two lists are built first, since their length varies, and then moved into the fixed object
// together with the sub-blocks.
json SerializeInteractiveGrassSettings(const InteractiveGrassSettings& settings) {
    json sources = json::array();
    for (const GrassPlacementRule& rule : settings.Sources)
        sources.push_back(SerializeGrassRule(rule));
    // As with the sources, an empty list still yields a "Masks" member holding [].
    json masks = json::array();
    for (const GrassMaskRule& mask : settings.Masks) {
        // A mask is stored flat: the members of its rule and its own two sit side by side in one
        // object. A rule member named Mode or Strength would therefore be overwritten by the
        // assignments below.
        json object = SerializeGrassRule(mask.Rule);
        object["Mode"] = EnumJson(kGrassMaskModeNames, mask.Mode);
        object["Strength"] = FloatJson(mask.Strength);
        masks.push_back(std::move(object));
    }
    // The library's initializer list can take over moved values, so the lists are not copied
    // again. Both locals are spent once this object is built.
    return {
        {"Quality", EnumJson(kGrassQualityNames, settings.Quality)},
        {"Budget",
         {
             {"MaxInstancesPerRoom", settings.Budget.MaxInstancesPerRoom},
             {"DrawDistance", FloatJson(settings.Budget.DrawDistance)},
         }},
        {"Performance", PerformanceJson(settings.Performance)},
        {"Generation", GenerationJson(settings.Generation)},
        {"Appearance", AppearanceJson(settings.Appearance)},
        {"Wind", WindJson(settings.Wind)},
        {"TavikInteraction", InteractionJson(settings.TavikInteraction)},
        {"Sources", std::move(sources)},
        {"Masks", std::move(masks)},
    };
}

}  // namespace Frelk::Wexor
