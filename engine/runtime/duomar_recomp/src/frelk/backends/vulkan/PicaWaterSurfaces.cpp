/*
 * Provides the geometry tests that tie drawn surfaces to water bodies. SplitPicaWaterTriangles
 * moves triangles through a transform and sorts them by slope, while MatchPicaWaterSurface picks
 * the body that best covers a flat draw's bounds. PicaWaterSurfaceReaches is the looser test,
 * asking only whether bounds and body overlap. The functions keep no state, and y is the vertical
 * axis throughout.
 */
#include "frelk/backends/vulkan/PicaWaterSurfaces.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Frelk {

using RendererDuomar::PicaSceneTopology;
using RendererDuomar::PicaSceneWaterBodies;
using RendererDuomar::PicaSceneWaterBody;
using RendererDuomar::PicaWaterTriangles;

namespace {

// Above this height a draw is no flat surface, and a body this far from it does not reach it.
constexpr float kFlatTolerance = 4.0f;

// The matrix is column-major with the translation in elements 12 to 14. The bottom row is ignored,
// so the transform must be affine.
std::array<float, 3> TransformPoint(const std::array<float, 16>& t, const std::array<float, 3>& p) {
    return {t[0] * p[0] + t[4] * p[1] + t[8] * p[2] + t[12], t[1] * p[0] + t[5] * p[1] + t[9] * p[2] + t[13],
            t[2] * p[0] + t[6] * p[1] + t[10] * p[2] + t[14]};
}

// Caps the count at the capacity so that an oversized value cannot drive a loop past it.
std::uint32_t BodyCount(const PicaSceneWaterBodies& bodies) {
    return std::min(bodies.count, RendererDuomar::kPicaSceneWaterBodyCapacity);
}

}  // namespace

// Values 0 and 3 both mean separate triangles. A fan or an unknown value throws, so callers must
// expand fans into indexed triangles first.
PicaSceneTopology ToPicaSceneTopology(std::uint8_t topology) {
    switch (topology) {
        case 0:
        case 3:
            return PicaSceneTopology::TriangleList;
        case 1:
            return PicaSceneTopology::TriangleStrip;
        case 2:
            throw std::runtime_error("native PICA triangle fan requires index expansion");
        default:
            throw std::runtime_error("invalid native PICA topology");
    }
}

PicaWaterTriangles SplitPicaWaterTriangles(std::span<const std::array<float, 3>> positions,
                                           std::span<const std::uint32_t> indices,
                                           const std::array<float, 16>& transform) {
    PicaWaterTriangles out;
    // One or two leftover indices are ignored: 7 indices give two triangles.
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        // One index out of range drops its whole triangle; the others are still processed.
        if (indices[i] >= positions.size() || indices[i + 1] >= positions.size() ||
            indices[i + 2] >= positions.size()) {
            continue;
        }
        const PicaWaterTriangles::Triangle triangle{TransformPoint(transform, positions[indices[i]]),
                                                    TransformPoint(transform, positions[indices[i + 1]]),
                                                    TransformPoint(transform, positions[indices[i + 2]])};
        const auto& [p0, p1, p2] = triangle;
        const std::array<float, 3> a{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const std::array<float, 3> b{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const std::array<float, 3> n{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Written as a negation so that a NaN length is skipped too, along with triangles of
        // almost no area, whose normal could not be divided by its length.
        if (!(length > 1e-6f)) {
            continue;
        }
        // The absolute value makes winding irrelevant. A ratio above 0.75 means a tilt of less
        // than about 41 degrees from horizontal; exactly 0.75 counts as steep.
        if (std::fabs(n[1]) / length > 0.75f) {
            out.surfaceTriangles.push_back(triangle);
        } else {
            out.steepTriangles.push_back(triangle);
        }
    }
    return out;
}

bool PicaWaterSurfaceReaches(const std::array<float, 3>& min, const std::array<float, 3>& max,
                             const PicaSceneWaterBody& body) {
    // Touching edges count as overlap. The tolerance widens only the vertical range.
    return body.height >= min[1] - kFlatTolerance && body.height <= max[1] + kFlatTolerance && body.maxX >= min[0] &&
           body.minX <= max[0] && body.maxZ >= min[2] && body.minZ <= max[2];
}

std::optional<std::uint32_t> MatchPicaWaterSurface(const std::array<float, 3>& min, const std::array<float, 3>& max,
                                                   const PicaSceneWaterBodies& bodies) {
    // Rejects draws taller than the tolerance and bounds that are inverted in x or z.
    if (max[1] - min[1] > kFlatTolerance || max[0] < min[0] || max[2] < min[2] || bodies.count == 0) {
        return std::nullopt;
    }
    const float mid = (max[1] + min[1]) / 2.0f;
    const float ex = max[0] - min[0];
    const float ez = max[2] - min[2];
    // Extents are raised to at least 1 so the area cannot be zero. A strip of 100 by 0 gets area
    // 100; a body covering 60 of its length scores 60 * 1 / 100 = 0.6 and matches.
    const float dx = std::max(ex, 1.0f);
    const float dz = std::max(ez, 1.0f);
    const float area = dx * dz;
    // A body must cover at least half of the surface to match at all.
    float best = 0.5f;
    std::optional<std::uint32_t> match;
    for (std::uint32_t i = 0; i < BodyCount(bodies); ++i) {
        const PicaSceneWaterBody& body = bodies.bodies[i];
        if (std::fabs(body.height - mid) > kFlatTolerance) {
            continue;
        }
        const float ox = std::min(body.maxX, max[0]) - std::max(min[0], body.minX);
        // Only a real gap is negative. Zero must pass, because a surface without width in x
        // overlaps by exactly zero.
        if (ox < 0.0f) {
            continue;
        }
        const float oz = std::min(body.maxZ, max[2]) - std::max(min[2], body.minZ);
        if (oz < 0.0f) {
            continue;
        }
        // A surface narrower than one unit counts the missing width as covered.
        const float share = std::max(ox, dx - ex) * std::max(oz, dz - ez) / area;
        // On equal shares the later body wins.
        if (share >= best) {
            best = share;
            match = i;
        }
    }
    return match;
}

}  // namespace Frelk
