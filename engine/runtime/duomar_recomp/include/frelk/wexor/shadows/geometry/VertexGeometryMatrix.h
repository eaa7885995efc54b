#pragma once
// The matrix arithmetic the CPU geometry readers share with the draw's vertex program. Matrices are 16
// floats, column-major (element 4 x column + row). Every product accumulates in double precision and rounds
// each result to float, so that a box or mesh built here agrees with what the GPU computes from the same
// uniforms. Defined here, inline: they run per vertex in the readers' loops and per draw on the warm
// caster paths.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace Frelk::RendererDuomar::VertexGeometry {

using Matrix4 = std::array<float, 16>;

inline constexpr Matrix4 kIdentityMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// a x b.
inline Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 out{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += double{a[4 * k + row]} * double{b[4 * column + k]};
            }
            out[4 * column + row] = static_cast<float>(sum);
        }
    }
    return out;
}

// a x b for an affine b (last row 0, 0, 0, 1, as ReadAffineRows gives): the products with b's last row
// are left out but a's last column is added to the translation, so a non-finite element of a still
// reaches the result. A zero element may differ from Multiply's in its sign only.
inline Matrix4 MultiplyAffine(const Matrix4& a, const Matrix4& b) {
    Matrix4 out{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) {
                sum += double{a[4 * k + row]} * double{b[4 * column + k]};
            }
            if (column == 3) {
                sum += double{a[12 + row]};
            }
            out[4 * column + row] = static_cast<float>(sum);
        }
    }
    return out;
}

// Rows x, y and z of m times (x, y, z, w).
inline std::array<float, 3> TransformPoint(const Matrix4& m, const std::array<float, 4>& point) {
    std::array<float, 3> out{};
    for (int row = 0; row < 3; ++row) {
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) {
            sum += double{m[4 * k + row]} * double{point[k]};
        }
        out[row] = static_cast<float>(sum);
    }
    return out;
}

// The three uniform registers from `firstRegister` (16 bytes each: four floats of one row) as an affine
// matrix completed with the row (0, 0, 0, 1). Absent when the span ends before the third row or any of
// the twelve values is not finite.
inline std::optional<Matrix4> ReadAffineRows(std::span<const std::uint8_t> uniforms, std::uint32_t firstRegister) {
    constexpr std::uint64_t kRegisterBytes = 16;
    if (uniforms.size() < (std::uint64_t{firstRegister} + 3) * kRegisterBytes) {
        return std::nullopt;
    }
    Matrix4 m = kIdentityMatrix;
    for (std::uint32_t row = 0; row < 3; ++row) {
        float values[4];
        std::memcpy(values, uniforms.data() + (firstRegister + row) * kRegisterBytes, sizeof(values));
        for (int column = 0; column < 4; ++column) {
            if (!std::isfinite(values[column])) {
                return std::nullopt;
            }
            m[4 * column + row] = values[column];
        }
    }
    return m;
}

}  // namespace Frelk::RendererDuomar::VertexGeometry
