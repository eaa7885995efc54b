// Console texel encodings to RGBA8, row by row over a strided source region.
#include "frelk/interpreter/TextureConversion.h"

namespace Frelk {

namespace {

// Calls texel(source row, x, output pixel) for every texel of the region, row by row.
template <typename Texel>
void ForEachTexel(const TextureRegion& region, std::uint8_t* out, Texel texel) {
    // The output pointer runs on across rows, so the result is tightly packed at width * height *
    // 4 bytes while the source rows stay row_stride apart. The caller provides that much room; a
    // zero width or height writes nothing.
    for (std::uint32_t y = 0; y < region.height; ++y) {
        const std::uint8_t* row = region.data + y * region.row_stride;
        for (std::uint32_t x = 0; x < region.width; ++x) {
            texel(row, x, out);
            out += 4;
        }
    }
}

// Two texels share a byte, the even one in the high half: for byte 0xA3, x = 0 gives 0xA and x = 1
// gives 3.
std::uint8_t Nibble(const std::uint8_t* row, std::uint32_t x) {
    const std::uint8_t byte = row[x / 2];
    return (x % 2 == 0) ? static_cast<std::uint8_t>(byte >> 4) : static_cast<std::uint8_t>(byte & 0x0F);
}

void PutRgba16(const std::uint8_t* entry, std::uint8_t* out) {
    // Assembled high byte first, whatever the host's byte order. Bytes F8 01 give 0xF801: red 31,
    // green 0, blue 0 and the lowest bit set, so an opaque red.
    const std::uint32_t value = (static_cast<std::uint32_t>(entry[0]) << 8) | entry[1];
    out[0] = Expand5To8((value >> 11) & 0x1F);
    out[1] = Expand5To8((value >> 6) & 0x1F);
    out[2] = Expand5To8((value >> 1) & 0x1F);
    out[3] = (value & 1) != 0 ? 255 : 0;
}

void PutGray(std::uint8_t intensity, std::uint8_t alpha, std::uint8_t* out) {
    out[0] = intensity;
    out[1] = intensity;
    out[2] = intensity;
    out[3] = alpha;
}

}  // namespace

// The mask keeps the low two bits of siz, so higher bits are ignored. An odd width of 4-bit texels
// rounds up to a whole byte: 5 texels take 3 bytes. Widths are widened before the arithmetic so
// that it cannot wrap in 32 bits.
std::size_t TexelRowBytes(std::uint8_t siz, std::uint32_t width) {
    switch (static_cast<TexelSize>(siz & 3)) {
        case TexelSize::Bits4:
            return (static_cast<std::size_t>(width) + 1) / 2;
        case TexelSize::Bits8:
            return width;
        case TexelSize::Bits16:
            return static_cast<std::size_t>(width) * 2;
        case TexelSize::Bits32:
            return static_cast<std::size_t>(width) * 4;
    }
    return 0;
}

std::size_t TextureRegionBytes(std::uint8_t siz, const TextureRegion& region) {
    // An empty region needs no bytes, and the height - 1 below has no meaning for a height of 0.
    if (region.width == 0 || region.height == 0) {
        return 0;
    }
    // The last row counts its texels alone, not a full stride, so a region that ends flush with
    // its buffer still fits. Four rows of 5 texels at 4 bits with stride 16 need 3 * 16 + 3 = 51
    // bytes.
    return (region.height - 1) * region.row_stride + TexelRowBytes(siz, region.width);
}

void ConvertRgba16(const TextureRegion& region, std::uint8_t* out) {
    ForEachTexel(region, out,
                 [](const std::uint8_t* row, std::uint32_t x, std::uint8_t* pixel) { PutRgba16(row + x * 2, pixel); });
}

void ConvertRgba32(const TextureRegion& region, std::uint8_t* out) {
    ForEachTexel(region, out, [](const std::uint8_t* row, std::uint32_t x, std::uint8_t* pixel) {
        for (int channel = 0; channel < 4; ++channel) {
            pixel[channel] = row[x * 4 + channel];
        }
    });
}

void ConvertIA4(const TextureRegion& region, std::uint8_t* out) {
    ForEachTexel(region, out, [](const std::uint8_t* row, std::uint32_t x, std::uint8_t* pixel) {
        const std::uint8_t texel = Nibble(row, x);
        // The upper three bits are intensity, spread over 0 to 252, and the lowest bit is
        // all-or-nothing alpha: nibble 11 gives intensity 5 * 36 = 180 and alpha 255.
        PutGray(static_cast<std::uint8_t>((texel >> 1) * 36), (texel & 1) != 0 ? 255 : 0, pixel);
    });
}

void ConvertIA8(const TextureRegion& region, std::uint8_t* out) {
    ForEachTexel(region, out, [](const std::uint8_t* row, std::uint32_t x, std::uint8_t* pixel) {
        // Multiplying by 17 repeats a nibble in both halves of the byte, so 0 stays 0, 0xA becomes
        // 0xAA and 15 becomes 255.
        PutGray(static_cast<std::uint8_t>((row[x] >> 4) * 17), static_cast<std::uint8_t>((row[x] & 0x0F) * 17), pixel);
    });
}

void ConvertIA16(const TextureRegion& region, std::uint8_t* out) {
    ForEachTexel(region, out, [](const std::uint8_t* row, std::uint32_t x, std::uint8_t* pixel) {
        PutGray(row[x * 2], row[x * 2 + 1], pixel);
    });
}

void ConvertI4(const TextureRegion& region, std::uint8_t* out) {
    ForEachTexel(region, out, [](const std::uint8_t* row, std::uint32_t x, std::uint8_t* pixel) {
        const auto intensity = static_cast<std::uint8_t>(Nibble(row, x) * 17);
        // The intensity doubles as alpha, so dark texels are also transparent ones.
        PutGray(intensity, intensity, pixel);
    });
}

void ConvertI8(const TextureRegion& region, std::uint8_t* out) {
    ForEachTexel(region, out,
                 [](const std::uint8_t* row, std::uint32_t x, std::uint8_t* pixel) { PutGray(row[x], row[x], pixel); });
}

void ConvertCi4(const TextureRegion& region, const std::uint8_t* palette, std::uint8_t* out) {
    ForEachTexel(region, out, [palette](const std::uint8_t* row, std::uint32_t x, std::uint8_t* pixel) {
        // Any nibble can occur, so the palette must hold 16 two-byte entries, 32 bytes in all.
        PutRgba16(palette + Nibble(row, x) * 2, pixel);
    });
}

void ConvertCi8(const TextureRegion& region, const std::array<const std::uint8_t*, 2>& halves, std::uint8_t* out) {
    ForEachTexel(region, out, [&halves](const std::uint8_t* row, std::uint32_t x, std::uint8_t* pixel) {
        // The 256 entries lie in two separate halves of 128. The top bit of the index picks the
        // half and the low seven bits the entry: index 0x85 reads halves[1] at byte 10. Each half
        // that the texels refer to must hold 256 readable bytes.
        PutRgba16(halves[row[x] >> 7] + (row[x] & 127) * 2, pixel);
    });
}

void ConvertMask(const TextureRegion& region, std::uint8_t* out) {
    ForEachTexel(region, out, [](const std::uint8_t* row, std::uint32_t x, std::uint8_t* pixel) {
        // The colour is black throughout; the mask lives in alpha, where any non-zero source byte
        // counts as fully set.
        PutGray(0, row[x] != 0 ? 255 : 0, pixel);
    });
}

std::array<std::uint32_t, 2> ChooseTextureSize(const TextureSizeInputs& in) {
    // The areas are taken in 64 bits, since the product of two large sizes would not fit in 32.
    const std::uint64_t loaded_area = std::uint64_t{in.loaded_width} * in.loaded_height;
    const std::uint64_t tile_area = std::uint64_t{in.tile_width} * in.tile_height;
    // Most but not all of the loaded texels: the tile is the texture and the rest is padding.
    const bool mostly_covered = tile_area != 0 && tile_area < loaded_area && tile_area * 13 > loaded_area * 8;
    const auto pick = [&](bool clamps, std::uint32_t tile, std::uint32_t loaded) {
        const bool use_tile = clamps || mostly_covered || in.scaled;
        // A tile size of zero or one beyond the loaded texels falls back to the loaded size, so
        // the result never exceeds what was loaded. For 64x64 loaded, a 64x48 tile passes the
        // cover test (3072 * 13 > 4096 * 8) and gives 64x48; a 32x32 tile does not, and shrinks
        // only the axes that clamp unless the input is scaled.
        return (use_tile && tile != 0 && tile <= loaded) ? tile : loaded;
    };
    return {pick(in.clamp_s, in.tile_width, in.loaded_width), pick(in.clamp_t, in.tile_height, in.loaded_height)};
}

}  // namespace Frelk
