// The object-to-world transform of a grass source surface.

#include "frelk/wexor/grass/placement/GrassSourceSurface.h"

#include <cmath>

namespace Frelk::Wexor {

std::array<float, 3> TransformGrassSourcePoint(const GrassSourceSurface& surface, const std::array<float, 3>& p) {
    if (surface.world_space) {
        return p;
    }
    const std::array<float, 16>& m = surface.model_matrix;
    // The matrix is stored row by row with the translation in the fourth column, so row(0) ends
    // with m[3].
    const auto row = [&](int r) { return m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3]; };
    const float w = row(3);
    // When w is close to zero the division is skipped and the factor stays 1, which avoids huge or
    // infinite coordinates.
    const float d = std::fabs(w) > 1e-6f ? 1.0f / w : 1.0f;
    return {d * row(0), d * row(1), d * row(2)};
}

}  // namespace Frelk::Wexor
