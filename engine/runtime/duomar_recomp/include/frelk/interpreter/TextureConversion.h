#pragma once
// Conversion of console texture encodings to tightly packed RGBA8, and the choice of the size a texture
// is converted at. Pure functions over a region of source bytes: the caller has checked that the region
// lies inside the memory it may read (TextureRegionBytes says how far a region reaches) and that the
// output holds width x height x 4 bytes. 16-bit values are big-endian, as the console stores them;
// 4-bit texels come high nibble first.

#include <array>
#include <cstddef>
#include <cstdint>

namespace Frelk {

// Texel formats and sizes as the tile and texture image commands number them.
enum class TexelFormat : std::uint8_t { Rgba = 0, Yuv = 1, ColorIndexed = 2, IntensityAlpha = 3, Intensity = 4 };
enum class TexelSize : std::uint8_t { Bits4 = 0, Bits8 = 1, Bits16 = 2, Bits32 = 3 };

struct TextureRegion {
    const std::uint8_t* data = nullptr;
    std::size_t row_stride = 0;  // bytes from one row's first texel to the next row's
    std::uint32_t width = 0;     // texels
    std::uint32_t height = 0;
};

// Bytes a row of `width` texels occupies (4-bit rows round up to a whole byte).
std::size_t TexelRowBytes(std::uint8_t siz, std::uint32_t width);
// Bytes from the region's start to the end of its last texel; 0 for an empty region.
std::size_t TextureRegionBytes(std::uint8_t siz, const TextureRegion& region);

// A 5-bit channel widened to 8 bits (c x 255 / 31, rounded the console's way).
constexpr std::uint8_t Expand5To8(std::uint32_t channel) {
    return static_cast<std::uint8_t>((channel * 2156535u) >> 18);
}

void ConvertRgba16(const TextureRegion& region, std::uint8_t* out);
void ConvertRgba32(const TextureRegion& region, std::uint8_t* out);
void ConvertIA4(const TextureRegion& region, std::uint8_t* out);
void ConvertIA8(const TextureRegion& region, std::uint8_t* out);
void ConvertIA16(const TextureRegion& region, std::uint8_t* out);
void ConvertI4(const TextureRegion& region, std::uint8_t* out);
void ConvertI8(const TextureRegion& region, std::uint8_t* out);
// `palette` holds the 16 RGBA16 entries the texels index.
void ConvertCi4(const TextureRegion& region, const std::uint8_t* palette, std::uint8_t* out);
// Texels 0-127 index the first half, 128-255 the second half (128 RGBA16 entries each).
void ConvertCi8(const TextureRegion& region, const std::array<const std::uint8_t*, 2>& halves, std::uint8_t* out);
// A mask of one byte per texel: black, opaque where the byte is non-zero.
void ConvertMask(const TextureRegion& region, std::uint8_t* out);

// The size a texture is converted at: the tile's size per axis where the tile clamps in that axis, or
// where the tile covers most (more than 8/13) but not all of the loaded texels, or for images carrying
// scale factors; never larger than what was loaded, and never zero.
struct TextureSizeInputs {
    std::uint32_t loaded_width = 0;
    std::uint32_t loaded_height = 0;
    std::uint32_t tile_width = 0;  // (lrs - uls + 4) / 4 texels
    std::uint32_t tile_height = 0;
    bool clamp_s = false;
    bool clamp_t = false;
    bool scaled = false;
};
std::array<std::uint32_t, 2> ChooseTextureSize(const TextureSizeInputs& inputs);

}  // namespace Frelk
