// The grass telemetry's reset state and the expansion of PICA index streams into triangle lists.
#include "frelk/wexor/grass/telemetry/GrassRenderTelemetry.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/telemetry/GrassPrimitiveIndices.h"

namespace Frelk::Wexor {
namespace {

using RendererDuomar::PicaTopology;

// Checks the telemetry singleton and the index expansion that feeds grass meshes. A filled
// snapshot is published through the shared instance, read back, then reset and compared with a
// value-initialised one. The expansion test needs no shared state: each row passes an index list
// and a topology byte to one function and compares the whole resulting list.
TEST(GrassRenderTelemetryTest, ASnapshotAfterResetIsAllZeroAndDisabled) {
    GrassRenderTelemetrySnapshot published;
    published.frame = 12;
    published.builder_entries = 3;
    published.cluster_blades = 4;
    published.static_upload_bytes = 5;
    published.build_ms = 6.5;
    published.prepared = true;
    published.gpu_compaction = true;
    published.status = GrassRenderStatus::Drawing;
    GrassRenderTelemetry::Instance().Publish(published);
    // Shows that the published values arrived; without this, a Publish that did nothing would let
    // the reset checks below pass.
    EXPECT_EQ(GrassRenderTelemetry::Instance().Snapshot().cluster_blades, 4u);

    GrassRenderTelemetry::Instance().Reset();
    const GrassRenderTelemetrySnapshot s = GrassRenderTelemetry::Instance().Snapshot();
    const GrassRenderTelemetrySnapshot zero{};
    // Compares raw bytes, so padding counts too and a -0.0 left in a double would fail, although
    // it equals 0.0.
    EXPECT_EQ(std::memcmp(&s, &zero, sizeof(s)), 0);
    EXPECT_EQ(s.status, GrassRenderStatus::Disabled);
    EXPECT_STREQ(GrassRenderStatusName(s.status), "disabled");
    EXPECT_FALSE(s.prepared);
    EXPECT_EQ(s.build_ms, 0.0);
}

TEST(GrassPrimitiveIndicesTest, EveryTopologyBecomesATriangleList) {
    const struct {
        const char* name;
        std::vector<std::uint32_t> indices;
        // Held as a raw byte so that rows can pass values such as 4 and 255, which must give an
        // empty list.
        std::uint8_t topology;
        std::vector<std::uint32_t> expected;
    } rows[] = {
        {"strip keeps its winding", {0, 1, 2, 3, 4}, 1, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
        {"fan turns about its first index", {0, 1, 2, 3}, 2, {0, 1, 2, 0, 2, 3}},
        {"list keeps whole triangles", {0, 1, 2, 3, 4, 5, 6}, 0, {0, 1, 2, 3, 4, 5}},
        {"geometry primitives are drawn as a list", {9, 8, 7, 6}, 3, {9, 8, 7}},
        {"strip of other indices", {10, 20, 30, 40}, 1, {10, 20, 30, 30, 20, 40}},
        {"two indices of a list", {0, 1}, 0, {}},
        {"two indices of a strip", {0, 1}, 1, {}},
        {"two indices of a fan", {0, 1}, 2, {}},
        {"no indices", {}, 1, {}},
        {"topology 4", {0, 1, 2, 3}, 4, {}},
        {"topology 255", {0, 1, 2}, 255, {}},
    };
    // In the first row the second triangle (1, 2, 3) comes out as 2, 1, 3: each odd triangle of a
    // strip swaps its first two indices to keep the winding.
    for (const auto& row : rows) {
        EXPECT_EQ(ExpandGrassPrimitiveIndices(row.indices, static_cast<PicaTopology>(row.topology)), row.expected)
            << row.name;
    }
}

}  // namespace
}  // namespace Frelk::Wexor
