/*
 * Provides the matrix operations used for temporal history: a general 4x4 inverse, a jitter offset
 * for a clip matrix, and a test for perspective. Matrices are column-major throughout, so element
 * column * 4 + row holds a given cell.
 */
#include "frelk/backends/vulkan/TemporalMatrix.h"

#include <cmath>
#include <utility>

namespace Frelk::Wexor {

bool InvertTemporalMatrix(const std::array<float, 16>& matrix, std::array<float, 16>& inverse) {
    // Each row holds the matrix on the left and the identity on the right. Double precision limits
    // the rounding error built up during elimination.
    double a[4][8] = {};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            a[row][column] = matrix[column * 4 + row];
        }
        a[row][4 + row] = 1.0;
    }
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        for (int row = column + 1; row < 4; ++row) {
            // Taking the largest remaining entry as pivot avoids dividing by a small or zero value
            // when another row offers a better one.
            if (std::fabs(a[row][column]) > std::fabs(a[pivot][column])) {
                pivot = row;
            }
        }
        // Negated so that a NaN pivot fails too.
        if (!(std::fabs(a[pivot][column]) >= 1e-8)) {
            return false;
        }
        if (pivot != column) {
            std::swap(a[pivot], a[column]);
        }
        const double scale = 1.0 / a[column][column];
        for (double& value : a[column]) {
            value *= scale;
        }
        // Rows above and below the pivot are both cleared, so the left half ends as the identity
        // and no back substitution is needed.
        for (int row = 0; row < 4; ++row) {
            if (row == column) {
                continue;
            }
            const double factor = a[row][column];
            for (int k = 0; k < 8; ++k) {
                a[row][k] -= factor * a[column][k];
            }
        }
    }
    std::array<float, 16> result{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const double value = a[row][4 + column];
            if (!std::isfinite(value)) {
                return false;
            }
            result[column * 4 + row] = static_cast<float>(value);
        }
    }
    // The output is written only after every element has passed, so on failure it keeps its old
    // contents.
    inverse = result;
    return true;
}

std::array<float, 16> ApplyTemporalJitterToClipMatrix(const std::array<float, 16>& clip,
                                                      const std::array<float, 2>& jitter, float width, float height) {
    if (!(width > 0.0f) || !(height > 0.0f)) {
        return clip;
    }
    // Jitter is in pixels and clip space spans 2 units: 0.5 pixels at width 200 gives 0.005.
    const float offsetX = 2.0f * jitter[0] / width;
    const float offsetY = 2.0f * jitter[1] / height;
    std::array<float, 16> result = clip;
    for (int column = 0; column < 4; ++column) {
        const float w = clip[column * 4 + 3];
        // Adding a multiple of the w row to x becomes a constant shift after the divide by w, the
        // same at every depth.
        result[column * 4 + 0] += offsetX * w;
        result[column * 4 + 1] += offsetY * w;
    }
    return result;
}

bool HasPerspectiveClipW(const std::array<float, 16>& clip) {
    // These three elements make w depend on position. An orthographic matrix has zeros there and
    // gives false.
    return std::fabs(clip[3]) + std::fabs(clip[7]) + std::fabs(clip[11]) > 1e-6f;
}

}  // namespace Frelk::Wexor
