#include "game/ui/render/NativeHdFontTexture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "runtime/pica/textures/PicaTextureTiling.h"

namespace WexorNativeGame {

namespace {

std::uint64_t A4PixelIndex(std::uint32_t width, std::uint32_t x, std::uint32_t y) {
    const std::uint64_t tilesPerRow = (std::uint64_t{width} + 7) / 8;
    return ((y / 8) * tilesPerRow + x / 8) * 64 + Wexor::Renderer::PicaTileMortonIndex(x % 8, y % 8);
}

// The glyph bitmap's own pixel (rows top to bottom, left pixel high).
std::uint8_t GlyphPixel(std::span<const std::uint8_t> glyph, std::uint32_t cellWidth, std::uint32_t column,
                        std::uint32_t row) {
    const std::size_t index = std::size_t{row} * cellWidth + column;
    const std::uint8_t byte = glyph[index / 2];
    return index % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

// The inverse of the Morton order inside a tile: where in the 8 x 8 tile the pixel of each index lies.
struct TileCell {
    std::uint8_t x = 0;
    std::uint8_t y = 0;
};

constexpr std::array<TileCell, 64> kTileCells = [] {
    std::array<TileCell, 64> cells{};
    for (std::uint8_t y = 0; y < 8; ++y) {
        for (std::uint8_t x = 0; x < 8; ++x) {
            cells[Wexor::Renderer::PicaTileMortonIndex(x, y)] = TileCell{x, y};
        }
    }
    return cells;
}();

bool CellFits(std::uint32_t width, std::uint32_t height, std::uint32_t cellWidth, std::uint32_t cellHeight,
              std::uint32_t x, std::uint32_t y) {
    return x <= width && cellWidth <= width - x && y <= height && cellHeight <= height - y;
}

// The rows below are worked eight bytes at a time in one 64-bit word, whose bytes lie in memory order
// only on a little-endian host.
static_assert(std::endian::native == std::endian::little);

constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
constexpr std::uint64_t kLowNibbleOfEachHalfWord = 0x000F000F000F000Full;

std::uint64_t Load64(const std::uint8_t* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

void Store64(std::uint8_t* bytes, std::uint64_t word) {
    std::memcpy(bytes, &word, sizeof word);
}

// An HD glyph row's 8-bit values as nibbles, v / 17 = (v × 241) >> 12 for every v below 256; eight at a
// time as two sets of four 16-bit lanes, whose products stay below 2^16 so no lane carries into the next.
void ToNibbles(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const std::uint64_t word = Load64(from + i);
        const std::uint64_t even = ((word & kEvenBytes) * 241 >> 12) & kLowNibbleOfEachHalfWord;
        const std::uint64_t odd = (((word >> 8) & kEvenBytes) * 241 >> 12) & kLowNibbleOfEachHalfWord;
        Store64(to + i, even | (odd << 8));
    }
    for (; i < count; ++i) {
        to[i] = static_cast<std::uint8_t>(from[i] / 17);
    }
}

// Eight nibble pixels of one row packed two to a byte (even x low), each at the even byte of its pair:
// byte 2i holds pixels 2i and 2i + 1, the odd bytes are zero.
std::uint64_t PackedPairs(const std::uint8_t* pixels) {
    const std::uint64_t word = Load64(pixels);
    return (word | (word >> 4)) & kEvenBytes;
}

// A source row enlarged `scale` times into `to`, which has room for eight bytes past the row when the
// scale is at most eight: each pixel is then written as a word of eight copies, the next one overwriting
// what lies past its own `scale`.
void EnlargeRow(const std::uint8_t* from, std::uint32_t width, std::uint32_t scale, std::uint8_t* to) {
    if (scale <= 8) {
        for (std::uint32_t x = 0; x < width; ++x, to += scale) {
            Store64(to, from[x] * 0x0101010101010101ull);
        }
        return;
    }
    for (std::uint32_t x = 0; x < width; ++x, to += scale) {
        std::memset(to, from[x], scale);
    }
}

}  // namespace

std::uint8_t ReadA4Pixel(std::span<const std::uint8_t> texture, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
    const std::uint64_t index = A4PixelIndex(width, x, y);
    const std::uint8_t byte = texture[static_cast<std::size_t>(index / 2)];
    return index % 2 == 1 ? byte >> 4 : byte & 0x0F;
}

void WriteA4Pixel(std::span<std::uint8_t> texture, std::uint32_t width, std::uint32_t x, std::uint32_t y,
                  std::uint8_t nibble) {
    const std::uint64_t index = A4PixelIndex(width, x, y);
    std::uint8_t& byte = texture[static_cast<std::size_t>(index / 2)];
    byte = index % 2 == 1 ? static_cast<std::uint8_t>((byte & 0x0F) | (nibble << 4))
                          : static_cast<std::uint8_t>((byte & 0xF0) | (nibble & 0x0F));
}

bool NativeGlyphIntact(std::span<const std::uint8_t> texture, std::uint32_t width, std::uint32_t height,
                       std::span<const std::uint8_t> glyph, std::uint32_t cellWidth, std::uint32_t cellHeight,
                       std::uint32_t x, std::uint32_t y) {
    if (width % 8 != 0 || height % 8 != 0 || !CellFits(width, height, cellWidth, cellHeight, x, y) ||
        texture.size() < std::uint64_t{width} * height / 2 ||
        glyph.size() < std::uint64_t{cellWidth} * cellHeight / 2) {
        return false;
    }
    for (std::uint32_t row = 0; row < cellHeight; ++row) {
        for (std::uint32_t column = 0; column < cellWidth; ++column) {
            if (GlyphPixel(glyph, cellWidth, column, row) != ReadA4Pixel(texture, width, x + column, y + row)) {
                return false;
            }
        }
    }
    return true;
}

std::vector<std::uint8_t> BuildNativeHdA4Texture(std::span<const std::uint8_t> source, std::uint32_t width,
                                                 std::uint32_t height, std::uint32_t scale,
                                                 std::span<const NativeHdGlyphDraw> glyphs) {
    const std::uint64_t pixels = std::uint64_t{width} * height * scale * scale;
    if (width == 0 || height == 0 || scale == 0 || width % 8 != 0 || height % 8 != 0 ||
        pixels > kNativeHdFontMaxOutputPixels || source.size() < std::uint64_t{width} * height / 2) {
        return {};
    }
    const std::uint32_t outWidth = width * scale;
    const std::uint32_t outHeight = height * scale;
    const std::size_t tilesPerRow = outWidth / 8;
    // Every byte of the output is written once, a band of tiles at a time, so it is never zero-filled.
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(pixels / 2));

    // The work goes row by row rather than pixel by pixel: the source is untiled once into plain rows of
    // nibbles, each source row is enlarged once into a plain output row, each band of eight output rows
    // (one row of tiles) is copied from those and the glyphs drawn over it in plain rows, and the band is
    // tiled into the output two whole rows at a time.
    std::vector<std::uint8_t> plain(std::size_t{width} * height);
    const std::size_t sourceTilesPerRow = width / 8;
    for (std::uint32_t tileY = 0; tileY < height / 8; ++tileY) {
        for (std::size_t tileX = 0; tileX < sourceTilesPerRow; ++tileX) {
            const std::uint8_t* tile = source.data() + (tileY * sourceTilesPerRow + tileX) * 32;
            for (std::uint32_t index = 0; index < 64; ++index) {
                const TileCell cell = kTileCells[index];
                const std::uint8_t byte = tile[index / 2];
                plain[(std::size_t{tileY} * 8 + cell.y) * width + tileX * 8 + cell.x] =
                    static_cast<std::uint8_t>(index % 2 == 1 ? byte >> 4 : byte & 0x0F);
            }
        }
    }
    // The glyphs that will be drawn, each listed under every band its rows reach, in their order (a
    // later glyph draws over an earlier one), so a band visits only the glyphs that touch it.
    const std::uint32_t bandCount = outHeight / 8;
    std::vector<std::vector<std::size_t>> bandGlyphs(bandCount);
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        const NativeHdGlyphDraw& glyph = glyphs[g];
        const std::uint64_t rows = std::uint64_t{glyph.cell_height} * scale;
        if (rows == 0 || !CellFits(width, height, glyph.cell_width, glyph.cell_height, glyph.x, glyph.y) ||
            glyph.pixels.size() != std::uint64_t{glyph.cell_width} * scale * rows) {
            continue;
        }
        const std::uint64_t glyphTop = std::uint64_t{glyph.y} * scale;
        for (std::uint64_t b = glyphTop / 8; b <= (glyphTop + rows - 1) / 8; ++b) {
            bandGlyphs[static_cast<std::size_t>(b)].push_back(g);
        }
    }
    std::vector<std::uint8_t> band(std::size_t{outWidth} * 8);
    std::vector<std::uint8_t> enlarged(std::size_t{outWidth} + 8);
    std::vector<std::uint8_t> tiles(tilesPerRow * 32);
    std::uint32_t enlargedRow = height;  // none yet
    for (std::uint32_t bandIndex = 0; bandIndex < bandCount; ++bandIndex) {
        const std::uint32_t top = bandIndex * 8;
        for (std::uint32_t row = 0; row < 8; ++row) {
            const std::uint32_t sourceRow = (top + row) / scale;
            if (sourceRow != enlargedRow) {
                EnlargeRow(plain.data() + std::size_t{sourceRow} * width, width, scale, enlarged.data());
                enlargedRow = sourceRow;
            }
            std::memcpy(band.data() + std::size_t{row} * outWidth, enlarged.data(), outWidth);
        }
        for (const std::size_t g : bandGlyphs[bandIndex]) {
            const NativeHdGlyphDraw& glyph = glyphs[g];
            const std::uint64_t rowPixels = std::uint64_t{glyph.cell_width} * scale;
            const std::uint64_t rows = std::uint64_t{glyph.cell_height} * scale;
            const std::uint64_t glyphTop = std::uint64_t{glyph.y} * scale;
            const std::uint64_t first = std::max<std::uint64_t>(glyphTop, top);
            const std::uint64_t last = std::min<std::uint64_t>(glyphTop + rows, top + 8);
            for (std::uint64_t y = first; y < last; ++y) {
                ToNibbles(glyph.pixels.data() + (y - glyphTop) * rowPixels,
                          band.data() + (y - top) * outWidth + std::size_t{glyph.x} * scale,
                          static_cast<std::size_t>(rowPixels));
            }
        }
        // Inside a tile the Morton order puts x's bit 0 lowest, then y's bit 0, x's bit 1, y's bit 1,
        // x's bit 2 and y's bit 2; a byte holds the pixels of x's bit 0 (even x low). So rows 2k and
        // 2k + 1 of a tile give its bytes as the two rows' pixel pairs interleaved, even row first: pairs
        // 0 and 1 of both rows at bytes 4 (k & 1) + 16 (k >> 1) .. + 3, pairs 2 and 3 eight bytes further.
        for (std::uint32_t k = 0; k < 4; ++k) {
            const std::uint8_t* even = band.data() + std::size_t{2 * k} * outWidth;
            const std::uint8_t* odd = even + outWidth;
            std::uint8_t* bytes = tiles.data() + 4 * (k & 1) + 16 * (k >> 1);
            for (std::size_t tile = 0; tile < tilesPerRow; ++tile, even += 8, odd += 8, bytes += 32) {
                const std::uint64_t interleaved = PackedPairs(even) | (PackedPairs(odd) << 8);
                const auto low = static_cast<std::uint32_t>(interleaved);
                const auto high = static_cast<std::uint32_t>(interleaved >> 32);
                std::memcpy(bytes, &low, 4);
                std::memcpy(bytes + 8, &high, 4);
            }
        }
        out.insert(out.end(), tiles.begin(), tiles.end());
    }
    return out;
}

}  // namespace WexorNativeGame
