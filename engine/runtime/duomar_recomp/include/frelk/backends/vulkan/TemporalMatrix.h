#pragma once
// The clip-matrix helpers of the temporal passes (anti-aliasing, motion, reflections). Matrices are 16
// floats, column-major.
#include <array>

namespace Frelk::Wexor {

// Gauss-Jordan elimination with partial pivoting; false (output untouched) when a pivot's magnitude is
// below 1e-8 or the matrix is not finite.
bool InvertTemporalMatrix(const std::array<float, 16>& matrix, std::array<float, 16>& inverse);

// Shifts the projected image by `jitter` pixels: each column's x and y gain 2·jitter/extent × its w, so
// the shift survives the perspective divide. Unchanged when width or height is not positive.
std::array<float, 16> ApplyTemporalJitterToClipMatrix(const std::array<float, 16>& clip,
                                                      const std::array<float, 2>& jitter, float width, float height);

// The w row has a non-zero x, y or z part (|sum| > 1e-6): a perspective, not an orthographic, clip.
bool HasPerspectiveClipW(const std::array<float, 16>& clip);

}  // namespace Frelk::Wexor
