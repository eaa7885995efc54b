/*
 * Maps a mesh position to world space through the row-major model matrix and a divide by w, unless
 * the mesh is already in world space.
 */
#include "frelk/wexor/grass/scene/GrassSceneMesh.h"

#include <cmath>

namespace Frelk::Wexor {

std::array<float, 3> GrassSceneWorldPosition(const GrassSceneMesh& mesh, const std::array<float, 3>& position) {
    if (mesh.world_space) {
        return position;
    }
    const std::array<float, 16>& m = mesh.model_matrix;
    const auto row = [&](int r) {
        const auto base = static_cast<std::size_t>(r * 4);
        return m[base] * position[0] + m[base + 1] * position[1] + m[base + 2] * position[2] + m[base + 3];
    };
    const float w = row(3);
    // A w within 1e-6 of zero divides by 1 instead, so the result does not blow up.
    const float scale = std::fabs(w) <= 1e-6f ? 1.0f : w;
    return {row(0) / scale, row(1) / scale, row(2) / scale};
}

}  // namespace Frelk::Wexor
