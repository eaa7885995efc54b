// Products and the Gauss-Jordan inverse of column-major 4x4 float matrices.
#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"

#include <cmath>
#include <utility>

namespace Frelk::Wexor {

namespace {

// 2^-52: the spacing of doubles at 1, below which a pivot is rounding noise.
constexpr double kSingularPivot = 0x1p-52;
// Vectors this short or shorter are treated as having no direction.
constexpr float kMinimumDirectionLength = 1e-5f;

using Float3 = std::array<float, 3>;

// False (and `v` untouched) when the length is not finite or at most 1e-5.
bool Normalize(Float3& v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!std::isfinite(length) || !(length > kMinimumDirectionLength)) {
        return false;
    }
    for (float& c : v) {
        c /= length;
    }
    return true;
}

Float3 Cross(const Float3& a, const Float3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace

DirectionalShadowMatrix IdentityDirectionalShadowMatrix() {
    DirectionalShadowMatrix identity{};
    for (int i = 0; i < 4; ++i) {
        identity[i * 4 + i] = 1.0f;
    }
    return identity;
}

// With column vectors, the product applies `b` first and then `a`, so the argument order matters.
DirectionalShadowMatrix MultiplyDirectionalShadowMatrices(const DirectionalShadowMatrix& a,
                                                          const DirectionalShadowMatrix& b) {
    DirectionalShadowMatrix product{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += a[k * 4 + row] * b[column * 4 + k];
            }
            product[column * 4 + row] = sum;
        }
    }
    return product;
}

// On failure `inverse` is left untouched. The input is copied into the work rows before any output
// is written, so both arguments may be the same matrix.
bool InvertDirectionalShadowMatrix(const DirectionalShadowMatrix& matrix, DirectionalShadowMatrix& inverse) {
    // A NaN off the pivots would pass every pivot test and spread into the result, so any non-finite
    // element fails up front.
    for (const float element : matrix) {
        if (!std::isfinite(element)) {
            return false;
        }
    }
    // Rows of [M | I], eliminated to [I | M^-1].
    double work[4][8];
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            work[row][column] = matrix[column * 4 + row];
            work[row][column + 4] = row == column ? 1.0 : 0.0;
        }
    }
    for (int pivotColumn = 0; pivotColumn < 4; ++pivotColumn) {
        // Takes the row with the largest remaining entry in this column. This limits rounding
        // error and handles invertible matrices with a zero on the diagonal, such as one that
        // swaps two axes.
        int pivotRow = pivotColumn;
        for (int row = pivotColumn + 1; row < 4; ++row) {
            if (std::fabs(work[row][pivotColumn]) > std::fabs(work[pivotRow][pivotColumn])) {
                pivotRow = row;
            }
        }
        const double pivot = work[pivotRow][pivotColumn];
        // The limit is absolute, not relative to the size of the matrix's elements.
        if (!std::isfinite(pivot) || std::fabs(pivot) <= kSingularPivot) {
            return false;
        }
        if (pivotRow != pivotColumn) {
            std::swap(work[pivotRow], work[pivotColumn]);
        }
        // Columns left of the pivot are already reduced to zero in the pivot row, so work starts at it.
        const double reciprocal = 1.0 / pivot;
        for (int column = pivotColumn; column < 8; ++column) {
            work[pivotColumn][column] *= reciprocal;
        }
        for (int row = 0; row < 4; ++row) {
            if (row == pivotColumn) {
                continue;
            }
            // Must be copied first: the loop's first step clears this very element, and the later
            // columns still need its old value.
            const double factor = work[row][pivotColumn];
            for (int column = pivotColumn; column < 8; ++column) {
                work[row][column] -= factor * work[pivotColumn][column];
            }
        }
    }
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            inverse[column * 4 + row] = static_cast<float>(work[row][column + 4]);
        }
    }
    return true;
}

// Uses only the upper-left 3 x 3, so translation has no effect on the direction. The sums run in
// double before narrowing. An all-zero result means no usable direction came out.
std::array<float, 3> TransformPicaLightDirectionToWorld(const std::array<float, 3>& direction,
                                                        const DirectionalShadowMatrix& matrix) {
    Float3 result{};
    for (int row = 0; row < 3; ++row) {
        result[row] = static_cast<float>(double{matrix[row]} * direction[0] + double{matrix[4 + row]} * direction[1] +
                                         double{matrix[8 + row]} * direction[2]);
    }
    return Normalize(result) ? result : Float3{};
}

// Builds a camera basis from eye and target and reads `direction` in it, with the view looking
// along negative z. With the eye at the origin and the target at (0, 0, -5), forward is (0, 0,
// -1), right (1, 0, 0) and up (0, 1, 0), so `direction` passes through unchanged apart from
// normalising. Returns zero when eye and target nearly coincide.
std::array<float, 3> TransformPicaLightDirectionToWorld(const std::array<float, 3>& direction,
                                                        const std::array<float, 3>& eye,
                                                        const std::array<float, 3>& target) {
    Float3 forward = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    if (!Normalize(forward)) {
        return {};
    }
    Float3 right = Cross(forward, {0.0f, 1.0f, 0.0f});
    // Fails when the view points almost straight up or down, where the cross product with the Y
    // axis vanishes.
    if (!Normalize(right)) {
        return {};
    }
    // Needs no normalising, as both inputs are unit length and perpendicular.
    const Float3 up = Cross(right, forward);
    Float3 result{};
    for (int i = 0; i < 3; ++i) {
        result[i] = direction[0] * right[i] + direction[1] * up[i] - direction[2] * forward[i];
    }
    return Normalize(result) ? result : Float3{};
}

}  // namespace Frelk::Wexor
