/*
 * Small matrix helpers for 4x4 matrices stored column by column, element (row, column) at 4 *
 * column + row.
 */
#include "frelk/wexor/shadows/geometry/VertexGeometryMatrix.h"

#include <cmath>
#include <cstring>

namespace Frelk::RendererDuomar::VertexGeometry {

// Returns a * b, so b acts on a point first. Sums run in double, where the product of two floats
// is exact, and are rounded to float once per element.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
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

// The point's fourth component scales the translation column. The matrix's bottom row is ignored
// and nothing is divided by w.
std::array<float, 3> TransformPoint(const Matrix4& m, const std::array<float, 4>& point) {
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

std::optional<Matrix4> ReadAffineRows(std::span<const std::uint8_t> uniforms, std::uint32_t firstRegister) {
    constexpr std::uint64_t kRegisterBytes = 16;
    // The sum is widened to 64 bits so a large register number cannot wrap past the check;
    // firstRegister 5 needs (5 + 3) * 16 = 128 bytes.
    if (uniforms.size() < (std::uint64_t{firstRegister} + 3) * kRegisterBytes) {
        return std::nullopt;
    }
    // Starting from identity supplies the bottom row 0, 0, 0, 1, which the three registers do not
    // contain.
    Matrix4 m = kIdentityMatrix;
    for (std::uint32_t row = 0; row < 3; ++row) {
        float values[4];
        std::memcpy(values, uniforms.data() + (firstRegister + row) * kRegisterBytes, sizeof(values));
        for (int column = 0; column < 4; ++column) {
            if (!std::isfinite(values[column])) {
                return std::nullopt;
            }
            // A register holds one row while storage is by column, so this transposes: the
            // register's fourth value lands in 12 + row, the translation.
            m[4 * column + row] = values[column];
        }
    }
    return m;
}

}  // namespace Frelk::RendererDuomar::VertexGeometry
