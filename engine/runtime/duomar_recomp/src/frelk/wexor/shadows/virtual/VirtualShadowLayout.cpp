// The layout is computed in double precision and rounded once into its float fields, so the light matrix
// is a function of the rounded direction and the depth step alone.
#include "frelk/wexor/shadows/virtual/VirtualShadowLayout.h"

#include <algorithm>
#include <cmath>

namespace Frelk::RendererDuomar {

namespace {

using Double3 = std::array<double, 3>;

constexpr double kMinimumDirectionLength = 1e-6;
constexpr double kSameDirectionSquaredDistance = 1e-10;
constexpr double kMinimumDepthRange = 65536.0;
constexpr float kMaximumDistanceLimit = 65536.0f;
constexpr float kFocusLimit = 1e8f;

double Dot(const Double3& a, const Double3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Double3 Cross(const Double3& a, const Double3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Double3 Widen(const std::array<float, 3>& v) {
    return {v[0], v[1], v[2]};
}

// The unit direction in single precision, scaled by its largest component first so that no square
// overflows. Computed in float throughout on purpose: the matrix is built from these rounded values
// widened again, and a double quotient narrowed and widened in one expression is a round trip GCC 12's
// vectoriser has been seen to drop at -O2, which made the first layout of a direction differ from every
// later one that reuses it.
std::array<float, 3> UnitDirection(const std::array<float, 3>& direction) {
    const float largest = std::max({std::fabs(direction[0]), std::fabs(direction[1]), std::fabs(direction[2])});
    std::array<float, 3> scaled{};
    for (int i = 0; i < 3; ++i) {
        scaled[i] = direction[i] / largest;
    }
    const float length = std::sqrt(scaled[0] * scaled[0] + scaled[1] * scaled[1] + scaled[2] * scaled[2]);
    for (float& c : scaled) {
        c /= length;
    }
    return scaled;
}

bool ValidInput(const std::array<float, 3>& focus, std::uint32_t resolution, float maximumDistance) {
    if (resolution < 1024 || resolution > 4096 || resolution % kVirtualShadowPageTexels != 0) {
        return false;
    }
    if (!std::isfinite(maximumDistance) || !(maximumDistance > 0.0f) || maximumDistance > kMaximumDistanceLimit) {
        return false;
    }
    return std::all_of(focus.begin(), focus.end(),
                       [](float c) { return std::isfinite(c) && std::fabs(c) < kFocusLimit; });
}

}  // namespace

VirtualShadowLayout BuildVirtualShadowLayout(const std::array<float, 3>& focus, const std::array<float, 3>& direction,
                                             std::uint32_t resolution, float maximumDistance,
                                             const VirtualShadowLayout* previous) {
    if (!ValidInput(focus, resolution, maximumDistance)) {
        return {};
    }
    const Double3 travel = Widen(direction);
    const double length = std::sqrt(Dot(travel, travel));
    if (!std::isfinite(length) || length < kMinimumDirectionLength) {
        return {};
    }
    std::array<float, 3> unit = UnitDirection(direction);
    if (previous != nullptr && previous->levelCount > 0) {
        const Double3 delta = {double{unit[0]} - previous->lightDirection[0],
                               double{unit[1]} - previous->lightDirection[1],
                               double{unit[2]} - previous->lightDirection[2]};
        if (Dot(delta, delta) <= kSameDirectionSquaredDistance) {
            unit = previous->lightDirection;
        }
    }
    const Double3 dir = Widen(unit);
    const Double3 reference = std::fabs(dir[1]) < 0.98 ? Double3{0.0, 1.0, 0.0} : Double3{0.0, 0.0, 1.0};
    Double3 right = Cross(reference, dir);
    const double rightLength = std::sqrt(Dot(right, right));
    if (!(rightLength >= kMinimumDirectionLength)) {
        return {};
    }
    for (double& c : right) {
        c /= rightLength;
    }
    const Double3 up = Cross(dir, right);

    const Double3 centre = Widen(focus);
    const double depthRange = std::max(4.0 * double{maximumDistance}, kMinimumDepthRange);
    const double a = 1.0 / (2.0 * depthRange);
    const double along = Dot(dir, centre);
    const double depthOffset = a * depthRange * std::round(along / depthRange) + 0.5;

    VirtualShadowLayout layout;
    for (int column = 0; column < 3; ++column) {
        layout.lightMatrix[column * 4 + 0] = static_cast<float>(right[column]);
        layout.lightMatrix[column * 4 + 1] = static_cast<float>(up[column]);
        layout.lightMatrix[column * 4 + 2] = static_cast<float>(-a * dir[column]);
    }
    layout.lightMatrix[14] = static_cast<float>(depthOffset);
    layout.lightMatrix[15] = 1.0f;
    layout.lightDirection = unit;
    layout.focusXy = {static_cast<float>(Dot(right, centre)), static_cast<float>(Dot(up, centre))};
    layout.focusDepth = static_cast<float>(-a * along + depthOffset);
    layout.resolution = resolution;
    layout.depthRange = static_cast<float>(depthRange);
    layout.maximumDistance = maximumDistance;

    // Origins from the stored focus: dividing a float by a power of two is exact, so the window a receiver
    // derives from the layout's own fields is the one built here.
    constexpr auto half = static_cast<std::int32_t>(kVirtualShadowWindowPages / 2);
    float pageSize = kVirtualShadowFinestPageSize;
    while (layout.levelCount < kVirtualShadowMaxLevels) {
        VirtualShadowLevel& level = layout.levels[layout.levelCount++];
        level.pageSize = pageSize;
        level.originX = static_cast<std::int32_t>(std::floor(layout.focusXy[0] / pageSize)) - half;
        level.originY = static_cast<std::int32_t>(std::floor(layout.focusXy[1] / pageSize)) - half;
        if (maximumDistance <= 3.0f * pageSize) {
            break;
        }
        pageSize *= 2.0f;
    }
    return layout;
}

ShadowBounds TransformShadowBounds(const ShadowBounds& bounds, const std::array<float, 16>& matrix) {
    if (!bounds.valid) {
        return {};
    }
    ShadowBounds result;
    result.valid = true;
    for (int corner = 0; corner < 8; ++corner) {
        const Double3 p = {(corner & 1) != 0 ? bounds.max[0] : bounds.min[0],
                           (corner & 2) != 0 ? bounds.max[1] : bounds.min[1],
                           (corner & 4) != 0 ? bounds.max[2] : bounds.min[2]};
        for (int row = 0; row < 3; ++row) {
            const auto value = static_cast<float>(double{matrix[row]} * p[0] + double{matrix[4 + row]} * p[1] +
                                                  double{matrix[8 + row]} * p[2] + double{matrix[12 + row]});
            result.min[row] = corner == 0 ? value : std::min(result.min[row], value);
            result.max[row] = corner == 0 ? value : std::max(result.max[row], value);
        }
    }
    return result;
}

}  // namespace Frelk::RendererDuomar
