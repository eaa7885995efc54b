#pragma once

// Position of a texel inside its 8×8 PICA tile: the low three bits of x and y interleaved as x0, y0, x1,
// y1, x2, y2 from bit 0 upwards.

#include <cstdint>

namespace Wexor::Renderer {

constexpr std::uint32_t PicaTileMortonIndex(std::uint32_t x, std::uint32_t y) {
    return (x & 1U) | ((y & 1U) << 1) | ((x & 2U) << 1) | ((y & 2U) << 2) | ((x & 4U) << 2) | ((y & 4U) << 3);
}

}  // namespace Wexor::Renderer
