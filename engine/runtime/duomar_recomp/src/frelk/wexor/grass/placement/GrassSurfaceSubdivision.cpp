// Halving long triangles of a view-limited surface along their longest edge.

#include "frelk/wexor/grass/placement/GrassSurfaceSubdivision.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "frelk/wexor/grass/overlays/GrassOverlayVector.h"

namespace Frelk::Wexor {
namespace {

// Cuts a surface's triangles into pieces by repeated halving and collects them as a new triangle
// list. A depth limit comes first, from the triangle count; each triangle with valid indices then
// goes through the recursive splitter, which appends finished pieces to one shared output. Edge
// lengths are measured on transformed points, while the vertices being cut and stored stay in
// source coordinates. Each piece gets three vertices of its own and one entry naming the source
// triangle it came from.
constexpr float kLongestPieceEdge = 400.0f;
constexpr std::uint64_t kTriangleAllowance = 524288;
constexpr int kMaximumDepth = 16;

float Distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const GrassOverlayMath::Vec3 d = GrassOverlayMath::Sub(a, b);
    return std::sqrt(GrassOverlayMath::Dot(d, d));
}

template <std::size_t N>
void Average(std::array<float, N>& out, const std::array<float, N>& p, const std::array<float, N>& q) {
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = (p[i] + q[i]) * 0.5f;
    }
}

// Averaging the weights as well keeps their sum at 1, so they still locate the new vertex in the
// source triangle: corners (1, 0, 0) and (0, 1, 0) give (0.5, 0.5, 0).
GrassSourceVertex Midpoint(const GrassSourceVertex& p, const GrassSourceVertex& q) {
    GrassSourceVertex m;
    Average(m.position, p.position, q.position);
    Average(m.extra, p.extra, q.extra);
    Average(m.uv, p.uv, q.uv);
    Average(m.source_weights, p.source_weights, q.source_weights);
    return m;
}

class Splitter {
public:
    Splitter(const GrassSourceSurface& surface, int depthLimit, GrassSubdividedSurface& out)
        : surface_(surface), depthLimit_(depthLimit), out_(out) {}

    void Split(const std::array<GrassSourceVertex, 3>& v, const std::array<std::uint32_t, 3>& source, int depth) {
        std::array<std::array<float, 3>, 3> p{};
        for (int i = 0; i < 3; ++i) {
            p[i] = TransformGrassSourcePoint(surface_, v[i].position);
        }
        const std::array<float, 3> lengths{Distance(p[0], p[1]), Distance(p[1], p[2]), Distance(p[2], p[0])};
        int longest = 0;
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(lengths[k])) {
                return;  // a non-finite piece is dropped
            }
            // Edge k runs from corner k to corner (k + 1) % 3. The strict comparison lets the
            // lowest index win a tie.
            if (lengths[k] > lengths[longest]) {
                longest = k;
            }
        }
        if (lengths[longest] > kLongestPieceEdge && depth < depthLimit_) {
            // Each half replaces one end of the longest edge with the midpoint and leaves the
            // other corners in their slots, so both halves keep the parent's winding.
            const int next = (longest + 1) % 3;
            const GrassSourceVertex middle = Midpoint(v[longest], v[next]);
            std::array<GrassSourceVertex, 3> first = v;
            first[next] = middle;
            Split(first, source, depth + 1);
            std::array<GrassSourceVertex, 3> second = v;
            second[longest] = middle;
            Split(second, source, depth + 1);
            return;
        }
        const auto base = static_cast<std::uint32_t>(out_.vertices.size());
        out_.source_triangles.push_back(source);
        out_.vertices.insert(out_.vertices.end(), v.begin(), v.end());
        out_.indices.insert(out_.indices.end(), {base, base + 1, base + 2});
    }

private:
    const GrassSourceSurface& surface_;
    int depthLimit_;
    GrassSubdividedSurface& out_;
};

}  // namespace

GrassSubdividedSurface SubdivideGrassSourceSurface(const GrassSourceSurface& surface) {
    GrassSubdividedSurface out;
    const std::size_t triangles = surface.indices.size() / 3;
    if (triangles == 0) {
        return out;
    }
    // Each halving level can double the pieces, so the depth is the base-2 logarithm of a
    // triangle's share, rounded down. For 1000 triangles the share is 524 and the depth 9, at most
    // 512 pieces each. A share of 1 gives depth 0, which passes triangles through uncut.
    const std::uint64_t perTriangle = std::max<std::uint64_t>(1, kTriangleAllowance / triangles);
    const int depthLimit = std::min(kMaximumDepth, static_cast<int>(std::bit_width(perTriangle)) - 1);
    Splitter splitter(surface, depthLimit, out);
    const std::size_t vertexCount = surface.vertices.size();
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::array<std::uint32_t, 3> source{surface.indices[3 * t], surface.indices[3 * t + 1],
                                                  surface.indices[3 * t + 2]};
        // A triangle with an index past the vertex array is skipped whole, before any vertex is
        // read.
        if (source[0] >= vertexCount || source[1] >= vertexCount || source[2] >= vertexCount) {
            continue;
        }
        std::array<GrassSourceVertex, 3> v{};
        for (int i = 0; i < 3; ++i) {
            v[i] = surface.vertices[source[i]];
            v[i].source_weights = {0.0f, 0.0f, 0.0f};
            v[i].source_weights[i] = 1.0f;
        }
        splitter.Split(v, source, 0);
    }
    return out;
}

}  // namespace Frelk::Wexor
