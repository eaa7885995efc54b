// The blade meshes: every range has the size its segments and planes give, stays inside the vertices a
// blade program emits for it, and the grouped ranges repeat the child mesh with each child's vertices
// after the previous child's.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/gpu/GrassIndexedTopology.h"

namespace Frelk::Wexor {
namespace {

std::vector<std::uint32_t> Indices(const GrassIndexedTopology& topology, const GrassIndexRange& range) {
    return {topology.indices.begin() + range.firstIndex,
            topology.indices.begin() + range.firstIndex + range.indexCount};
}

TEST(GrassIndexedTopology, RangesHoldTheirBladesWithinTheirVertices) {
    const GrassIndexedTopology topology = BuildGrassIndexedTopology();
    std::uint32_t expectedFirst = 0;
    for (std::uint32_t s = 1; s <= 12; ++s) {
        for (std::uint32_t p = 1; p <= 2; ++p) {
            SCOPED_TRACE(testing::Message() << "segments " << s << " planes " << p);
            const GrassIndexRange& range = topology.bladeRanges[s - 1][p - 1];
            EXPECT_EQ(range.firstIndex, expectedFirst);  // ranges follow each other
            EXPECT_EQ(range.indexCount, p * (6 * s - 3));
            expectedFirst += range.indexCount;
            const std::vector<std::uint32_t> indices = Indices(topology, range);
            EXPECT_LT(*std::max_element(indices.begin(), indices.end()), p * (2 * s + 1));
            // Every vertex of every plane is used, the tip once per plane.
            for (std::uint32_t v = 0; v < p * (2 * s + 1); ++v) {
                EXPECT_NE(std::find(indices.begin(), indices.end(), v), indices.end()) << v;
            }
            // The tip triangle of plane 0 closes the first plane's range.
            const std::uint32_t tipEnd = 6 * s - 3;
            EXPECT_EQ(indices[tipEnd - 1], 2 * s);
        }
    }
    EXPECT_EQ(Indices(topology, topology.tuftRange), (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));

    for (std::uint32_t s = 1; s <= 2; ++s) {
        for (std::uint32_t p = 1; p <= 2; ++p) {
            SCOPED_TRACE(testing::Message() << "grouped segments " << s << " planes " << p);
            const std::vector<std::uint32_t> child = Indices(topology, topology.bladeRanges[s - 1][p - 1]);
            const GrassIndexRange& range = topology.groupedRanges[s - 1][p - 1];
            ASSERT_EQ(range.indexCount, child.size() * kGrassGroupedChildren);
            const std::uint32_t vertices = p * (2 * s + 1);
            const std::vector<std::uint32_t> indices = Indices(topology, range);
            for (std::uint32_t j : {0u, 1u, 4321u, kGrassGroupedChildren - 1}) {
                for (std::size_t k = 0; k < child.size(); ++k) {
                    ASSERT_EQ(indices[j * child.size() + k], child[k] + j * vertices) << j << " " << k;
                }
            }
            EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), kGrassGroupedChildren * vertices - 1);
        }
    }
    const GrassIndexRange& last = topology.groupedRanges[1][1];
    EXPECT_EQ(last.firstIndex + last.indexCount, topology.indices.size());
}

}  // namespace
}  // namespace Frelk::Wexor
