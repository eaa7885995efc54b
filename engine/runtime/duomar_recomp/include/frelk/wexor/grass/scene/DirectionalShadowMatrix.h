#pragma once
// The 4x4 matrices of the shadow passes: 16 floats, column-major (element (row r, column c) at c * 4 + r).
// Inversion works in double precision, so a camera matrix with large translations still inverts exactly
// enough for shadow lookups; a singular matrix is reported, never turned into infinities. Beside them, the
// two ways a light direction is brought into world space; a degenerate one becomes (0, 0, 0).
#include <array>

namespace Frelk::Wexor {

using DirectionalShadowMatrix = std::array<float, 16>;

DirectionalShadowMatrix IdentityDirectionalShadowMatrix();

// The product a x b (b is applied first to a column vector).
DirectionalShadowMatrix MultiplyDirectionalShadowMatrices(const DirectionalShadowMatrix& a,
                                                          const DirectionalShadowMatrix& b);

// Gauss-Jordan elimination with partial pivoting in double precision. False when the matrix is singular
// (a pivot whose magnitude is at most 2^-52, or that is not finite) or holds a NaN or an infinity;
// `inverse` is written only on success.
bool InvertDirectionalShadowMatrix(const DirectionalShadowMatrix& matrix, DirectionalShadowMatrix& inverse);

// The direction matrix x (x, y, z, 0), normalised; (0, 0, 0) when the matrix maps it to a length that is
// not finite or at most 1e-5.
std::array<float, 3> TransformPicaLightDirectionToWorld(const std::array<float, 3>& direction,
                                                        const DirectionalShadowMatrix& matrix);

// A view-space direction (the view looks down -z) of a camera at `eye` looking at `target`, in world
// space: normalize(x right + y up - z forward) with forward = normalize(target - eye), right =
// normalize(forward x (0, 1, 0)), up = right x forward. (0, 0, 0) when any of the three normalisations
// meets a length that is not finite or at most 1e-5, as for a target straight above or below the eye.
std::array<float, 3> TransformPicaLightDirectionToWorld(const std::array<float, 3>& direction,
                                                        const std::array<float, 3>& eye,
                                                        const std::array<float, 3>& target);

}  // namespace Frelk::Wexor
