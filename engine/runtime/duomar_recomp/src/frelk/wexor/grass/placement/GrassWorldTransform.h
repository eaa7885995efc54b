#pragma once
// The object-to-world step that world placements and their shadow grids share: points through the
// row-major projective matrix, normals through its upper-left 3 x 3. Internal to the grass layer.
#include <array>
#include <cmath>

namespace Frelk::Wexor {

struct GrassWorldTransform {
    const std::array<float, 16>& m;
    bool inWorld = false;

    std::array<float, 3> Point(const std::array<float, 3>& p) const {
        if (inWorld) {
            return p;
        }
        const auto row = [&](int r) {
            return m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
        };
        const float w = row(3);
        const float d = std::fabs(w) > 1e-6f ? 1.0f / w : 1.0f;
        return {d * row(0), d * row(1), d * row(2)};
    }

    // Unit length, or (0, 0, 0) when the transformed normal has no usable length.
    std::array<float, 3> Normal(const std::array<float, 3>& n) const {
        if (inWorld) {
            return n;
        }
        const auto row = [&](int r) { return m[4 * r] * n[0] + m[4 * r + 1] * n[1] + m[4 * r + 2] * n[2]; };
        const std::array<float, 3> t{row(0), row(1), row(2)};
        const float length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        if (!(length > 1e-6f) || !std::isfinite(length)) {
            return {0.0f, 0.0f, 0.0f};
        }
        return {t[0] / length, t[1] / length, t[2] / length};
    }

    // The largest column length of the upper-left 3 x 3, at least 1e-6; 1 in world space.
    float Scale() const {
        if (inWorld) {
            return 1.0f;
        }
        float largest = 1e-6f;
        for (int c = 0; c < 3; ++c) {
            const float length = std::sqrt(m[c] * m[c] + m[4 + c] * m[4 + c] + m[8 + c] * m[8 + c]);
            largest = length > largest ? length : largest;
        }
        return largest;
    }
};

}  // namespace Frelk::Wexor
