#include "runtime/pica/textures/PicaShadow2dTexel.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace Frelk::Wexor {

namespace {

std::uint32_t SaturateToUint32(float value) {
    // 2^32 is exact in float; anything at or above it would be undefined to convert.
    constexpr float kLimit = 4294967296.0f;
    if (!(value > 0.0f)) {
        return 0;
    }
    if (value >= kLimit) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::uint32_t PackPicaShadow2d(std::uint32_t depth, std::uint32_t intensity) {
    return (std::min(depth, kPicaShadow2dMaxDepth) << 8) | std::min(intensity, kPicaShadow2dMaxIntensity);
}

std::uint32_t UpdatePicaShadow2d(std::uint32_t texel, std::uint32_t depth, std::uint32_t intensity, float constant,
                                 float linear) {
    const std::uint32_t storedDepth = texel >> 8;
    const std::uint32_t storedIntensity = texel & kPicaShadow2dMaxIntensity;
    if (depth >= storedDepth) {
        return texel;
    }
    // From here depth < storedDepth <= 0xFFFFFF, so storedDepth is at least 1 and depth fits its field.
    if (intensity == 0) {
        return (depth << 8) | storedIntensity;
    }
    const float attenuation = constant + linear * static_cast<float>(depth) / static_cast<float>(storedDepth);
    const float attenuated = static_cast<float>(std::min(intensity, kPicaShadow2dMaxIntensity)) / attenuation;
    const std::uint32_t lowered = std::min(storedIntensity, SaturateToUint32(attenuated));
    return (storedDepth << 8) | lowered;
}

float ComparePicaShadow2d(std::uint32_t texel, std::uint32_t depth) {
    if (depth < (texel >> 8)) {
        return static_cast<float>(texel & kPicaShadow2dMaxIntensity) / 255.0f;
    }
    return 0.0f;
}

float DecodePicaFloat16(std::uint16_t half) {
    const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1Fu;
    std::uint32_t mantissa = half & 0x3FFu;
    if (exponent == 0x1F) {
        return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
    }
    if (exponent != 0) {
        return std::bit_cast<float>(sign | ((exponent + 127 - 15) << 23) | (mantissa << 13));
    }
    if (mantissa == 0) {
        return std::bit_cast<float>(sign);
    }
    // A subnormal m * 2^-24: shift the leading one into the implicit bit, lowering the exponent per step.
    std::uint32_t biased = 127 - 15 + 1;
    while ((mantissa & 0x400u) == 0) {
        mantissa <<= 1;
        --biased;
    }
    return std::bit_cast<float>(sign | (biased << 23) | ((mantissa & 0x3FFu) << 13));
}

}  // namespace Frelk::Wexor
