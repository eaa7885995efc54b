/*
 * Turns a Shadow2D image stored in 8×8 tiles into rows of 32-bit words. The size checks come
 * before the output is allocated, so the copy loop needs no bounds test of its own.
 */
#include "runtime/pica/textures/PicaShadow2dDetile.h"

#include <algorithm>

#include "runtime/pica/textures/PicaTextureTiling.h"

namespace Frelk::Wexor {

namespace {

bool Fail(std::vector<std::uint32_t>& texels, std::string* error, const char* message) {
    texels.clear();
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

}  // namespace

bool DetilePicaShadow2d(std::span<const std::uint8_t> tiled, std::uint32_t width, std::uint32_t height,
                        std::vector<std::uint32_t>& texels, std::string* error) {
    texels.clear();
    if (width == 0 || height == 0) {
        return Fail(texels, error, "PICA Shadow2D dimensions are empty");
    }
    // In 64 bits: a 32-bit extent rounded up to a whole tile must not wrap.
    const std::uint64_t padded_width = std::max<std::uint64_t>((std::uint64_t{width} + 7) / 8 * 8, 8);
    const std::uint64_t padded_height = std::max<std::uint64_t>((std::uint64_t{height} + 7) / 8 * 8, 8);
    // Divides instead of multiplying, since padded width × height × 4 could pass 64 bits. A 12×5
    // image pads to 16×8: 512 bytes give 512 / 4 / 16 = 8 rows and pass, 511 give 7 and fail.
    if (tiled.size() / 4 / padded_width < padded_height) {
        return Fail(texels, error, "PICA Shadow2D tiled buffer is truncated");
    }
    const std::uint64_t tiles_per_row = padded_width / 8;
    texels.resize(static_cast<std::size_t>(width) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // For x = 9, y = 2 and two tiles per row: tile 1, Morton index 1 + 8 = 9, so texel 73
            // at byte 292.
            const std::uint64_t index =
                ((x / 8) + tiles_per_row * (y / 8)) * 64 + ::Wexor::Renderer::PicaTileMortonIndex(x, y);
            const std::uint8_t* bytes = tiled.data() + index * 4;
            texels[static_cast<std::size_t>(y) * width + x] = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
                                                              (std::uint32_t{bytes[2]} << 16) |
                                                              (std::uint32_t{bytes[3]} << 24);
        }
    }
    return true;
}

}  // namespace Frelk::Wexor
