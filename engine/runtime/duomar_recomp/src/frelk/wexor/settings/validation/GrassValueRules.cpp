// The scalar value rules of the interactive grass block: budget, performance, appearance, wind, interaction.

#include "GrassValueRules.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "SettingsValueRules.h"
#include "frelk/wexor/settings/json/SettingsNames.h"

namespace Frelk::Wexor {
namespace {

constexpr float kMaximumGrassDistance = 50000.0f;
// Limits the start of the rim fade; its end may lie one unit higher. A start at the very top,
// 100000, thus still leaves the end a valid range, from 100001 to 100001.
constexpr float kMaximumToonRimFade = 100000.0f;

// Has to run before NormalizePerformance, which may take the draw distance repaired here as its
// reference distance.
void NormalizeBudget(InteractiveGrassSettings& grass, const InteractiveGrassSettings& defaults) {
    AtMost<std::uint32_t>(grass.Budget.MaxInstancesPerRoom, 500000);
    Clamp(grass.Budget.DrawDistance, 0.0f, kMaximumGrassDistance, defaults.Budget.DrawDistance);
}

void NormalizePerformance(InteractiveGrassSettings& grass, const InteractiveGrassSettings& defaults) {
    GrassPerformanceSettings& performance = grass.Performance;
    const GrassPerformanceSettings& d = defaults.Performance;
    // Zero, negative or NaN: the fractions refer to the draw distance.
    if (performance.LodReferenceDistance > 0.0f) {
        // A positive distance is the user's own and is only brought into range, so 0.5 becomes 1
        // and does not fall back to the draw distance.
        Clamp(performance.LodReferenceDistance, 1.0f, kMaximumGrassDistance, d.LodReferenceDistance);
    } else {
        // The floor of 1 matters when the draw distance is 0, which the budget allows: the
        // reference distance then becomes 1 and never zero. A draw distance of 4000 is taken over
        // as it is.
        performance.LodReferenceDistance = std::fmax(grass.Budget.DrawDistance, 1.0f);
    }
    Clamp(performance.CullingClusterSize, 10.0f, 5000.0f, d.CullingClusterSize);
    Clamp(performance.LodStartFraction, 0.0f, 1.0f, d.LodStartFraction);
    // The lower bound is the start repaired on the line above, so the order of the two lines
    // matters. A start of 0.6 with an end of 0.4 gives 0.6 for both; the two may be equal, so code
    // using the span must expect a width of zero.
    Clamp(performance.LodEndFraction, performance.LodStartFraction, 1.0f, d.LodEndFraction);
    Clamp(performance.FarDensity, 0.01f, 1.0f, d.FarDensity);
    performance.FarTuftBladeCount = std::clamp<std::uint8_t>(performance.FarTuftBladeCount, 2, 9);
    ClampFinite(performance.DrawFadeFraction, 0.0f, 1.0f, d.DrawFadeFraction);
    ClampFinite(performance.DensityFadeFraction, 0.0f, 1.0f, d.DensityFadeFraction);
    ClampFinite(performance.TuftTransitionFraction, 0.0f, 1.0f, d.TuftTransitionFraction);
    ClampFinite(performance.FarTuftDensity, 0.1f, 4.0f, d.FarTuftDensity);
    performance.MidrangeAdaptiveCapacity = std::clamp<std::uint32_t>(performance.MidrangeAdaptiveCapacity, 50, 10000);
    ClampFinite(performance.MidrangeClusterCellExtent, 1.0f, 100.0f, d.MidrangeClusterCellExtent);
    ClampFinite(performance.MidrangeFarBladeFraction, 0.02f, 1.0f, d.MidrangeFarBladeFraction);
    ClampFinite(performance.FarTuftSpread, 0.25f, 4.0f, d.FarTuftSpread);
    ClampFinite(performance.SegmentLodSoftness, 0.0f, 1.0f, d.SegmentLodSoftness);
    Clamp(performance.SegmentLodStartDistance, 0.0f, 10000.0f, d.SegmentLodStartDistance);
    // Follows the same pattern as the fractions: start 800 and end 500 become 800 and 800.
    Clamp(performance.SegmentLodEndDistance, performance.SegmentLodStartDistance, 10000.0f, d.SegmentLodEndDistance);
}

// Takes the whole grass block and not just the appearance, because the blade segment count also
// limits a field of the performance group.
void NormalizeAppearance(InteractiveGrassSettings& grass, const InteractiveGrassSettings& defaults) {
    GrassAppearanceSettings& appearance = grass.Appearance;
    const GrassAppearanceSettings& d = defaults.Appearance;
    ClampEach(appearance.RootColor, 0.0f, 1.0f, d.RootColor);
    ClampEach(appearance.TipColor, 0.0f, 1.0f, d.TipColor);
    Clamp(appearance.TextureColorInfluence, 0.0f, 1.0f, d.TextureColorInfluence);
    Clamp(appearance.TextureRootBrightness, 0.0f, 4.0f, d.TextureRootBrightness);
    Clamp(appearance.TextureTipBrightness, 0.0f, 4.0f, d.TextureTipBrightness);
    Clamp(appearance.HeightScale, 0.05f, 8.0f, d.HeightScale);
    // The start must be settled first, since both branches below compute the end from it.
    ClampFinite(appearance.ToonRimFadeStart, 0.0f, kMaximumToonRimFade, d.ToonRimFadeStart);
    // The rim fade ends at least one unit after it starts.
    if (!std::isfinite(appearance.ToonRimFadeEnd)) {
        // An end that is not finite is placed 600 units after the start instead of at the default,
        // which could lie before the start. A start of 1000 gives 1600; a start of 99900 would
        // give 100500 and is held at 100001.
        appearance.ToonRimFadeEnd = std::fmin(appearance.ToonRimFadeStart + 600.0f, kMaximumToonRimFade + 1.0f);
    } else {
        // A finite end at or before the start is pushed just past it: start 500 and end 200 give
        // 501.
        Clamp(appearance.ToonRimFadeEnd, appearance.ToonRimFadeStart + 1.0f, kMaximumToonRimFade + 1.0f,
              d.ToonRimFadeEnd);
    }
    Clamp(appearance.BladeCurvature, 0.0f, 2.0f, d.BladeCurvature);
    Clamp(appearance.BladeDroop, 0.0f, 0.95f, d.BladeDroop);
    Clamp(appearance.ShapeVariation, 0.0f, 1.0f, d.ShapeVariation);
    Clamp(appearance.BladeTwistDegrees, 0.0f, 180.0f, d.BladeTwistDegrees);
    appearance.BladeSegments =
        std::clamp(appearance.BladeSegments, kMinimumGrassBladeSegments, kMaximumGrassBladeSegments);
    // The far blades are limited by the near count clamped just above, so this cannot move into
    // NormalizePerformance, which runs earlier and would see the unrepaired count.
    CountInOneTo(grass.Performance.FarBladeSegments, appearance.BladeSegments);
}

void NormalizeWind(GrassWindSettings& wind, const GrassWindSettings& d) {
    // Negative, NaN and +infinity have no direction to keep: they point along 0 degrees.
    if (!(wind.DirectionDegrees >= 0.0f) || std::isinf(wind.DirectionDegrees)) wind.DirectionDegrees = 0.0f;
    // Wraps whole turns into the range from 0 up to but excluding 360: 725 becomes 5 and 360
    // becomes 0. Infinity has to be gone by now, because fmod of an infinite value is NaN.
    wind.DirectionDegrees = std::fmod(wind.DirectionDegrees, 360.0f);
    Clamp(wind.Strength, 0.0f, 4.0f, d.Strength);
    Clamp(wind.Speed, 0.0f, 10.0f, d.Speed);
    Clamp(wind.SpatialScale, 0.01f, 100.0f, d.SpatialScale);
    Clamp(wind.GustStrength, 0.0f, 4.0f, d.GustStrength);
    Clamp(wind.GustFrequency, 0.01f, 4.0f, d.GustFrequency);
    Clamp(wind.Turbulence, 0.0f, 2.0f, d.Turbulence);
    Clamp(wind.Randomness, 0.0f, 1.0f, d.Randomness);
}

void NormalizeInteraction(GrassInteractionSettings& interaction, const GrassInteractionSettings& d) {
    // The only resolutions the interaction field may have; a value between them moves to the
    // closest entry, so 100 becomes 128 and 1000 becomes 256.
    static constexpr std::array<std::uint16_t, 4> kFieldResolutions{32, 64, 128, 256};
    Clamp(interaction.CollisionPush, 0.0f, 4.0f, d.CollisionPush);
    Clamp(interaction.VelocityResponse, 0.0f, 3.0f, d.VelocityResponse);
    Clamp(interaction.ColliderRadiusMultiplier, 0.1f, 5.0f, d.ColliderRadiusMultiplier);
    Clamp(interaction.ColliderHeightMultiplier, 0.1f, 5.0f, d.ColliderHeightMultiplier);
    Clamp(interaction.RecoverySeconds, 0.05f, 30.0f, d.RecoverySeconds);
    Clamp(interaction.Damping, 0.1f, 4.0f, d.Damping);
    Clamp(interaction.MaximumBend, 0.05f, 2.0f, d.MaximumBend);
    Clamp(interaction.FieldRadius, 100.0f, 2500.0f, d.FieldRadius);
    SnapToNearest(interaction.FieldResolution, kFieldResolutions);
    Clamp(interaction.VerticalMargin, 0.0f, 300.0f, d.VerticalMargin);
}

void NormalizeGeneration(GrassGenerationSettings& generation, const GrassGenerationSettings& d) {
    Clamp(generation.InstancesPerSquareMeter, 0.0f, kMaximumGrassInstancesPerSquareMeter, d.InstancesPerSquareMeter);
    Clamp(generation.MinimumSpacing, 0.0f, 1000.0f, d.MinimumSpacing);
    Clamp(generation.IndividualRandomness, 0.0f, 1.0f, d.IndividualRandomness);
    Clamp(generation.ClusterStrength, 0.0f, 1.0f, d.ClusterStrength);
    Clamp(generation.ClusterScale, 1.0f, 10000.0f, d.ClusterScale);
    Clamp(generation.ClusterCoverage, 0.01f, 1.0f, d.ClusterCoverage);
    Clamp(generation.BladeHeightMin, 0.01f, 2000.0f, d.BladeHeightMin);
    // The repaired minimum is the lower bound, so a minimum of 30 with a maximum of 10 ends as 30
    // and 30, which gives blades of one height. The widths below work the same way.
    Clamp(generation.BladeHeightMax, generation.BladeHeightMin, 2000.0f, d.BladeHeightMax);
    Clamp(generation.BladeWidthMin, 0.01f, 500.0f, d.BladeWidthMin);
    Clamp(generation.BladeWidthMax, generation.BladeWidthMin, 500.0f, d.BladeWidthMax);
}

}  // namespace

void NormalizeGrassValues(InteractiveGrassSettings& grass) {
    // Built once and shared by all calls; the helpers receive it as const and read their fallback
    // values from it.
    static const InteractiveGrassSettings kDefaults;
    KeepInTable(grass.Quality, kGrassQualityNames, kDefaults.Quality);
    NormalizeBudget(grass, kDefaults);
    // Must stay between the budget and the appearance: it reads the draw distance from the first,
    // and the second finishes its far blade segment count.
    NormalizePerformance(grass, kDefaults);
    NormalizeAppearance(grass, kDefaults);
    NormalizeWind(grass.Wind, kDefaults.Wind);
    NormalizeInteraction(grass.TavikInteraction, kDefaults.TavikInteraction);
    NormalizeGeneration(grass.Generation, kDefaults.Generation);
}

}  // namespace Frelk::Wexor
