#pragma once
// The 4x4 matrices of the shadow passes: 16 floats, column-major (element (row r, column c) at c * 4 + r).
// Inversion works in double precision, so a camera matrix with large translations still inverts exactly
// enough for shadow lookups; a singular matrix is reported, never turned into infinities.
#include <array>

namespace Frelk::Wexor {

using DirectionalShadowMatrix = std::array<float, 16>;

DirectionalShadowMatrix IdentityDirectionalShadowMatrix();

// The product a x b (b is applied first to a column vector).
DirectionalShadowMatrix MultiplyDirectionalShadowMatrices(const DirectionalShadowMatrix& a,
                                                          const DirectionalShadowMatrix& b);

// Gauss-Jordan elimination with partial pivoting in double precision. False when the matrix is singular
// (a pivot whose magnitude is at most 2.2e-16, or that is not finite) or holds a NaN or an infinity;
// `inverse` is then unusable and callers ignore it.
bool InvertDirectionalShadowMatrix(const DirectionalShadowMatrix& matrix, DirectionalShadowMatrix& inverse);

}  // namespace Frelk::Wexor
