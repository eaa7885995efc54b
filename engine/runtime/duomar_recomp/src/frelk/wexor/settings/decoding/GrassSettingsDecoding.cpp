// Reading one grass block over the record given, with the renamed keys and legacy density controls of
// older schemas migrated.

#include "GrassSettingsDecoding.h"

#include <algorithm>
#include <optional>
#include <string>

#include "GrassRuleDecoding.h"
#include "SettingsFieldReaders.h"
#include "frelk/wexor/settings/json/SettingsNames.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;
using Reader = SettingsObjectReader;

// The two limits are counted differently: this one is inclusive, the next names the first version
// of the new layout. Version 5 therefore merges the density multiplier, versions 6 to 9 only take
// generation from the first rule, and version 10 reads the block's own "Generation".
constexpr std::uint32_t kLastSchemaWithDensityMultiplier = 5;
constexpr std::uint32_t kFirstSchemaWithSharedGeneration = 10;

// Takes the whole record because the segment distances depend on Budget.DrawDistance, which must
// already have been read. Within the function the LOD fractions have to be read before the
// distances derived from them.
void DecodePerformance(const Reader& reader, InteractiveGrassSettings& settings) {
    GrassPerformanceSettings& performance = settings.Performance;
    reader.Scalar("FrustumCulling", performance.FrustumCulling);
    reader.Scalars<float>({{"CullingClusterSize", &performance.CullingClusterSize},
                           {"LodReferenceDistance", &performance.LodReferenceDistance},
                           {"LodStartFraction", &performance.LodStartFraction},
                           {"LodEndFraction", &performance.LodEndFraction}});
    // Blocks from before the segment distances derive them from the fractions; the key is still
    // reported as missing below. The product of two floats is exact in double precision, so only an
    // overflow differs from the float product: it saturates instead of becoming infinite.
    const double drawDistance = settings.Budget.DrawDistance;
    // With a draw distance of 1000 and a start fraction of 0.5, a block without this key gets 500.
    // Only absence triggers this: a key that is present but unusable leaves the earlier distance
    // in place. Each of the two distances is decided on its own.
    if (reader.Member("SegmentLodStartDistance") == nullptr) {
        performance.SegmentLodStartDistance = SaturatedFloat(drawDistance * performance.LodStartFraction);
    }
    if (reader.Member("SegmentLodEndDistance") == nullptr) {
        performance.SegmentLodEndDistance = SaturatedFloat(drawDistance * performance.LodEndFraction);
    }
    // Must follow the derivation: a stored distance then overrides the derived one, and an absent
    // one leaves it standing.
    reader.Scalars<float>({{"SegmentLodStartDistance", &performance.SegmentLodStartDistance},
                           {"SegmentLodEndDistance", &performance.SegmentLodEndDistance},
                           {"FarDensity", &performance.FarDensity}});
    reader.Scalar("FarBladeSegments", performance.FarBladeSegments);
    reader.Scalars<bool>({{"FarTuftsEnabled", &performance.FarTuftsEnabled},
                          {"MidrangeClustersEnabled", &performance.MidrangeClustersEnabled},
                          {"MidrangeAdaptiveEnabled", &performance.MidrangeAdaptiveEnabled}});
    reader.Scalar("MidrangeAdaptiveCapacity", performance.MidrangeAdaptiveCapacity);
    reader.Scalars<float>({{"MidrangeClusterCellExtent", &performance.MidrangeClusterCellExtent},
                           {"MidrangeFarBladeFraction", &performance.MidrangeFarBladeFraction}});
    reader.Scalar("FarTuftBladeCount", performance.FarTuftBladeCount);
    // These keys may be missing without an issue being recorded, and the field then keeps its
    // value. The first pair is written out in full because the list's element type is deduced from
    // it; the braced pairs after it give no type of their own.
    for (const auto& [key, field] :
         {std::pair<std::string_view, float*>{"DrawFadeFraction", &performance.DrawFadeFraction},
          {"DensityFadeFraction", &performance.DensityFadeFraction},
          {"TuftTransitionFraction", &performance.TuftTransitionFraction},
          {"FarTuftDensity", &performance.FarTuftDensity},
          {"FarTuftSpread", &performance.FarTuftSpread},
          {"SegmentLodSoftness", &performance.SegmentLodSoftness}}) {
        reader.ScalarIfPresent(key, *field, WhenAbsent::Silent);
    }
}

// Depends on no other section and on no schema version, unlike the performance section. Moving a
// read changes only the order in which issues are listed.
void DecodeAppearance(const Reader& reader, GrassAppearanceSettings& appearance) {
    reader.Floats("RootColor", appearance.RootColor);
    reader.Floats("TipColor", appearance.TipColor);
    reader.Scalars<float>({{"TextureColorInfluence", &appearance.TextureColorInfluence},
                           {"TextureRootBrightness", &appearance.TextureRootBrightness},
                           {"TextureTipBrightness", &appearance.TextureTipBrightness},
                           {"HeightScale", &appearance.HeightScale},
                           {"BladeCurvature", &appearance.BladeCurvature},
                           {"BladeDroop", &appearance.BladeDroop},
                           {"ShapeVariation", &appearance.ShapeVariation},
                           {"BladeTwistDegrees", &appearance.BladeTwistDegrees}});
    reader.Scalar("BladeSegments", appearance.BladeSegments);
    reader.Scalars<bool>({{"ReceiveLighting", &appearance.ReceiveLighting},
                          {"ReceiveFog", &appearance.ReceiveFog},
                          {"ToonRimEnabled", &appearance.ToonRimEnabled}});
    // The two ends of the fade are read independently; nothing here makes the start lie before the
    // end.
    reader.Scalars<float>(
        {{"ToonRimFadeStart", &appearance.ToonRimFadeStart}, {"ToonRimFadeEnd", &appearance.ToonRimFadeEnd}});
}

void DecodeWind(const Reader& reader, GrassWindSettings& wind) {
    reader.Scalars<float>({{"DirectionDegrees", &wind.DirectionDegrees},
                           {"Strength", &wind.Strength},
                           {"Speed", &wind.Speed},
                           {"SpatialScale", &wind.SpatialScale},
                           {"GustStrength", &wind.GustStrength},
                           {"GustFrequency", &wind.GustFrequency},
                           {"Turbulence", &wind.Turbulence},
                           {"Randomness", &wind.Randomness}});
}

// Keys that are absent leave the fields of the record passed in, so a partial object changes only
// what it names.
void DecodeInteraction(const Reader& reader, GrassInteractionSettings& interaction) {
    reader.Scalars<float>({{"CollisionPush", &interaction.CollisionPush},
                           {"VelocityResponse", &interaction.VelocityResponse},
                           {"ColliderRadiusMultiplier", &interaction.ColliderRadiusMultiplier},
                           {"ColliderHeightMultiplier", &interaction.ColliderHeightMultiplier},
                           {"RecoverySeconds", &interaction.RecoverySeconds},
                           {"Damping", &interaction.Damping},
                           {"MaximumBend", &interaction.MaximumBend},
                           {"FieldRadius", &interaction.FieldRadius}});
    reader.Scalar("FieldResolution", interaction.FieldResolution);
    reader.Scalar("VerticalMargin", interaction.VerticalMargin);
}

// Blocks from before schema 10 kept generation settings per placement rule; the first rule's became
// the block's.
void DecodeGeneration(const Reader& grass, const json* rules, std::uint32_t version,
                      GrassGenerationSettings& generation) {
    // From version 10 on, the rule array is not consulted, even if "Generation" is missing; the
    // settings then stay as they were.
    if (version >= kFirstSchemaWithSharedGeneration) {
        if (const std::optional<Reader> reader = grass.Child("Generation")) {
            DeserializeGrassGeneration(reader->Object(), generation, version, reader->Path(), grass.Result());
        }
        return;
    }
    // The emptiness test has to come before front(), which is undefined on an empty array. Leaving
    // here records nothing: ReadGrassPlacementRules later reports an unusable array or a first
    // element that is not an object.
    if (rules == nullptr || !rules->is_array() || rules->empty() || !rules->front().is_object()) return;
    // Issues are filed under "Generation", where the values now live, although they are read from
    // the first rule.
    const std::string path = grass.PathOf("Generation");
    // Only element 0 counts; generation values in later rules are dropped. The version is passed
    // on, so a block of version 5 or less also has its density multiplier merged.
    DeserializeGrassGeneration(rules->front(), generation, version, path, grass.Result());
    Correct(grass.Result(), path, "per-source generation settings unified from the first grass source");
}

}  // namespace

// Serves both layouts: `object` is either the block's "Generation" or the first placement rule of
// an older block. Fields are updated in place, so absent keys keep the earlier values.
void DeserializeGrassGeneration(const json& object, GrassGenerationSettings& generation, std::uint32_t version,
                                std::string_view path, GraphicsSettingsLoadResult& result) {
    const Reader reader(object, std::string(path), result);
    const bool legacy = version <= kLastSchemaWithDensityMultiplier;
    // Read before the multiplier, which scales whatever density stands here, including one kept
    // from the base record when the key is missing.
    reader.Scalar("InstancesPerSquareMeter", generation.InstancesPerSquareMeter);
    if (legacy) {
        // The old multiplier scaled the density; the product is the physical density, within its range.
        float multiplier = 1.0f;
        // The presence test keeps a missing multiplier from being reported; it then stays 1 and
        // leaves the density unchanged apart from the clamp.
        if (reader.Member("DensityMultiplier") != nullptr) reader.Scalar("DensityMultiplier", multiplier);
        // A density of 40 with a multiplier of 1.5 gives 60, or the maximum if that is lower; a
        // multiplier of -2 gives -80, which becomes 0.
        generation.InstancesPerSquareMeter =
            std::clamp(generation.InstancesPerSquareMeter * multiplier, 0.0f, kMaximumGrassInstancesPerSquareMeter);
        // Recorded for every block of these versions, even one without a multiplier.
        Correct(result, reader.PathOf("InstancesPerSquareMeter"),
                "legacy density controls merged into one physical density");
    }
    reader.Scalar("MinimumSpacing", generation.MinimumSpacing);
    reader.Scalar("Seed", generation.Seed);
    reader.Scalars<float>({{"IndividualRandomness", &generation.IndividualRandomness},
                           {"ClusterStrength", &generation.ClusterStrength},
                           {"ClusterScale", &generation.ClusterScale},
                           {"ClusterCoverage", &generation.ClusterCoverage}});
    // The old cluster seed is not carried over: "Seed", read above, stands, and the issue tells
    // that the other value was dropped.
    if (legacy && reader.Member("ClusterSeed") != nullptr) {
        Correct(result, reader.PathOf("Seed"), "legacy cluster seed replaced by the unified distribution seed");
    }
    reader.Scalars<float>({{"BladeHeightMin", &generation.BladeHeightMin},
                           {"BladeHeightMax", &generation.BladeHeightMax},
                           {"BladeWidthMin", &generation.BladeWidthMin},
                           {"BladeWidthMax", &generation.BladeWidthMax}});
    // Only the presence of the old cap matters. Its number is not converted into
    // MaxInstancesPerRoom, which comes from "Budget" alone.
    if (legacy && reader.Member("MaximumInstancesPerMesh") != nullptr) {
        Correct(result, reader.PathOf("MaximumInstancesPerMesh"), "legacy per-mesh cap replaced by the room budget");
    }
}

// Reads the sections in a fixed order over the record given, and a missing section generally
// leaves its part of the record alone. Masks are the exception, since their list is emptied first.
// The order carries two dependencies on the draw distance and otherwise sets the order of the
// issues.
void DeserializeInteractiveGrassSettings(const json& grass, InteractiveGrassSettings& settings,
                                         std::string_view basePath, std::uint32_t version,
                                         GraphicsSettingsLoadResult& result) {
    const Reader reader(grass, std::string(basePath), result);
    // A quality level names a set of values; reading it stores the level alone.
    reader.Enum("Quality", settings.Quality, kGrassQualityNames);
    // Must precede the performance section: the draw distance is the starting LOD reference
    // distance and the factor for derived segment distances.
    if (const std::optional<Reader> budget = reader.Child("Budget")) {
        budget->Scalar("MaxInstancesPerRoom", settings.Budget.MaxInstancesPerRoom);
        budget->Scalar("DrawDistance", settings.Budget.DrawDistance);
    }
    // Blocks without a reference distance of their own refer to the draw distance.
    settings.Performance.LodReferenceDistance = settings.Budget.DrawDistance;
    // Without a "Performance" object no segment distance is derived, so those keep their earlier
    // values, while the reference distance has already been set to the draw distance.
    if (const std::optional<Reader> performance = reader.Child("Performance")) {
        DecodePerformance(*performance, settings);
    }
    ReadGrassMaskRules(reader, settings.Masks);
    const std::string_view rulesKey = GrassPlacementRulesKey(version);
    // Looked up once and used twice, for the older generation settings and for the sources, so
    // both see the same array. It may be null or not an array; both users test for that.
    const json* rules = FindRuleArray(grass, rulesKey);
    // Works on the JSON array and not on settings.Sources, so it does not matter that the sources
    // are replaced only at the end.
    DecodeGeneration(reader, rules, version, settings.Generation);
    if (const std::optional<Reader> appearance = reader.Child("Appearance")) {
        DecodeAppearance(*appearance, settings.Appearance);
    }
    if (const std::optional<Reader> wind = reader.Child("Wind")) DecodeWind(*wind, settings.Wind);
    if (const std::optional<Reader> interaction = reader.Child("TavikInteraction")) {
        DecodeInteraction(*interaction, settings.TavikInteraction);
    }
    ReadGrassPlacementRules(reader, rulesKey, rules, version, settings.Sources);
}

}  // namespace Frelk::Wexor
