#pragma once

// Shadow2D textures hold 32-bit texels (depth in bits 8..31, intensity in bits 0..7) in the PICA's 8×8
// Morton tiles; the texture cache uploads them as a linear unsigned-integer image.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Frelk::Wexor {

// Reads width × height texels in memory row order from an image padded to whole tiles (at least one).
// Fails with an empty `texels` on empty extents or a buffer shorter than the padded image.
bool DetilePicaShadow2d(std::span<const std::uint8_t> tiled, std::uint32_t width, std::uint32_t height,
                        std::vector<std::uint32_t>& texels, std::string* error = nullptr);

}  // namespace Frelk::Wexor
