// Products and the Gauss-Jordan inverse of column-major 4x4 float matrices.
#include "frelk/wexor/shadows/DirectionalShadowMatrix.h"

#include <cmath>
#include <utility>

namespace Frelk::Wexor {

namespace {

constexpr double kSingularPivot = 2.2e-16;

}  // namespace

DirectionalShadowMatrix IdentityDirectionalShadowMatrix() {
    DirectionalShadowMatrix identity{};
    for (int i = 0; i < 4; ++i) {
        identity[i * 4 + i] = 1.0f;
    }
    return identity;
}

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
        int pivotRow = pivotColumn;
        for (int row = pivotColumn + 1; row < 4; ++row) {
            if (std::fabs(work[row][pivotColumn]) > std::fabs(work[pivotRow][pivotColumn])) {
                pivotRow = row;
            }
        }
        const double pivot = work[pivotRow][pivotColumn];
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

}  // namespace Frelk::Wexor
