/*
 * Derives the matrices that surface lighting needs from a single world-to-view matrix: its first
 * three rows, the inverse of their 3x3 part and the full 4x4 inverse. Both inversions divide
 * cofactors by the determinant in double precision and refuse a matrix that is close to singular.
 * The 3x3 routine is also usable alone, for callers that have only view rows.
 */
#include "frelk/wexor/shadows/PicaSurfaceLightingView.h"

#include <cmath>

namespace Frelk::RendererDuomar {
namespace {

// The limit applies to the determinant, which grows with the cube of a uniform 3x3 scale: a scale
// of 0.001 gives 1e-9 and passes, while 0.00001 gives 1e-15 and is refused.
constexpr double kMinimumDeterminant = 1e-12;

}  // namespace

// Ignores the translation in lane 3 of the input. The output is written only on success, and its
// lane 3 is left as the caller had it. The input is copied first, so both arguments may name the
// same object.
bool InvertViewLinear(const PicaSurfaceViewRows& in, PicaSurfaceViewRows& out) {
    std::array<std::array<double, 3>, 3> m{};
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            m[r][c] = in[r][c];
        }
    }
    // Cofactors; the inverse is their transpose over the determinant.
    const auto cofactor = [&](std::size_t r, std::size_t c) {
        // Taking the next two indices cyclically builds the alternating sign into the result. For
        // r = 0, c = 1 the columns are 2 and 0, which gives m[1][2] * m[2][0] - m[1][0] * m[2][2],
        // already negated.
        const std::size_t r0 = (r + 1) % 3, r1 = (r + 2) % 3, c0 = (c + 1) % 3, c1 = (c + 2) % 3;
        return m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0];
    };
    const double determinant = m[0][0] * cofactor(0, 0) + m[0][1] * cofactor(0, 1) + m[0][2] * cofactor(0, 2);
    if (!std::isfinite(determinant) || std::abs(determinant) < kMinimumDeterminant) {
        return false;
    }
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            // The swapped indices perform the transpose.
            out[r][c] = static_cast<float>(cofactor(c, r) / determinant);
        }
    }
    return true;
}

std::optional<PicaSurfaceLightingView> BuildPicaSurfaceLightingView(const std::array<float, 16>& worldToView) {
    std::array<double, 16> m{};
    for (std::size_t i = 0; i < m.size(); ++i) {
        // Checked element by element, since a bad value outside the 3x3 part would not show up in
        // that part's determinant.
        if (!std::isfinite(worldToView[i])) {
            return std::nullopt;
        }
        m[i] = worldToView[i];
    }
    // Cofactor expansion; the layout (row- or column-major) does not change the inverse's layout.
    std::array<double, 16> inv{};
    // Until the division at the end, `inv` holds the undivided adjugate, which the determinant
    // below is computed from.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
              m[8] * m[2] * m[5];
    // The first four elements of the matrix times the matching adjugate entries give the
    // determinant without a separate expansion.
    const double determinant = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (!std::isfinite(determinant) || std::abs(determinant) < kMinimumDeterminant) {
        return std::nullopt;
    }
    PicaSurfaceLightingView view;
    view.worldToView = worldToView;
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t column = 0; column < 4; ++column) {
            // Elements are taken as column-major: row 0 is made of elements 0, 4, 8 and 12, so the
            // translation ends up in lane 3. Elements 3, 7, 11 and 15 are left out of the rows but
            // do take part in the full inverse.
            view.view_rows[row][column] = worldToView[4 * column + row];
        }
    }
    // The 3x3 part can be singular although the whole matrix is not, so it needs its own test.
    if (!InvertViewLinear(view.view_rows, view.view_to_world_linear)) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < inv.size(); ++i) {
        // Rounding to float happens only here, after the division in double.
        view.viewToWorld[i] = static_cast<float>(inv[i] / determinant);
    }
    return view;
}

}  // namespace Frelk::RendererDuomar
