#pragma once
// The vertex of every grass-source and overlay geometry: eleven floats, laid out as the placement stages
// and the GPU buffers read them.
#include <array>

namespace Frelk::Wexor {

struct GrassSourceVertex {
    std::array<float, 3> position{};  // object space, or world space when the mesh says so
    std::array<float, 3> extra{};     // (0, 1, 0) as built; no grass stage reads it
    std::array<float, 2> uv{};        // texture unit 0 after the draw's texture-coordinate transform
    // Zero as built; the surface subdivider stores the vertex's barycentric weights in its source
    // triangle here.
    std::array<float, 3> source_weights{};
};
static_assert(sizeof(GrassSourceVertex) == 44, "grass geometry buffers hold 44-byte vertices");

}  // namespace Frelk::Wexor
