/*
 * Converts a stored depth value to a distance between the near and far planes under one of four
 * conventions. With near 1 and far 100, depth 1 gives 100 for Perspective but 1 for
 * ReversedPerspective. Non-finite values, unusable planes or an unknown convention give infinity.
 */
#include "frelk/wexor/passes/DepthConvention.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Frelk::Wexor {

float LinearizeDepth(float depth, float nearPlane, float farPlane, DepthConvention convention) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    if (!std::isfinite(depth) || !std::isfinite(nearPlane) || !std::isfinite(farPlane) || farPlane <= nearPlane ||
        nearPlane <= 0.0f || static_cast<std::uint32_t>(convention) > 3) {
        return kInfinity;
    }
    const float d = std::clamp(depth, 0.0f, 1.0f);
    const float range = farPlane - nearPlane;
    constexpr float kSmallestDivisor = std::numeric_limits<float>::min();  // 2^-126
    switch (convention) {
        case DepthConvention::Perspective:
            // With near 1 and far 1e9 the range rounds to far itself, so at depth 1 the difference
            // is zero; the lower bound keeps the divisor positive.
            return nearPlane * farPlane / std::max(farPlane - d * range, kSmallestDivisor);
        case DepthConvention::ReversedPerspective:
            return nearPlane * farPlane / std::max(nearPlane + d * range, kSmallestDivisor);
        case DepthConvention::Linear:
            return nearPlane + d * range;
        case DepthConvention::ReversedLinear:
            break;
    }
    return farPlane - d * range;
}

}  // namespace Frelk::Wexor
