// The grass quality presets.

#include "frelk/wexor/settings/grass/GrassQualityPreset.h"

#include <gtest/gtest.h>

#include "frelk/wexor/settings/json/GrassSettingsJson.h"
#include "tests/frelk/wexor/settings/support/BusyGraphicsSettings.h"

namespace Frelk::Wexor {
namespace {

// A block whose values match no preset, with the switches a preset must leave alone flipped.
InteractiveGrassSettings HandTunedGrass() {
    InteractiveGrassSettings grass = Testing::BusyGraphicsSettings().Grass;
    // The culling and reference distance values set below differ from what each level writes, so a
    // preset that skips one of them is caught.
    grass.Quality = GrassQuality::Custom;
    grass.Performance.FrustumCulling = false;
    grass.Performance.CullingClusterSize = 42.0f;
    // From here on, only the reference distance belongs to the preset; the other values must come
    // through unchanged.
    grass.Performance.FarTuftsEnabled = false;
    grass.Performance.MidrangeClustersEnabled = true;
    grass.Performance.DrawFadeFraction = 0.5f;
    grass.Performance.LodReferenceDistance = 7.0f;
    grass.Generation.InstancesPerSquareMeter = 99.0f;
    // Eight blade segments leave room for the two far segments of High, so the cap tested further
    // down does not interfere here.
    grass.Appearance.BladeSegments = 8;
    grass.Wind.Strength = 3.0f;
    grass.TavikInteraction.Damping = 0.1f;
    return grass;
}

TEST(GrassQualityPresetTest, LevelsSetTheirValuesAndNothingElse) {
    struct Case {
        GrassQuality level;
        std::uint32_t instances;
        float drawDistance, lodStart, lodEnd, farDensity, segmentStart, segmentEnd;
    };
    // The segment distances are the draw distance times the LOD fractions: Low gives 600 * 0.35 =
    // 210 and 600 * 0.65 = 390, High gives 2000 * 0.6 = 1200 and 2000 * 0.9 = 1800. Changing a
    // draw distance or fraction means changing these too.
    const Case cases[] = {
        {GrassQuality::Low, 25000, 600.0f, 0.35f, 0.65f, 0.15f, 210.0f, 390.0f},
        {GrassQuality::Medium, 75000, 1200.0f, 0.45f, 0.8f, 0.3f, 540.0f, 960.0f},
        {GrassQuality::High, 150000, 2000.0f, 0.6f, 0.9f, 0.55f, 1200.0f, 1800.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << int(c.level));
        const InteractiveGrassSettings before = HandTunedGrass();
        InteractiveGrassSettings grass = before;
        ApplyGrassQualityPreset(grass, c.level);

        // Everything the preset owns, set by hand on a copy of the old block: the rest must be equal.
        InteractiveGrassSettings expected = before;
        expected.Quality = c.level;
        expected.Budget = {c.instances, c.drawDistance};
        expected.Performance.FrustumCulling = true;
        expected.Performance.CullingClusterSize = 300.0f;
        // The reference distance follows the draw distance, so the LOD fractions are measured
        // against the range the level really draws.
        expected.Performance.LodReferenceDistance = c.drawDistance;
        expected.Performance.LodStartFraction = c.lodStart;
        expected.Performance.LodEndFraction = c.lodEnd;
        expected.Performance.FarDensity = c.farDensity;
        expected.Performance.FarBladeSegments = c.level == GrassQuality::High ? 2 : 1;
        expected.Performance.SegmentLodStartDistance = c.segmentStart;
        expected.Performance.SegmentLodEndDistance = c.segmentEnd;
        // Comparing the serialized blocks covers each field the writer emits, so a stray change to
        // wind or interaction fails as well. Fields that are not written would go unnoticed.
        EXPECT_EQ(SerializeInteractiveGrassSettings(grass), SerializeInteractiveGrassSettings(expected));
        EXPECT_FALSE(grass.Performance.FarTuftsEnabled);

        // Applying the same level twice must give the same block, so no value may be scaled from
        // its previous state.
        InteractiveGrassSettings again = grass;
        ApplyGrassQualityPreset(again, c.level);
        EXPECT_EQ(SerializeInteractiveGrassSettings(again), SerializeInteractiveGrassSettings(grass));
    }
}

TEST(GrassQualityPresetTest, HighKeepsFarSegmentsWithinTheBladeSegments) {
    // High uses the smaller of two and the blade segments: 8 gives 2, 1 gives 1, and 0 stays 0 and
    // is not raised to 1.
    for (const auto& [segments, far] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{8, 2}, std::pair{0, 0}}) {
        InteractiveGrassSettings grass;
        grass.Appearance.BladeSegments = static_cast<std::uint8_t>(segments);
        ApplyGrassQualityPreset(grass, GrassQuality::High);
        EXPECT_EQ(grass.Performance.FarBladeSegments, far) << "blade segments " << segments;
    }
}

TEST(GrassQualityPresetTest, OffAndCustomRecordOnlyTheLevel) {
    // The value cast from 9 is handled like Off and Custom: it is stored as given, neither clamped
    // nor rejected, and no tuning value moves.
    for (GrassQuality level : {GrassQuality::Off, GrassQuality::Custom, static_cast<GrassQuality>(9)}) {
        const InteractiveGrassSettings before = HandTunedGrass();
        InteractiveGrassSettings grass = before;
        ApplyGrassQualityPreset(grass, level);
        EXPECT_EQ(grass.Quality, level);
        InteractiveGrassSettings expected = before;
        expected.Quality = level;
        EXPECT_EQ(SerializeInteractiveGrassSettings(grass), SerializeInteractiveGrassSettings(expected));
    }
}

}  // namespace
}  // namespace Frelk::Wexor
