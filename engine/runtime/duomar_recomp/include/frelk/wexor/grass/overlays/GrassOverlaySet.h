#pragma once
// Overlay triangles in world space prepared for quick point tests, the set of them that may thin one
// grass-source surface, and the survival of a grass anchor under them: within one overlay the strongest
// coverage counts, separate overlays multiply. Sets are immutable once published; their alphas' texture
// samplers run on resolved copies, so a set can be shared with the render thread while it is resolved
// elsewhere. Free functions, no state.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "frelk/wexor/grass/overlays/GrassOverlayAlpha.h"

namespace Frelk::Wexor {

struct GrassOverlayVertex {
    std::array<float, 3> position{};
    std::array<float, 2> uv{};
    float primaryAlpha = 1.0f;
};

struct GrassOverlayTriangle {
    std::array<GrassOverlayVertex, 3> vertices{};
    std::shared_ptr<const GrassOverlayAlpha> alpha;  // empty: covers fully
    std::uint64_t surfaceKey = 0;                    // shared by every triangle of one overlay
    // Filled by PrepareGrassOverlayTriangle.
    std::array<float, 3> boundsMin{};
    std::array<float, 3> boundsMax{};
    std::array<float, 3> normal{};
    std::array<std::array<float, 3>, 2> edges{};  // p1 - p0, p2 - p0
    std::array<float, 3> dots{};                  // e1.e1, e1.e2, e2.e2
    float inverseDeterminant = 0.0f;
};

struct GrassOverlaySet {
    std::uint64_t version = 1;
    std::uint64_t cover_version = 1;
    std::uint64_t source_hash = 0;
    std::uint64_t cover_change_frame = 0;
    std::vector<GrassOverlayTriangle> triangles;
};

using GrassTrianglePositions = std::array<std::array<float, 3>, 3>;

// Fills the derived fields; false for a non-finite or degenerate triangle.
bool PrepareGrassOverlayTriangle(GrassOverlayTriangle& triangle);

// The set's triangles that can affect the source triangle (parallel within about a degree, overlapping
// its bounds with a margin of one unit, within one unit of its plane), stable-sorted by surface key.
std::vector<const GrassOverlayTriangle*> GrassOverlaysForTriangle(const GrassTrianglePositions& source,
                                                                  const GrassOverlaySet& set);

// The share of grass that survives at the point, in [0, 1], under triangles ordered as
// GrassOverlaysForTriangle returns them.
float GrassOverlaySurvival(const std::array<float, 3>& point, std::span<const GrassOverlayTriangle* const> triangles);

// The set with every alpha's texture sampler run on a copy (each distinct alpha once); the input set is
// returned as it is when there is nothing to run, and is never modified.
std::shared_ptr<const GrassOverlaySet> ResolveGrassOverlayTextures(std::shared_ptr<const GrassOverlaySet> set);

}  // namespace Frelk::Wexor
