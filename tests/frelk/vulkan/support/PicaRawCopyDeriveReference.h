#pragma once
// The CPU reference of the raw-copy derive shader: the texel one region dispatch writes at a destination
// pixel, by the shader's exact rational sampling of the capture and the guest format's quantisation. Tight
// RGBA8 images, top row first.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "frelk/wexor/nri/NriPicaDisplayCopyPass.h"

namespace wexor::test {

using RgbaBytes = std::array<std::uint32_t, 4>;

inline RgbaBytes RgbaAt(const std::vector<std::uint8_t>& texels, std::uint32_t width, std::uint32_t x,
                        std::uint32_t y) {
    const std::size_t i = (std::size_t{y} * width + x) * 4;
    return {texels[i], texels[i + 1], texels[i + 2], texels[i + 3]};
}

inline std::int64_t FloorDivide(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return value - quotient * divisor < 0 ? quotient - 1 : quotient;
}

// The texel as the guest format stores it, expanded back to eight bits a channel.
inline RgbaBytes QuantiseRgba(RgbaBytes q, std::uint8_t format) {
    const auto expand5 = [](std::uint32_t v) { return (v << 3) | (v >> 2); };
    switch (format) {
        case 1:
            return {q[0], q[1], q[2], 255};
        case 2:
            return {expand5(q[0] >> 3), ((q[1] >> 2) << 2) | ((q[1] >> 2) >> 4), expand5(q[2] >> 3), 255};
        case 3:
            return {expand5(q[0] >> 3), expand5(q[1] >> 3), expand5(q[2] >> 3), q[3] >= 128 ? 255u : 0u};
        case 4:
            for (std::uint32_t& c : q) {
                c = ((c >> 4) << 4) | (c >> 4);
            }
            return q;
        default:
            return q;
    }
}

// The derived texel at a destination pixel inside the region's rectangle.
inline RgbaBytes ReferenceDerive(const std::vector<std::uint8_t>& source,
                                 const Frelk::Wexor::NriPicaDisplayCopyRegionDesc& d, std::uint32_t x,
                                 std::uint32_t y) {
    const std::int64_t w = d.sourceWidth;
    const std::int64_t h = d.sourceHeight;
    const std::int64_t numeratorX = (2 * std::int64_t{x} + 1 + 2 * std::int64_t{d.densityX} * d.delta[0]) * w;
    std::int64_t rowY = 2 * std::int64_t{y} + 1 + 2 * std::int64_t{d.densityY} * d.delta[1];
    if (d.bottomUpRows) {
        rowY = 2 * std::int64_t{d.densityY} * d.sourceNativeHeight - rowY;
    }
    const std::int64_t sx =
        std::clamp<std::int64_t>(FloorDivide(numeratorX, 2 * std::int64_t{d.densityX} * d.sourceNativeWidth), 0, w - 1);
    const std::int64_t sy =
        std::clamp<std::int64_t>(FloorDivide(rowY * h, 2 * std::int64_t{d.densityY} * d.sourceNativeHeight), 0, h - 1);
    return QuantiseRgba(RgbaAt(source, d.sourceWidth, static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sy)),
                        d.encodedFormat);
}

}  // namespace wexor::test
