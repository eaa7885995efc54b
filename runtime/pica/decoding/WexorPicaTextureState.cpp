// Texture unit decoding and the byte sizes of a texture's mip chain.

#include "runtime/pica/decoding/WexorPicaTextureState.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "runtime/pica/decoding/PicaTextureFormats.h"

namespace WexorNativeGame {
namespace {

// Works out how many mip levels a texture has and how many bytes each one and the whole chain
// occupy. The chain size checks the state, takes the level count, then sums the per-level sizes.
// Shadow2D textures bypass the format table: they have one level at four bytes per texel.
constexpr std::uint8_t kMaxLevels = 8;

bool HasTexels(const WexorPicaTextureState& texture) {
    return texture.width != 0 && texture.height != 0;
}

bool IsShadow2D(const WexorPicaTextureState& texture) {
    return texture.type == WexorPicaTextureType::Shadow2D;
}

bool HasSizedFormat(const WexorPicaTextureState& texture) {
    // Guards the table lookup: a format code past its end has no known size.
    return static_cast<std::size_t>(texture.format) < kPicaTextureFormatNibbles.size();
}

std::uint64_t RoundUpTo8(std::uint64_t value) {
    return (value + 7) & ~std::uint64_t{7};
}

// The level count before the max_mip_level cap.
std::uint8_t HalvingLevelCount(const WexorPicaTextureState& texture) {
    std::uint32_t width = texture.width;
    std::uint32_t height = texture.height;
    std::uint8_t count = 1;
    // Halving stops once either side reaches 8: 64x32 goes to 32x16, then 16x8, giving three
    // levels.
    while (width > 8 && height > 8) {
        ++count;
        width /= 2;
        height /= 2;
    }
    return count;
}

}  // namespace

std::uint8_t WexorPicaTextureMipLevelCount(const WexorPicaTextureState& texture) {
    if (!HasTexels(texture)) {
        return 0;
    }
    if (IsShadow2D(texture)) {
        return 1;
    }
    // The narrowing wraps 0xFF to a cap of 0, so the chain size refuses that value before asking
    // for a count.
    const auto cap = static_cast<std::uint8_t>(texture.max_mip_level + 1);
    return std::min(HalvingLevelCount(texture), cap);
}

std::uint64_t WexorPicaTextureMipLevelByteSizeOrZero(const WexorPicaTextureState& texture, std::uint8_t level) {
    if (!HasTexels(texture) || level >= kMaxLevels) {
        return 0;
    }
    if (IsShadow2D(texture)) {
        return level == 0 ? RoundUpTo8(texture.width) * RoundUpTo8(texture.height) * 4 : 0;
    }
    if (!HasSizedFormat(texture)) {
        return 0;
    }
    const std::uint64_t width = std::max<std::uint64_t>(texture.width >> level, 8);
    const std::uint64_t height = std::max<std::uint64_t>(texture.height >> level, 8);
    // The table counts nibbles per texel, hence the halving. Both sides are multiples of 8, so it
    // divides evenly: 16x8 at one nibble is 64 bytes.
    return RoundUpTo8(width) * RoundUpTo8(height) *
           kPicaTextureFormatNibbles[static_cast<std::size_t>(texture.format)] / 2;
}

std::optional<std::uint64_t> WexorPicaTextureMipChainByteSize(const WexorPicaTextureState& texture) {
    if (!HasTexels(texture)) {
        return std::nullopt;
    }
    std::uint8_t levels = 1;
    if (!IsShadow2D(texture)) {
        // Without this check an unsized format would add up to a chain of 0 bytes instead of no
        // answer.
        if (texture.max_mip_level == 0xFF || !HasSizedFormat(texture)) {
            return std::nullopt;
        }
        levels = WexorPicaTextureMipLevelCount(texture);
        if (levels > kMaxLevels) {
            return std::nullopt;
        }
    }
    std::uint64_t total = 0;
    for (std::uint8_t level = 0; level < levels; ++level) {
        const std::uint64_t size = WexorPicaTextureMipLevelByteSizeOrZero(texture, level);
        // Compared before adding, because the unsigned sum would wrap silently.
        if (size > UINT64_MAX - total) {
            return std::nullopt;
        }
        total += size;
    }
    return total;
}

}  // namespace WexorNativeGame
