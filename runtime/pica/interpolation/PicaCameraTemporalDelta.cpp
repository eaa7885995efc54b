// Camera motion between two frames from a draw's view and projection uniform rows.

#include "runtime/pica/interpolation/PicaCameraTemporalDelta.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Frelk::RendererDuomar {

namespace {

using Row = std::array<float, 4>;
using ViewRows = std::array<Row, 3>;
using Vec3 = std::array<double, 3>;

// The eye of the affine view map y = A x + b: the point mapped to the origin, -A^-1 b. Gauss-Jordan
// elimination with partial pivoting; nothing for non-finite rows or a pivot below 1e-8.
std::optional<Vec3> EyeOf(const ViewRows& rows) {
    // The augmented matrix [A | b], widened to double so that elimination rounds less than the
    // float rows would.
    std::array<std::array<double, 4>, 3> m{};
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            m[r][c] = rows[r][c];
            if (!std::isfinite(m[r][c])) {
                return std::nullopt;
            }
        }
    }
    // After the pass for a column, that column is 1 on its own row and 0 elsewhere; after three
    // passes the left part is the identity and the last column holds A^-1 b.
    for (std::size_t col = 0; col < 3; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < 3; ++r) {
            if (std::abs(m[r][col]) > std::abs(m[pivot][col])) {
                pivot = r;
            }
        }
        // Tested before the division below. The pivot is the largest entry left in its column, so
        // a tiny one means the rows are (nearly) dependent and no single eye exists.
        if (std::abs(m[pivot][col]) < 1e-8) {
            return std::nullopt;
        }
        std::swap(m[col], m[pivot]);
        // Copied, not referenced: the loop overwrites m[col][col] with 1 and would divide the
        // later entries by that. The factor below is copied for the same reason.
        const double scale = m[col][col];
        for (double& value : m[col]) {
            value /= scale;
        }
        for (std::size_t r = 0; r < 3; ++r) {
            if (r != col) {
                const double factor = m[r][col];
                for (std::size_t c = 0; c < 4; ++c) {
                    m[r][c] -= factor * m[col][c];
                }
            }
        }
    }
    // With A the identity and b = (0, 0, -5), the eye is (0, 0, 5).
    return Vec3{-m[0][3], -m[1][3], -m[2][3]};
}

// The fourth entry is the row's offset, not part of its direction, and stays out.
double SquaredLength(const Row& row) {
    const double x = row[0];
    const double y = row[1];
    const double z = row[2];
    return x * x + y * y + z * z;
}

// The near plane's distance from the projection's third and fourth rows; 0 when none can be told.
double NearScale(const PicaFloatUniforms& uniforms, std::size_t first) {
    const Row& p2 = uniforms[first + 2];
    const Row& p3 = uniforms[first + 3];
    double nearest = 0.0;
    // Zero means "none yet", which no accepted candidate can equal; of several, the smallest wins.
    const auto consider = [&nearest](double candidate) {
        if (std::isfinite(candidate) && candidate > 1e-8 && (nearest == 0.0 || candidate < nearest)) {
            nearest = candidate;
        }
    };
    // Depth where z + w reaches 0, then below where z alone does. For rows ending in (-2, -3) and
    // (-1, 0) the candidates are 3/3 = 1 and 3/2 = 1.5, so 1 is returned.
    const double zSum = static_cast<double>(p2[2]) + p3[2];
    if (std::abs(zSum) >= 1e-8) {
        consider(std::abs((static_cast<double>(p2[3]) + p3[3]) / zSum));
    }
    if (std::abs(static_cast<double>(p2[2])) >= 1e-8) {
        consider(std::abs(static_cast<double>(p2[3]) / p2[2]));
    }
    return nearest;
}

ViewRows ViewRowsOf(const PicaFloatUniforms& uniforms, std::size_t first) {
    return {uniforms[first], uniforms[first + 1], uniforms[first + 2]};
}

// The measurement over the view rows of each frame (as they are, or combined with the model rows) and
// the projection rows of the uniforms; the layout is usable.
std::optional<PicaCameraTemporalDelta> Measure(const PicaVertexTransformLayout& layout, const ViewRows& previousView,
                                               const ViewRows& currentView, const PicaFloatUniforms& previous,
                                               const PicaFloatUniforms& current) {
    const std::size_t projection = layout.projection_first_uniform;
    // A camera that did not move (the usual case) has one eye to solve for.
    const std::optional<Vec3> previousEye = EyeOf(previousView);
    const std::optional<Vec3> currentEye = previousView == currentView ? previousEye : EyeOf(currentView);
    if (!previousEye || !currentEye) {
        return std::nullopt;
    }
    PicaCameraTemporalDelta delta;
    double rowLengths = 0.0;
    for (std::size_t k = 0; k < 3; ++k) {
        const Row& p = previousView[k];
        const Row& c = currentView[k];
        const double pp = SquaredLength(p);
        const double cc = SquaredLength(c);
        // A row shorter than 1e-6 has no usable direction, and the cosine divides by both lengths.
        if (!(pp > 1e-12) || !(cc > 1e-12)) {
            return std::nullopt;
        }
        rowLengths += cc;
        const double dot =
            static_cast<double>(p[0]) * c[0] + static_cast<double>(p[1]) * c[1] + static_cast<double>(p[2]) * c[2];
        const double cosine = dot / std::sqrt(pp * cc);
        // Distance between the two row directions as unit vectors, sqrt(2 - 2 cos): 0 when equal,
        // about 1.414 at a right angle, 2 when opposite. Rounding can push the cosine just past
        // either end, hence the preset 2 and the clamp to 1.
        double chord = 2.0;
        if (!(cosine < -1.0)) {
            const double radicand = 2.0 - 2.0 * std::min(cosine, 1.0);
            chord = radicand > 0.0 ? std::sqrt(radicand) : 0.0;
        }
        delta.rotation = std::max(delta.rotation, chord);
    }

    // One frame with a usable near distance is enough; with none in either, translation keeps its
    // initial value.
    const double scale = std::max(NearScale(previous, projection), NearScale(current, projection));
    if (scale > 0.0) {
        double moved = 0.0;
        for (std::size_t i = 0; i < 3; ++i) {
            const double d = (*previousEye)[i] - (*currentEye)[i];
            moved += d * d;
        }
        // The eye's path times the root mean square row length gives view units, then near
        // distances: a path of 3 with rows of length 2 and a scale of 6 gives sqrt(9 * 12 / 3) / 6
        // = 1.
        delta.translation = std::sqrt(moved * rowLengths / 3.0) / scale;
    }

    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t k = 0; k < 4; ++k) {
            const double p = previous[projection + r][k];
            const double c = current[projection + r][k];
            // std::max keeps its first argument against a NaN, so without this test a NaN entry
            // would count as no change.
            if (!std::isfinite(p) || !std::isfinite(c)) {
                return std::nullopt;
            }
            // Relative for large entries, absolute below 1: 100 to 110 counts 10/110, while 0 to
            // 0.1 counts 0.1 instead of dividing by almost nothing.
            delta.projection = std::max(delta.projection, std::abs(c - p) / std::max({std::abs(p), 1.0, std::abs(c)}));
        }
    }
    return delta;
}

}  // namespace

std::optional<PicaCameraTemporalDelta> MeasurePicaCameraTemporalDelta(const PicaVertexTransformLayout& layout,
                                                                      const PicaFloatUniforms& previous,
                                                                      const PicaFloatUniforms& current) {
    // The layout's row indices are used only after this check.
    if (!layout.Available()) {
        return std::nullopt;
    }
    const std::size_t view = layout.view_first_uniform;
    return Measure(layout, ViewRowsOf(previous, view), ViewRowsOf(current, view), previous, current);
}

// Measures on V * M, so the eye is found in model space: an object and camera moving together,
// leaving the product unchanged, show no rotation or translation.
std::optional<PicaCameraTemporalDelta> MeasurePicaRigidViewTemporalDelta(const PicaVertexTransformLayout& layout,
                                                                         const PicaFloatUniforms& previous,
                                                                         const PicaFloatUniforms& current) {
    if (!layout.Available()) {
        return std::nullopt;
    }
    const std::size_t view = layout.view_first_uniform;
    const std::size_t model = layout.model_first_uniform;
    // Row k of V * M, with M extended by the row (0, 0, 0, 1).
    const auto combined = [&](const PicaFloatUniforms& uniforms) {
        ViewRows rows{};
        for (std::size_t k = 0; k < 3; ++k) {
            const Row& v = uniforms[view + k];
            for (std::size_t c = 0; c < 4; ++c) {
                double value = static_cast<double>(v[0]) * uniforms[model][c] +
                               static_cast<double>(v[1]) * uniforms[model + 1][c] +
                               static_cast<double>(v[2]) * uniforms[model + 2][c];
                if (c == 3) {
                    value += v[3];
                }
                rows[k][c] = static_cast<float>(value);
            }
        }
        return rows;
    };
    // Only the view rows are replaced; the projection is still read from the uniforms themselves.
    return Measure(layout, combined(previous), combined(current), previous, current);
}

}  // namespace Frelk::RendererDuomar
