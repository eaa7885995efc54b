// The grass smoke line's throttle over a run of frames, its text with every telemetry field, and the toon
// band value the grass pass is handed.
#include "frelk/backends/vulkan/NativePicaGrassSmokeLine.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/NativePicaDrawUniformLayout.h"

namespace Frelk {
namespace {

using Wexor::GrassRenderStatus;

TEST(NativePicaGrassSmokeLineTest, PrintsThreeTimesThenOnChangeEveryFifteenOrEveryFiveUnderLoad) {
    struct Step {
        std::uint64_t frame;
        GrassRenderStatus status;
        std::uint64_t pending;
        double cpuMs;
        bool printed;
    };
    const GrassRenderStatus off = GrassRenderStatus::Disabled;
    const GrassRenderStatus drawing = GrassRenderStatus::Drawing;
    const std::vector<Step> steps{
        {1, off, 0, 0, true},          {1, off, 0, 0, true},         {2, off, 0, 0, true},   // the first three
        {3, off, 0, 0, false},         {16, off, 0, 0, false},       {17, off, 0, 0, true},  // 15 frames after 2
        {18, drawing, 0, 0, true},                                                           // a status change
        {22, drawing, 1, 0, false},    {23, drawing, 1, 0, true},                            // 5 frames with misses
        {27, drawing, 0, 16.5, false}, {28, drawing, 0, 16.5, true},                         // 5 frames over 16 ms
        {32, drawing, 0, 16.0, false}, {43, drawing, 0, 0, true},                            // 16.0 ms is no load
    };
    NativePicaGrassSmokeState state;
    for (const Step& step : steps) {
        Wexor::GrassRenderTelemetrySnapshot snapshot;
        snapshot.frame = step.frame;
        snapshot.status = step.status;
        snapshot.pending_placements = step.pending;
        snapshot.cpu_ms = step.cpuMs;
        EXPECT_EQ(NativePicaGrassSmokeLine(state, snapshot, true, "").has_value(), step.printed)
            << "frame " << step.frame;
    }
}

TEST(NativePicaGrassSmokeLineTest, TheLineCarriesEveryField) {
    Wexor::GrassRenderTelemetrySnapshot s;
    s.frame = 90;
    s.status = GrassRenderStatus::PlacementBuilding;
    s.meshes = 1, s.textures = 2, s.rules = 3, s.masks = 4, s.matches = 5, s.scoped = 6, s.placements = 7;
    s.ready_placements = 8, s.pending_placements = 9, s.builder_pending = 10, s.clusters = 11;
    s.visibility_nodes = 12, s.candidate_clusters = 13, s.world_cache_hits = 14, s.world_cache_misses = 15;
    s.world_cache_entries = 16, s.async_builds_started = 17, s.async_builds_finished = 18, s.async_build_ms = 1.25;
    s.anchors = 19, s.evaluated = 20, s.visible_blades = 21, s.draw_calls = 22, s.workers = 23, s.compact = true;
    s.upload_bytes = 24, s.upload_copies = 25, s.upload_reused = 26, s.placement_ms = 0.5, s.selection_ms = 0.25;
    s.copy_ms = 0.125, s.cpu_ms = 2.0, s.missing_geometry = 0xAB, s.missing_content = 0xCD;
    NativePicaGrassSmokeState state;
    const std::optional<std::string> line = NativePicaGrassSmokeLine(state, s, false, "no pipeline");
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(*line,
              "WEXOR grass smoke: frame=90 status=placement is building asynchronously camera=0 meshes=1 textures=2 "
              "rules=3 masks=4 matches=5 scoped=6 placements=7 cache=8/9 pending=10 clusters=11 visibility_nodes=12 "
              "candidate_clusters=13 world_cache=14/15/16 async_build=17/18/1.250 anchors=19 evaluated=20 blades=21 "
              "draws=22 workers=23 compact=1 upload=24/25/26 place_ms=0.500 select_ms=0.250 copy_ms=0.125 "
              "cpu_ms=2.000 miss_geometry=ab miss_content=cd reason=no pipeline\n");
    EXPECT_EQ(state.reports, 1u);
    EXPECT_EQ(state.lastFrame, 90u);
    EXPECT_EQ(state.lastStatus, GrassRenderStatus::PlacementBuilding);
}

TEST(NativePicaGrassSmokeLineTest, LightBandsGiveTheBandValueOfTheToonBlock) {
    const std::vector<std::pair<std::uint8_t, float>> rows{{0, 1.0f}, {1, 1.0f}, {2, 1.0f},  {3, 2.0f},
                                                           {6, 5.0f}, {7, 5.0f}, {255, 5.0f}};
    for (const auto& [bands, value] : rows) {
        Wexor::ToonSettings toon;
        toon.LightBands = bands;
        EXPECT_EQ(Wexor::BuildToonSurfaceParameters(toon).values[0], value) << int{bands};
    }
}

}  // namespace
}  // namespace Frelk
