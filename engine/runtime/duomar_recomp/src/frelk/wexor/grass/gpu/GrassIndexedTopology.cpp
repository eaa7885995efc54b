/*
 * Builds one index list that holds several grass meshes one after another: single blades of 1 to
 * 12 segments in one or two planes, a tuft made of one quad, and groups that repeat a short blade
 * at rising vertex offsets. Each mesh is appended first, and its range is then taken from the
 * list's size before and after the append. A draw can therefore pick a mesh by its range alone,
 * without knowing the order in the list. The indices fix the vertex numbering that whatever
 * supplies the vertices has to follow.
 */
#include "frelk/wexor/grass/gpu/GrassIndexedTopology.h"

namespace Frelk::Wexor {
namespace {

// Appends the triangles of `planes` blade planes of `segments` segments, every index raised by `base`.
void AppendBlade(std::vector<std::uint32_t>& indices, std::uint32_t segments, std::uint32_t planes,
                 std::uint32_t base) {
    // A plane is a ladder of vertex pairs, one pair per segment, closed by a single tip vertex, so
    // 3 segments need 7 vertices.
    const std::uint32_t perPlane = 2 * segments + 1;
    for (std::uint32_t d = 0; d < planes; ++d) {
        for (std::uint32_t g = 0; g < segments; ++g) {
            // First vertex of the segment's lower pair. With base 0 and 2 segments a plane has 5
            // vertices, so segment 1 of plane 1 starts at 5 + 2 = 7 and its closing triangle is 7,
            // 8, 9.
            const std::uint32_t h = base + perPlane * d + 2 * g;
            if (g + 1 < segments) {
                // The two triangles share the edge from h to h + 3. They need a further pair above
                // this one; in the last segment h + 3 would already lie outside the plane, which
                // is why that segment gets one triangle to the tip instead.
                indices.insert(indices.end(), {h, h + 1, h + 3, h, h + 3, h + 2});
            } else {
                indices.insert(indices.end(), {h, h + 1, h + 2});
            }
        }
    }
}

// `first` must be the list's size from before the mesh was appended. A larger value than the
// current size would wrap the unsigned subtraction and give a huge count.
GrassIndexRange RangeFrom(const std::vector<std::uint32_t>& indices, std::size_t first) {
    return {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(indices.size() - first)};
}

}  // namespace

GrassIndexedTopology BuildGrassIndexedTopology() {
    GrassIndexedTopology topology;
    std::vector<std::uint32_t>& indices = topology.indices;
    for (std::uint32_t s = 1; s <= 12; ++s) {
        for (std::uint32_t p = 1; p <= 2; ++p) {
            const std::size_t first = indices.size();
            AppendBlade(indices, s, p, 0);
            // Segments and planes count from 1 but the table from 0. For s = 3 and p = 2 the entry
            // is [2][1] and covers 2 * (6 + 6 + 3) = 30 indices.
            topology.bladeRanges[s - 1][p - 1] = RangeFrom(indices, first);
        }
    }
    const std::size_t tuftFirst = indices.size();
    // The tuft is a quad over vertices 0 to 3, split along the edge from 0 to 2, so its corners
    // have to be numbered around the outline and not in pairs as a blade's are.
    indices.insert(indices.end(), {0, 1, 2, 0, 2, 3});
    topology.tuftRange = RangeFrom(indices, tuftFirst);
    for (std::uint32_t s = 1; s <= 2; ++s) {
        for (std::uint32_t p = 1; p <= 2; ++p) {
            // This must equal the vertex count AppendBlade uses for all planes of one blade, or
            // neighbouring children would share or skip vertices. With s = 2 and p = 2 it is 10,
            // so child 1 starts at vertex 10.
            const std::uint32_t childVertices = p * (2 * s + 1);
            const std::size_t first = indices.size();
            for (std::uint32_t j = 0; j < kGrassGroupedChildren; ++j) {
                AppendBlade(indices, s, p, j * childVertices);
            }
            topology.groupedRanges[s - 1][p - 1] = RangeFrom(indices, first);
        }
    }
    return topology;
}

}  // namespace Frelk::Wexor
