#pragma once
// The subdivision of a view-limited grass surface: long triangles are halved along their longest edge
// until no edge exceeds 400 world units or a depth limit (from 524288 triangles in all) is reached, so
// the view weights and budget can follow what the camera sees. Pure.
#include <array>
#include <cstdint>
#include <vector>

#include "frelk/wexor/grass/placement/GrassSourceSurface.h"

namespace Frelk::Wexor {

// The cut-up copy a view-limited extraction runs on: emitted triangles share no vertices, each vertex
// carries its barycentric weights in its source triangle, and source_triangles names that triangle.
struct GrassSubdividedSurface {
    std::vector<GrassSourceVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<std::array<std::uint32_t, 3>> source_triangles;
};
GrassSubdividedSurface SubdivideGrassSourceSurface(const GrassSourceSurface& surface);

}  // namespace Frelk::Wexor
