// The grass quality presets: each level's budget, draw distance and level-of-detail values.

#include "frelk/wexor/settings/grass/GrassQualityPreset.h"

#include <algorithm>

namespace Frelk::Wexor {
namespace {

// The values of a level that do not depend on the current settings; the far blade segments do, so
// ApplyGrassQualityPreset works them out. Both fractions are shares of `drawDistance`, the start
// below the end.
struct GrassQualityValues {
    std::uint32_t maxInstancesPerRoom;
    float drawDistance;
    float lodStartFraction;
    float lodEndFraction;
    float farDensity;
};

// The rows are filled by position, so reordering the struct's members would silently swap the
// floats.
constexpr GrassQualityValues kLow{25000, 600.0f, 0.35f, 0.65f, 0.15f};
constexpr GrassQualityValues kMedium{75000, 1200.0f, 0.45f, 0.8f, 0.3f};
constexpr GrassQualityValues kHigh{150000, 2000.0f, 0.6f, 0.9f, 0.55f};

}  // namespace

void ApplyGrassQualityPreset(InteractiveGrassSettings& settings, GrassQuality level) {
    settings.Quality = level;
    const GrassQualityValues* values = nullptr;
    std::uint8_t farBladeSegments = 1;
    switch (level) {
        case GrassQuality::Low:
            values = &kLow;
            break;
        case GrassQuality::Medium:
            values = &kMedium;
            break;
        case GrassQuality::High:
            values = &kHigh;
            // Far blades never get more segments than the near ones: 5 near segments give 2, and 1
            // gives 1. A later change of BladeSegments is not followed until the preset is applied
            // again.
            farBladeSegments = std::min<std::uint8_t>(settings.Appearance.BladeSegments, 2);
            break;
        default:
            return;  // Off and Custom only record the level
    }
    GrassPerformanceSettings& performance = settings.Performance;
    performance.FrustumCulling = true;
    performance.CullingClusterSize = 300.0f;
    settings.Budget.MaxInstancesPerRoom = values->maxInstancesPerRoom;
    settings.Budget.DrawDistance = values->drawDistance;
    performance.LodStartFraction = values->lodStartFraction;
    performance.LodEndFraction = values->lodEndFraction;
    performance.FarDensity = values->farDensity;
    performance.FarBladeSegments = farBladeSegments;
    // These three derive from the draw distance stored above, so they must come after it. High
    // gives 0.6 * 2000 = 1200 and 0.9 * 2000 = 1800.
    performance.LodReferenceDistance = settings.Budget.DrawDistance;
    performance.SegmentLodStartDistance = performance.LodStartFraction * settings.Budget.DrawDistance;
    performance.SegmentLodEndDistance = performance.LodEndFraction * settings.Budget.DrawDistance;
}

}  // namespace Frelk::Wexor
