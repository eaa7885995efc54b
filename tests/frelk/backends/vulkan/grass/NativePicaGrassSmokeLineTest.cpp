// The grass smoke line's throttle over a run of frames, its text with every telemetry field, and the toon
// band value the grass pass is handed.
#include "frelk/backends/vulkan/NativePicaGrassSmokeLine.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/draw/NativePicaDrawUniformLayout.h"

namespace Frelk {
namespace {

using Wexor::GrassRenderStatus;

// One state object runs through all the steps, so each expectation depends on the last step that
// printed. Adding or moving a step changes the distances of those after it.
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
    // Distances count from the last printed frame, not from the last call: 16 is 14 frames after 2
    // and stays silent, 17 is 15 after it and prints. Under load five frames are enough: 22 is 4
    // after 18, 23 is 5 after it, and 28 is 5 after 23. Frame 43 prints without load because it is
    // 15 after 28.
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
    // Each counter gets its own number, so two fields swapped in the format would show as a
    // mismatch.
    s.meshes = 1, s.textures = 2, s.rules = 3, s.masks = 4, s.matches = 5, s.scoped = 6, s.placements = 7;
    s.ready_placements = 8, s.pending_placements = 9, s.builder_pending = 10, s.clusters = 11;
    s.visibility_nodes = 12, s.candidate_clusters = 13, s.builder_ready_hits = 14, s.builder_misses = 15;
    s.builder_entries = 16, s.builder_builds = 17, s.builder_failures = 18, s.build_ms = 1.25;
    s.anchors = 19, s.evaluated = 20, s.visible_blades = 21, s.draw_calls = 22, s.workers = 23, s.gpu_compaction = true;
    s.upload_bytes = 24, s.dynamic_upload_bytes = 25, s.static_upload_bytes = 26, s.placement_ms = 0.5;
    // The times are exact binary fractions, so three decimals print them without rounding: 0.125
    // stays 0.125 and 1.25 becomes 1.250. The two miss values print as lowercase hex without a
    // prefix, 0xAB as ab.
    s.selection_ms = 0.25, s.upload_ms = 0.125, s.cpu_ms = 2.0, s.miss_geometry = 0xAB, s.miss_content = 0xCD;
    // Fields the line does not print stay out of it.
    s.cluster_instances = 901, s.cluster_blades = 902, s.prepared_draw_clusters = 903, s.large_draw_clusters = 904;
    s.maximum_cluster_members = 905, s.capacity_limited_ranges = 906, s.prepared = true;
    NativePicaGrassSmokeState state;
    const std::optional<std::string> line = NativePicaGrassSmokeLine(state, s, false, "no pipeline");
    ASSERT_TRUE(line.has_value());
    // The comparison covers labels, order, decimals and the closing newline, so a change to the
    // format must be made here too. camera=0 comes from the false argument, not from a snapshot
    // field.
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

// Each field that took another name prints at the position its predecessor had: one field at a time is
// set and must show up exactly there.
TEST(NativePicaGrassSmokeLineTest, RenamedFieldsPrintAtTheirLinePositions) {
    using Snapshot = Wexor::GrassRenderTelemetrySnapshot;
    // The setters are lambdas without captures, which convert to plain function pointers. Each
    // text starts and ends with a space, so it cannot match inside a longer label or a longer
    // number.
    const struct {
        const char* name;
        void (*set)(Snapshot&);
        const char* text;
    } rows[] = {
        {"builder_ready_hits", [](Snapshot& s) { s.builder_ready_hits = 7; }, " world_cache=7/0/0 "},
        {"builder_misses", [](Snapshot& s) { s.builder_misses = 7; }, " world_cache=0/7/0 "},
        {"builder_entries", [](Snapshot& s) { s.builder_entries = 7; }, " world_cache=0/0/7 "},
        {"builder_builds", [](Snapshot& s) { s.builder_builds = 7; }, " async_build=7/0/0.000 "},
        {"builder_failures", [](Snapshot& s) { s.builder_failures = 7; }, " async_build=0/7/0.000 "},
        {"build_ms", [](Snapshot& s) { s.build_ms = 7.0; }, " async_build=0/0/7.000 "},
        {"dynamic_upload_bytes", [](Snapshot& s) { s.dynamic_upload_bytes = 7; }, " upload=0/7/0 "},
        {"static_upload_bytes", [](Snapshot& s) { s.static_upload_bytes = 7; }, " upload=0/0/7 "},
        {"upload_ms", [](Snapshot& s) { s.upload_ms = 7.0; }, " copy_ms=7.000 "},
        {"gpu_compaction", [](Snapshot& s) { s.gpu_compaction = true; }, " compact=1 "},
        {"miss_geometry", [](Snapshot& s) { s.miss_geometry = 0x7f; }, " miss_geometry=7f "},
        {"miss_content", [](Snapshot& s) { s.miss_content = 0x7f; }, " miss_content=7f "},
    };
    for (const auto& row : rows) {
        Snapshot s;
        row.set(s);
        // A state of its own makes each row a first report. One shared state would fall silent
        // after three rows, as frame and status stay at their defaults.
        NativePicaGrassSmokeState state;
        const std::optional<std::string> line = NativePicaGrassSmokeLine(state, s, false, "");
        ASSERT_TRUE(line.has_value()) << row.name;
        EXPECT_NE(line->find(row.text), std::string::npos) << row.name << ": " << *line;
        // The set value appears nowhere else.
        const std::size_t digit = std::string_view(row.text).find('7');
        if (digit != std::string_view::npos) {
            // The first 7 in the line must be the one inside the expected text. For copy_ms it
            // sits at offset 9 of that text, after the space and the eight characters of the
            // label.
            EXPECT_EQ(line->find('7'), line->find(row.text) + digit) << row.name;
        } else {
            // The flag row has no 7, so the search is for =1 followed by a space. This works
            // because the false argument prints camera=0 and the other fields stay at zero.
            EXPECT_EQ(line->find("=1 "), line->find(row.text) + std::string_view(row.text).find("=1 ")) << row.name;
        }
    }
}

TEST(NativePicaGrassSmokeLineTest, LightBandsGiveTheBandValueOfTheToonBlock) {
    // The values fit a band count limited to 2 through 6, minus one: 0 is raised to 2 and gives 1,
    // 3 gives 2, and 255 is lowered to 6 and gives 5.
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
