// Perspective detection, projection scales and the widened field of view.
#include "frelk/wexor/scene/PicaProjectionDecoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "frelk/wexor/grass/scene/PicaUniformBlockReader.h"

namespace Frelk::Wexor {

namespace {

using namespace SceneDecoding;

constexpr float kPerspectiveTolerance = 1e-5f;
constexpr float kProjectionTolerance = 1e-6f;
constexpr float kMaximumHalfAngle = 1.553343f;  // just under 89 degrees

float AspectScale(float value) {
    return std::isfinite(value) ? std::max(value, 1.0f) : 1.0f;
}

void ScaleAboutCentre(float& low, float& high, float scale) {
    if (!std::isfinite(low) || !std::isfinite(high) || low == high) {
        return;
    }
    const float centre = (low + high) * 0.5f;
    const float half = (high - low) * 0.5f * scale;
    low = centre - half;
    high = centre + half;
}

}  // namespace

bool UsesPicaPerspectiveProjection(std::span<const std::uint8_t> vertexUniformBytes) {
    // Every draw asks this twice a frame, so the test is made on the bits: a float's magnitude is its bits
    // without the sign, and magnitudes order as those integers do. A magnitude at most the tolerance's is a
    // finite one within the tolerance; a magnitude above it is a finite one beyond it only while it stays
    // under the exponent of all ones (infinities and NaNs), which is the register's finiteness test.
    constexpr std::uint32_t kMagnitude = 0x7fffffffu;
    constexpr std::uint32_t kNotFinite = 0x7f800000u;
    constexpr std::uint32_t kTolerance = std::bit_cast<std::uint32_t>(kPerspectiveTolerance);
    const std::size_t offset = VertexRegisterOffset(3);
    if (!Holds(vertexUniformBytes, offset, kRegisterBytes)) {
        return false;
    }
    std::array<std::uint32_t, 4> bits{};
    std::memcpy(bits.data(), vertexUniformBytes.data() + offset, sizeof(bits));
    const std::uint32_t z = bits[2] & kMagnitude;
    return ((bits[0] & kMagnitude) <= kTolerance) & ((bits[1] & kMagnitude) <= kTolerance) &
           ((bits[3] & kMagnitude) <= kTolerance) & (z > kTolerance) & (z < kNotFinite);
}

std::optional<SampleProjection> DecodePicaPerspectiveProjection(std::span<const std::uint8_t> vertexUniformBytes) {
    const auto c0 = ReadVertexRegister(vertexUniformBytes, 0);
    const auto c1 = ReadVertexRegister(vertexUniformBytes, 1);
    const auto c2 = ReadVertexRegister(vertexUniformBytes, 2);
    const auto c3 = ReadVertexRegister(vertexUniformBytes, 3);
    if (!c0 || !c1 || !c2 || !c3) {
        return std::nullopt;
    }
    if (std::fabs((*c3)[0]) > kProjectionTolerance || std::fabs((*c3)[1]) > kProjectionTolerance ||
        std::fabs((*c3)[3]) > kProjectionTolerance || std::fabs((*c3)[2]) <= kProjectionTolerance) {
        return std::nullopt;
    }
    SampleProjection projection;
    const bool upright = std::fabs((*c0)[0]) > kProjectionTolerance || std::fabs((*c1)[1]) > kProjectionTolerance;
    if (upright) {
        if (std::fabs((*c0)[1]) > kProjectionTolerance || std::fabs((*c1)[0]) > kProjectionTolerance) {
            return std::nullopt;
        }
        projection = {std::fabs((*c0)[0]), std::fabs((*c1)[1])};
    } else {
        // Turned by a quarter: x comes from the second row, y from the first.
        projection = {std::fabs((*c1)[0]), std::fabs((*c0)[1])};
    }
    if (projection.xScale <= kProjectionTolerance || projection.yScale <= kProjectionTolerance) {
        return std::nullopt;
    }
    return projection;
}

PerspectiveFovResult ResolvePerspectiveFov(const PerspectiveFovInput& input) {
    PerspectiveFovResult result;
    result.left = input.left;
    result.right = input.right;
    result.bottom = input.bottom;
    result.top = input.top;
    result.nearPlane = input.nearPlane;
    result.farPlane = input.farPlane;
    if (!input.enabled) {
        return result;
    }
    // std::clamp keeps a NaN multiplier as it is, and a NaN is not above 1: no widening then.
    const float multiplier = std::clamp(input.multiplier, 1.0f, 1.5f);
    const float aspectX = AspectScale(input.aspectScaleX);
    const float aspectY = AspectScale(input.aspectScaleY);
    bool widened = false;
    if (std::isfinite(input.bottom) && std::isfinite(input.top) && std::isfinite(input.nearPlane) &&
        std::fabs(input.nearPlane) > 1e-6f && multiplier > 1.0f) {
        const float halfHeight = std::fabs(input.top - input.bottom) * 0.5f;
        if (halfHeight > 1e-6f) {
            const float angle = std::atan(halfHeight / std::fabs(input.nearPlane));
            const float wider = std::min(multiplier * angle, kMaximumHalfAngle);
            result.tangentScale = std::tan(wider) / std::tan(angle);
            widened = true;
        }
    }
    result.scaleX = aspectX * result.tangentScale;
    result.scaleY = aspectY * result.tangentScale;
    ScaleAboutCentre(result.left, result.right, result.scaleX);
    ScaleAboutCentre(result.bottom, result.top, result.scaleY);
    result.changed = widened || aspectX != 1.0f || aspectY != 1.0f;
    return result;
}

}  // namespace Frelk::Wexor
