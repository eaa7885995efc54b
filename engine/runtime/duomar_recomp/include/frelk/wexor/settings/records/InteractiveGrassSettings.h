#pragma once
// Everything the user can tune about interactive grass, as one value record. The graphics settings
// hold two of them: the live block the renderer uses and the block the user saved in the grass panel.
// Members are named by their key paths in the "Grass" JSON object. The record enforces nothing: any
// value can be stored, and validation brings a live block into range.
#include <array>
#include <cstdint>
#include <vector>

#include "frelk/wexor/settings/records/GrassTextureRules.h"

namespace Frelk::Wexor {

enum class GrassQuality : std::uint8_t {
    Off = 0,  // the grass pass draws nothing
    Low = 1,
    Medium = 2,
    High = 3,
    Custom = 4,  // the values were edited by hand
};

inline constexpr std::uint8_t kMinimumGrassBladeSegments = 1;
inline constexpr std::uint8_t kMaximumGrassBladeSegments = 12;
inline constexpr float kMaximumGrassInstancesPerSquareMeter = 4096.0f;

struct GrassBudgetSettings {
    std::uint32_t MaxInstancesPerRoom = 0;  // 0: the grass pass draws nothing
    float DrawDistance = 0.0f;
};

struct GrassPerformanceSettings {
    // The distance the Lod and tuft fractions refer to; 0 or less means Budget.DrawDistance.
    float LodReferenceDistance = 0.0f;
    bool FrustumCulling = true;
    float CullingClusterSize = 300.0f;
    float LodStartFraction = 0.45f;
    float LodEndFraction = 0.8f;
    float SegmentLodStartDistance = 200.0f;
    float SegmentLodEndDistance = 800.0f;
    float FarDensity = 0.3f;
    std::uint8_t FarBladeSegments = 1;
    bool FarTuftsEnabled = true;
    bool MidrangeClustersEnabled = false;
    bool MidrangeAdaptiveEnabled = false;
    std::uint32_t MidrangeAdaptiveCapacity = 128;
    float MidrangeClusterCellExtent = 22.0f;
    float MidrangeFarBladeFraction = 0.25f;
    std::uint8_t FarTuftBladeCount = 5;
    float DrawFadeFraction = 0.15f;
    float DensityFadeFraction = 0.1f;
    float TuftTransitionFraction = 0.2f;
    float FarTuftDensity = 1.0f;
    float FarTuftSpread = 1.0f;
    float SegmentLodSoftness = 0.5f;
};

// Enters the grass placement's surface extraction and the version key of its cached placements.
struct GrassGenerationSettings {
    float InstancesPerSquareMeter = 8.0f;
    float MinimumSpacing = 8.0f;
    std::uint32_t Seed = 1;
    float IndividualRandomness = 1.0f;
    float ClusterStrength = 0.0f;
    float ClusterScale = 300.0f;
    float ClusterCoverage = 0.65f;
    float BladeHeightMin = 18.0f;
    float BladeHeightMax = 42.0f;
    float BladeWidthMin = 1.8f;
    float BladeWidthMax = 4.5f;
};

struct GrassAppearanceSettings {
    std::array<float, 3> RootColor{0.055f, 0.19f, 0.035f};
    std::array<float, 3> TipColor{0.34f, 0.72f, 0.12f};
    float TextureColorInfluence = 0.0f;
    float TextureRootBrightness = 0.65f;
    float TextureTipBrightness = 1.15f;
    float HeightScale = 1.0f;
    float BladeCurvature = 0.0f;
    float BladeDroop = 0.0f;
    float ShapeVariation = 0.0f;
    float BladeTwistDegrees = 0.0f;
    std::uint8_t BladeSegments = 2;
    bool ReceiveLighting = true;
    bool ReceiveFog = true;
    bool ToonRimEnabled = true;
    float ToonRimFadeStart = 200.0f;
    float ToonRimFadeEnd = 800.0f;
};

struct GrassWindSettings {
    float DirectionDegrees = 0.0f;
    float Strength = 0.0f;
    float Speed = 0.0f;
    float SpatialScale = 1.0f;
    float GustStrength = 0.35f;
    float GustFrequency = 0.35f;
    float Turbulence = 0.25f;
    float Randomness = 1.0f;
};

// How actors walking through grass bend it.
struct GrassInteractionSettings {
    float CollisionPush = 1.0f;
    float VelocityResponse = 0.65f;
    float ColliderRadiusMultiplier = 1.0f;
    float ColliderHeightMultiplier = 1.0f;
    float RecoverySeconds = 1.0f;
    float Damping = 1.0f;
    float MaximumBend = 0.85f;
    float FieldRadius = 600.0f;
    std::uint16_t FieldResolution = 128;
    float VerticalMargin = 12.0f;
};

struct InteractiveGrassSettings {
    GrassQuality Quality = GrassQuality::Off;
    GrassBudgetSettings Budget;
    GrassPerformanceSettings Performance;
    GrassGenerationSettings Generation;
    GrassAppearanceSettings Appearance;
    GrassWindSettings Wind;
    GrassInteractionSettings TavikInteraction;
    std::vector<GrassPlacementRule> Sources;  // at most kMaximumGrassSourceRules after validation
    std::vector<GrassMaskRule> Masks;         // at most kMaximumGrassMaskRules after validation
};

}  // namespace Frelk::Wexor
