#include "frelk/wexor/grass/selection/GrassAnchorUnpacking.h"

#include <algorithm>
#include <cmath>

namespace Frelk::Wexor {
namespace {

float UnpackSnorm16Half(std::uint32_t packed, unsigned shift) {
    const auto bits = static_cast<std::int16_t>(static_cast<std::uint16_t>(packed >> shift));
    return std::max(static_cast<float>(bits) / 32767.0f, -1.0f);
}

}  // namespace

std::array<float, 2> UnpackGrassDirection(std::uint32_t packed) {
    return {UnpackSnorm16Half(packed, 0), UnpackSnorm16Half(packed, 16)};
}

std::array<float, 3> UnpackGrassNormal(std::uint32_t packed) {
    float u = UnpackSnorm16Half(packed, 0);
    float v = UnpackSnorm16Half(packed, 16);
    const float z = 1.0f - std::fabs(u) - std::fabs(v);
    const float fold = std::max(-z, 0.0f);
    u += u >= 0.0f ? -fold : fold;
    v += v >= 0.0f ? -fold : fold;
    // Unfolded, |u| + |v| + |z| is 1; folded, z is below 0: the length is never 0.
    const float length = std::sqrt(u * u + v * v + z * z);
    return {u / length, v / length, z / length};
}

}  // namespace Frelk::Wexor
