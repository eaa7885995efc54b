/*
 * Expands indexed triangles, strips and fans into a flat list with three indices per triangle;
 * fewer than three indices give an empty list.
 */
#include "frelk/wexor/grass/telemetry/GrassPrimitiveIndices.h"

namespace Frelk::Wexor {

std::vector<std::uint32_t> ExpandGrassPrimitiveIndices(std::span<const std::uint32_t> indices,
                                                       RendererDuomar::PicaTopology topology) {
    using RendererDuomar::PicaTopology;
    const std::size_t n = indices.size();
    std::vector<std::uint32_t> out;
    // Also keeps `n - 2` below from wrapping for 0 or 1 indices.
    if (n <= 2) {
        return out;
    }
    switch (topology) {
        case PicaTopology::Triangles:
        case PicaTopology::GeometryPrimitives:
            // Drops an incomplete last triangle: 8 indices keep 6.
            out.assign(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(n / 3 * 3));
            break;
        case PicaTopology::TriangleStrip:
            out.reserve(3 * (n - 2));
            for (std::size_t i = 2; i < n; ++i) {
                // Every second strip triangle has its first two indices swapped to keep one
                // winding: a, b, c, d gives abc and cbd.
                if (i % 2 == 0) {
                    out.insert(out.end(), {indices[i - 2], indices[i - 1], indices[i]});
                } else {
                    out.insert(out.end(), {indices[i - 1], indices[i - 2], indices[i]});
                }
            }
            break;
        case PicaTopology::TriangleFan:
            out.reserve(3 * (n - 2));
            for (std::size_t i = 2; i < n; ++i) {
                out.insert(out.end(), {indices[0], indices[i - 1], indices[i]});
            }
            break;
    }
    return out;
}

}  // namespace Frelk::Wexor
