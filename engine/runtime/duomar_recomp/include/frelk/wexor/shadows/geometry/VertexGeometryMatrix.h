#pragma once
// The matrix arithmetic the CPU geometry readers share with the draw's vertex program. Matrices are 16
// floats, column-major (element 4 x column + row). Every product accumulates in double precision and rounds
// each result to float, so that a box or mesh built here agrees with what the GPU computes from the same
// uniforms.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace Frelk::RendererDuomar::VertexGeometry {

using Matrix4 = std::array<float, 16>;

inline constexpr Matrix4 kIdentityMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// a x b.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b);

// Rows x, y and z of m times (x, y, z, w).
std::array<float, 3> TransformPoint(const Matrix4& m, const std::array<float, 4>& point);

// The three uniform registers from `firstRegister` (16 bytes each: four floats of one row) as an affine
// matrix completed with the row (0, 0, 0, 1). Absent when the span ends before the third row or any of
// the twelve values is not finite.
std::optional<Matrix4> ReadAffineRows(std::span<const std::uint8_t> uniforms, std::uint32_t firstRegister);

}  // namespace Frelk::RendererDuomar::VertexGeometry
