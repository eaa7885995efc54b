/*
 * Precomputes plane, edge and box data for overlay triangles, picks the ones lying against a grass
 * source triangle, and works out how much grass survives at a point. A triangle must pass
 * PrepareGrassOverlayTriangle before the selection or the survival sum can read its normal, box or
 * barycentric terms. GrassOverlaysForTriangle returns pointers sorted by surface key, the order
 * GrassOverlaySurvival relies on. ResolveGrassOverlayTextures runs pending alpha samplers on a
 * copy, so the shared input set stays unchanged.
 */
#include "frelk/wexor/grass/overlays/GrassOverlaySet.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "frelk/wexor/grass/overlays/GrassOverlayCoverage.h"
#include "frelk/wexor/grass/overlays/GrassOverlayVector.h"

namespace Frelk::Wexor {

namespace {

using namespace GrassOverlayMath;

// Cosine of about one degree: an overlay tilted further than that from the source plane is not
// matched.
constexpr float kParallelDot = 0.99985f;
constexpr float kMargin = 1.0f;
// Slightly below zero, so rounding does not make a point on the edge shared by two triangles miss
// both.
constexpr float kInsideTolerance = -1e-5f;

}  // namespace

bool PrepareGrassOverlayTriangle(GrassOverlayTriangle& triangle) {
    for (const GrassOverlayVertex& vertex : triangle.vertices) {
        for (const float value : {vertex.position[0], vertex.position[1], vertex.position[2], vertex.uv[0],
                                  vertex.uv[1], vertex.primaryAlpha}) {
            if (!std::isfinite(value)) {
                return false;
            }
        }
    }
    const Vec3& p0 = triangle.vertices[0].position;
    const Vec3 e1 = Sub(triangle.vertices[1].position, p0);
    const Vec3 e2 = Sub(triangle.vertices[2].position, p0);
    const Vec3 cross = Cross(e1, e2);
    const float length = std::sqrt(Dot(cross, cross));
    // The length is twice the triangle's area. The negated test also rejects NaN, and no derived
    // field has been written yet, so a refused triangle keeps its old ones.
    if (!(length >= 1e-6f) || !std::isfinite(length)) {
        return false;
    }
    const double d00 = DotD(e1, e1);
    const double d01 = DotD(e1, e2);
    const double d11 = DotD(e2, e2);
    // Equals the squared cross length, taken in double to limit cancellation. Edges (2,0,0) and
    // (0,0,3) give 4 * 9 - 0 = 36, stored as the inverse 1/36.
    const double determinant = d00 * d11 - d01 * d01;
    if (!(determinant > 1e-12) || !std::isfinite(determinant)) {
        return false;
    }
    triangle.edges = {e1, e2};
    triangle.normal = {cross[0] / length, cross[1] / length, cross[2] / length};
    triangle.dots = {static_cast<float>(d00), static_cast<float>(d01), static_cast<float>(d11)};
    triangle.inverseDeterminant = static_cast<float>(1.0 / determinant);
    for (int axis = 0; axis < 3; ++axis) {
        const auto a = static_cast<std::size_t>(axis);
        triangle.boundsMin[a] = std::min(
            {triangle.vertices[0].position[a], triangle.vertices[1].position[a], triangle.vertices[2].position[a]});
        triangle.boundsMax[a] = std::max(
            {triangle.vertices[0].position[a], triangle.vertices[1].position[a], triangle.vertices[2].position[a]});
    }
    return true;
}

// The result points into set.triangles, so it is valid only while the set lives and that vector is
// unchanged. A degenerate source selects nothing.
std::vector<const GrassOverlayTriangle*> GrassOverlaysForTriangle(const GrassTrianglePositions& source,
                                                                  const GrassOverlaySet& set) {
    std::vector<const GrassOverlayTriangle*> selected;
    const Vec3 cross = Cross(Sub(source[1], source[0]), Sub(source[2], source[0]));
    const float length = std::sqrt(Dot(cross, cross));
    if (!(length > 1e-6f)) {
        return selected;
    }
    const Vec3 n{cross[0] / length, cross[1] / length, cross[2] / length};
    Vec3 low = source[0];
    Vec3 high = source[0];
    for (const Vec3& corner : source) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], corner[axis]);
            high[axis] = std::max(high[axis], corner[axis]);
        }
    }
    for (const GrassOverlayTriangle& triangle : set.triangles) {
        if (!(std::fabs(Dot(n, triangle.normal)) >= kParallelDot)) {
            continue;
        }
        bool overlaps = true;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            overlaps = overlaps && high[axis] >= triangle.boundsMin[axis] - kMargin &&
                       low[axis] <= triangle.boundsMax[axis] + kMargin;
        }
        // Boxes of a sloped source can overlap a parallel triangle well off its plane, so each
        // overlay corner must also lie within the margin of that plane.
        const bool near =
            std::all_of(triangle.vertices.begin(), triangle.vertices.end(), [&](const GrassOverlayVertex& vertex) {
                return std::fabs(Dot(n, Sub(vertex.position, source[0]))) <= kMargin;
            });
        if (overlaps && near) {
            selected.push_back(&triangle);
        }
    }
    // The survival sum closes a group whenever the key changes, so equal keys must be adjacent.
    std::stable_sort(
        selected.begin(), selected.end(),
        [](const GrassOverlayTriangle* a, const GrassOverlayTriangle* b) { return a->surfaceKey < b->surfaceKey; });
    return selected;
}

float GrassOverlaySurvival(const std::array<float, 3>& point, std::span<const GrassOverlayTriangle* const> triangles) {
    if (triangles.empty()) {
        return 1.0f;
    }
    float survival = 1.0f;
    float groupMaximum = 0.0f;
    std::uint64_t currentKey = 0;
    for (const GrassOverlayTriangle* triangle : triangles) {
        // Triangles of one surface count by their largest coverage, while separate surfaces
        // multiply. Coverages 0.5 and 0.3 on one key and 0.5 on another leave 0.5 * 0.5 = 0.25.
        if (triangle->surfaceKey != currentKey) {
            survival *= 1.0f - groupMaximum;
            groupMaximum = 0.0f;
            currentKey = triangle->surfaceKey;
            if (survival == 0.0f) {
                return 0.0f;
            }
        }
        const Vec3 v = Sub(point, triangle->vertices[0].position);
        const float ve1 = Dot(v, triangle->edges[0]);
        const float ve2 = Dot(v, triangle->edges[1]);
        // Barycentric weights from the prepared dots. Height above the plane drops out because
        // both edges are perpendicular to the normal. With corner 0 at the origin and edges
        // (2,0,0) and (0,0,3), point (0.5,7,1) gives b1 = 9 * 1 / 36 = 0.25 and b2 = 4 * 3 / 36 =
        // 0.33.
        const float b1 = (triangle->dots[2] * ve1 - triangle->dots[1] * ve2) * triangle->inverseDeterminant;
        const float b2 = (triangle->dots[0] * ve2 - triangle->dots[1] * ve1) * triangle->inverseDeterminant;
        const float b0 = 1.0f - b1 - b2;
        if (b0 < kInsideTolerance || b1 < kInsideTolerance || b2 < kInsideTolerance) {
            continue;
        }
        float coverage = 1.0f;
        if (triangle->alpha != nullptr) {
            const auto& c = triangle->vertices;
            const std::array<float, 2> uv{b0 * c[0].uv[0] + b1 * c[1].uv[0] + b2 * c[2].uv[0],
                                          b0 * c[0].uv[1] + b1 * c[1].uv[1] + b2 * c[2].uv[1]};
            const float primary = b0 * c[0].primaryAlpha + b1 * c[1].primaryAlpha + b2 * c[2].primaryAlpha;
            coverage = EvaluateGrassOverlayCoverage(*triangle->alpha, uv, primary);
        }
        groupMaximum = std::max(groupMaximum, coverage);
    }
    // No key change follows the last group, so it is folded in here.
    return survival * (1.0f - groupMaximum);
}

std::shared_ptr<const GrassOverlaySet> ResolveGrassOverlayTextures(std::shared_ptr<const GrassOverlaySet> set) {
    if (set == nullptr) {
        return set;
    }
    const auto unresolved = [](const GrassOverlayTriangle& triangle) {
        return triangle.alpha != nullptr && static_cast<bool>(triangle.alpha->sampler);
    };
    if (std::none_of(set->triangles.begin(), set->triangles.end(), unresolved)) {
        return set;
    }
    auto copy = std::make_shared<GrassOverlaySet>(*set);
    std::unordered_map<const GrassOverlayAlpha*, std::shared_ptr<const GrassOverlayAlpha>> resolved;
    for (GrassOverlayTriangle& triangle : copy->triangles) {
        if (!unresolved(triangle)) {
            continue;
        }
        // Keyed by the old address, so triangles sharing an alpha sample it once and go on sharing
        // the result. The input set still owns the old objects, so no address can be reused during
        // the loop.
        auto [entry, inserted] = resolved.try_emplace(triangle.alpha.get());
        if (inserted) {
            auto alpha = std::make_shared<GrassOverlayAlpha>(*triangle.alpha);
            // Moved out first, so the running callable is not destroyed if it writes to the
            // sampler field of the alpha it receives. The field is cleared again afterwards, which
            // keeps the result from counting as unresolved.
            const std::function<void(GrassOverlayAlpha&)> sampler = std::move(alpha->sampler);
            alpha->sampler = nullptr;
            sampler(*alpha);
            alpha->sampler = nullptr;
            entry->second = std::move(alpha);
        }
        triangle.alpha = entry->second;
    }
    return copy;
}

}  // namespace Frelk::Wexor
