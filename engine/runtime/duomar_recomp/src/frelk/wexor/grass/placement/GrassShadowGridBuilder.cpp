// The shadow grid: one surface per distinct source triangle, one point per distinct texture position on
// a triangle, both found through hash maps in one sequential pass over the blades.

#include "frelk/wexor/grass/placement/GrassShadowGridBuilder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include "frelk/wexor/grass/overlays/GrassOverlayVector.h"
#include "frelk/wexor/grass/placement/GrassWorldTransform.h"

namespace Frelk::Wexor {
namespace {

using Vec2 = std::array<float, 2>;
using Vec3 = GrassOverlayMath::Vec3;

// Keeps the low 48 bits of a source reference, which hold three 16-bit vertex indices. The bits
// above them differ between blades of one triangle and would break the sharing if they stayed in
// the key.
constexpr std::uint64_t kTriangleMask = 0xFFFFFFFFFFFFull;
// Limit on twice the texture-space area. `Weights` and `PointOf` must use the same limit, since
// both treat such triangles as having a single point.
constexpr double kNoArea = 1e-12;

double Cross2(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

// World positions and texture coordinates of one source triangle, cached with its index into the
// shadow surfaces. The normal stays zero when the triangle has no usable world area.
struct Triangle {
    std::array<Vec3, 3> p{};
    std::array<Vec2, 3> t{};
    double area = 0.0;  // twice the signed texture-space area
    Vec3 normal{};
    std::uint32_t surface = 0;
};

// Positions match by bit pattern, not by float comparison, so 0.0 and -0.0 are different points.
// The triangle is part of the key because a point carries that triangle's normal and surface, so
// neighbours do not share points along an edge.
struct PointKey {
    std::uint64_t triangle = 0;
    std::uint32_t u = 0;  // bit patterns of the texture position
    std::uint32_t v = 0;
    bool operator==(const PointKey&) const = default;
};

// Mixes all three fields. A collision costs only time, because the map still compares whole keys.
struct PointKeyHash {
    std::size_t operator()(const PointKey& key) const {
        std::uint64_t h = key.triangle * 0x9E3779B97F4A7C15ull;
        h ^= (static_cast<std::uint64_t>(key.u) << 32 | key.v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

// Barycentric weights of q, or of its nearest point on the triangle's edges when q lies outside.
std::array<double, 3> Weights(const Triangle& triangle, const Vec2& q) {
    if (std::fabs(triangle.area) <= kNoArea) {
        return {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0};
    }
    const auto& t = triangle.t;
    const double qx = static_cast<double>(q[0]) - t[0][0];
    const double qy = static_cast<double>(q[1]) - t[0][1];
    const double e1x = static_cast<double>(t[1][0]) - t[0][0];
    const double e1y = static_cast<double>(t[1][1]) - t[0][1];
    const double e2x = static_cast<double>(t[2][0]) - t[0][0];
    const double e2y = static_cast<double>(t[2][1]) - t[0][1];
    // Weights of corners 1 and 2; corner 0 gets the rest. Dividing by the signed area makes both
    // windings work. With corners (0,0), (1,0), (0,1) and q = (0.25, 0.5), l1 is 0.25 and l2 is
    // 0.5, which gives {0.25, 0.25, 0.5}.
    const double l1 = Cross2(qx, qy, e2x, e2y) / triangle.area;
    const double l2 = Cross2(e1x, e1y, qx, qy) / triangle.area;
    if (!(l1 < 0.0 || l2 < 0.0 || l1 + l2 > 1.0)) {
        return {1.0 - l1 - l2, l1, l2};
    }
    // Edges t0->t1, t1->t2, t2->t0; on equal distance the earlier edge wins.
    std::array<double, 3> best{};
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int edge = 0; edge < 3; ++edge) {
        const int a = edge;
        const int b = (edge + 1) % 3;
        const double dx = static_cast<double>(t[b][0]) - t[a][0];
        const double dy = static_cast<double>(t[b][1]) - t[a][1];
        const double px = static_cast<double>(q[0]) - t[a][0];
        const double py = static_cast<double>(q[1]) - t[a][1];
        const double length = dx * dx + dy * dy;
        // Projects q onto the edge; the clamp keeps the result between the edge's ends, and an
        // edge of zero length falls back to its start. For the triangle (0,0), (1,0), (0,1) and q
        // = (2, 0), the first edge gives s = 2, clamped to 1, so the weights are {0, 1, 0}.
        double s = length > 0.0 ? (px * dx + py * dy) / length : 0.0;
        s = std::clamp(s, 0.0, 1.0);
        const double ex = px - s * dx;
        const double ey = py - s * dy;
        const double distance = ex * ex + ey * ey;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = {0.0, 0.0, 0.0};
            best[a] = 1.0 - s;
            best[b] = s;
        }
    }
    return best;
}

// Holds references to the request and the placement, so both must outlive it. The maps remember
// what has already been appended to the output, which is how later blades find the same surface or
// point.
class ShadowGridBuilder {
public:
    ShadowGridBuilder(const GrassWorldPlacementRequest& request, GrassWorldPlacement& out)
        : request_(request), transform_{request.objectToWorld, request.verticesInWorld}, out_(out) {}

    // `blade` indexes the instances, the request's anchors and the references alike, so the three
    // must run in parallel and the references must already be sized. A throw leaves the entries
    // appended so far in the placement.
    void Add(std::size_t blade, const GrassTextureGridSample& sample) {
        if (!sample.valid) {
            throw std::runtime_error("grass shadow grid requires finite texture coordinates");
        }
        const std::uint64_t key = out_.instances[blade].sourceReference & kTriangleMask;
        // The reference stays valid through both `PointOf` calls: they do not touch `triangles_`,
        // and an unordered_map keeps its elements in place even when it rehashes.
        const Triangle& triangle = TriangleOf(key);
        const Vec2& uv = request_.anchors[blade].uv;
        const std::uint32_t a = PointOf(key, triangle, sample.nearest, uv);
        const std::uint32_t b = PointOf(key, triangle, sample.second, uv);
        out_.shadowGridReferences[blade] = {a, b, sample.weight};
    }

private:
    const Triangle& TriangleOf(std::uint64_t key) {
        const auto found = triangles_.find(key);
        if (found != triangles_.end()) {
            return found->second;
        }
        Triangle triangle;
        for (int k = 0; k < 3; ++k) {
            // Corner k sits in bits 16k to 16k + 15: key 0x000300020001 gives vertices 1, 2 and 3.
            const std::uint64_t vertex = (key >> (16 * k)) & 0xFFFF;
            if (vertex >= request_.vertices.size()) {
                throw std::runtime_error("grass shadow grid source triangle is unavailable");
            }
            triangle.p[k] = transform_.Point(request_.vertices[vertex].position);
            triangle.t[k] = request_.vertices[vertex].uv;
        }
        const Vec3 n = GrassOverlayMath::Cross(GrassOverlayMath::Sub(triangle.p[1], triangle.p[0]),
                                               GrassOverlayMath::Sub(triangle.p[2], triangle.p[0]));
        const float length = std::sqrt(GrassOverlayMath::Dot(n, n));
        // A degenerate or overflowing triangle keeps the zero normal instead of dividing by a
        // useless length.
        if (length > 1e-6f && std::isfinite(length)) {
            triangle.normal = {n[0] / length, n[1] / length, n[2] / length};
        }
        const auto& t = triangle.t;
        triangle.area = Cross2(static_cast<double>(t[1][0]) - t[0][0], static_cast<double>(t[1][1]) - t[0][1],
                               static_cast<double>(t[2][0]) - t[0][0], static_cast<double>(t[2][1]) - t[0][1]);
        if (out_.shadowSurfaces.size() >= std::numeric_limits<std::uint32_t>::max()) {
            throw std::runtime_error("grass shadow surfaces exceed uint32 addressing");
        }
        // The index is taken before the push, so it names the entry added just below.
        triangle.surface = static_cast<std::uint32_t>(out_.shadowSurfaces.size());
        const auto four = [](const Vec3& v) { return std::array<float, 4>{v[0], v[1], v[2], 0.0f}; };
        out_.shadowSurfaces.push_back(
            {four(triangle.p[0]), four(triangle.p[1]), four(triangle.p[2]), four(triangle.normal)});
        return triangles_.emplace(key, triangle).first->second;
    }

    std::uint32_t PointOf(std::uint64_t key, const Triangle& triangle, const std::array<std::int32_t, 2>& cell,
                          const Vec2& uv) {
        Vec2 q = UnwrapGrassTextureGridPoint(cell[0], cell[1], uv[0], uv[1], request_.wrapS, request_.wrapT);
        if (std::fabs(triangle.area) <= kNoArea) {
            // `Weights` returns thirds for such a triangle whatever q is. One fixed q gives all
            // its cells the same key, so the centroid is stored once and not once per cell.
            q = {0.0f, 0.0f};  // a triangle without texture area has a single point
        }
        const PointKey pointKey{key, std::bit_cast<std::uint32_t>(q[0]), std::bit_cast<std::uint32_t>(q[1])};
        const auto found = points_.find(pointKey);
        if (found != points_.end()) {
            return found->second;
        }
        if (out_.shadowGridPoints.size() >= std::numeric_limits<std::uint32_t>::max()) {
            throw std::runtime_error("grass shadow grid exceeds uint32 addressing");
        }
        // The weights were found in texture space and are applied to the world corners. A grid
        // position outside the triangle was moved to its nearest edge point, so the result stays
        // on the triangle.
        const std::array<double, 3> l = Weights(triangle, q);
        GrassShadowGridPoint point;
        for (int axis = 0; axis < 3; ++axis) {
            point.position[axis] = static_cast<float>(l[0] * triangle.p[0][axis] + l[1] * triangle.p[1][axis] +
                                                      l[2] * triangle.p[2][axis]);
        }
        point.w = 1.0f;
        point.normal = triangle.normal;
        point.surface = triangle.surface;
        const auto index = static_cast<std::uint32_t>(out_.shadowGridPoints.size());
        out_.shadowGridPoints.push_back(point);
        points_.emplace(pointKey, index);
        return index;
    }

    const GrassWorldPlacementRequest& request_;
    GrassWorldTransform transform_;
    GrassWorldPlacement& out_;
    std::unordered_map<std::uint64_t, Triangle> triangles_;
    std::unordered_map<PointKey, std::uint32_t, PointKeyHash> points_;
};

}  // namespace

// Samples are handled in order, which fixes the numbering of surfaces and points: each gets its
// index when a blade first needs it. The lookup maps last for one call only.
void BuildGrassShadowGrid(const GrassWorldPlacementRequest& request, std::span<const GrassTextureGridSample> samples,
                          GrassWorldPlacement& placement) {
    ShadowGridBuilder builder(request, placement);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        builder.Add(i, samples[i]);
    }
}

}  // namespace Frelk::Wexor
