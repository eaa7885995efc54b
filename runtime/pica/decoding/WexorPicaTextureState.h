#pragma once

// One decoded PICA texture unit and the sizes of its mip chain in guest memory. The size functions are
// pure: they never read memory, they only say how many bytes a capture of the texture has to take.
// They answer nothing (an empty optional) for a texture without texels, for a format that has no size
// (14 and 15), for a level beyond the eighth, and for a chain that would need a ninth level.

#include <cstdint>
#include <optional>

namespace WexorNativeGame {

// Texture types 6 and 7 are undefined; they are decoded as they are and left to the renderer.
enum class WexorPicaTextureType : std::uint8_t {
    Plain2D = 0,
    CubeMap = 1,
    Shadow2D = 2,
    Projective2D = 3,
    ShadowCubeMap = 4,
    Disabled = 5,
};

// Formats 14 and 15 are invalid for size computations.
enum class WexorPicaTextureFormat : std::uint8_t {
    Rgba8 = 0,
    Rgb8 = 1,
    Rgb5A1 = 2,
    Rgb565 = 3,
    Rgba4 = 4,
    Ia8 = 5,
    Rg8 = 6,
    I8 = 7,
    A8 = 8,
    Ia4 = 9,
    I4 = 10,
    A4 = 11,
    Etc1 = 12,
    Etc1A4 = 13,
};

struct WexorPicaTextureState {
    bool enabled = false;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t physical_address = 0;  // level 0
    WexorPicaTextureFormat format = WexorPicaTextureFormat::Rgba8;
    WexorPicaTextureType type = WexorPicaTextureType::Plain2D;  // only unit 0's is used
    std::uint8_t wrap_s = 0;
    std::uint8_t wrap_t = 0;
    bool min_linear = false;
    bool mag_linear = false;
    bool mip_linear = false;
    std::int16_t lod_bias_raw = 0;  // 1/256 units
    std::uint8_t min_mip_level = 0;
    std::uint8_t max_mip_level = 0;

    bool operator==(const WexorPicaTextureState&) const = default;
};

// Levels halve down to an 8-texel edge, capped at max_mip_level + 1 taken modulo 256 (so a maximum of 255
// gives 0); 0 without texels, 1 for shadow 2D. A 2047x2047 texture reaches 9.
std::uint8_t WexorPicaTextureMipLevelCount(const WexorPicaTextureState& texture);

// WexorPicaTextureMipLevelByteSize below, with 0 for none: a level is never smaller than 8x8 texels of one
// nibble, so no size is 0.
std::uint64_t WexorPicaTextureMipLevelByteSizeOrZero(const WexorPicaTextureState& texture, std::uint8_t level);

// Bytes of one level (0..7), edges clamped to at least 8 and rounded up to whole 8x8 tiles. Shadow 2D has
// level 0 only, at 4 bytes per texel whatever its format. Not limited by the level count.
// Made an optional where it is asked for: an optional handed back from a call comes through the stack, its
// flag stored as a byte and read back in a wider load that waits for the store, for every texture of a draw.
inline std::optional<std::uint64_t> WexorPicaTextureMipLevelByteSize(const WexorPicaTextureState& texture,
                                                                     std::uint8_t level) {
    const std::uint64_t size = WexorPicaTextureMipLevelByteSizeOrZero(texture, level);
    return size != 0 ? std::optional<std::uint64_t>(size) : std::nullopt;
}

// Bytes of all levels together. Empty also for a max_mip_level of 255 (unless shadow 2D).
std::optional<std::uint64_t> WexorPicaTextureMipChainByteSize(const WexorPicaTextureState& texture);

}  // namespace WexorNativeGame
