/*
 * Works out sizes, level counts, filter and wrap codes and content hashes from the fields of a
 * PICA texture, with no state between calls. Encoded sizes count the tiled guest bytes, with sides
 * rounded up to 8, while decoded sizes count four bytes per real texel. Input that has no size
 * gives nullopt or 0, but wrap modes that cannot be sampled throw.
 */
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "runtime/pica/decoding/PicaTextureFormats.h"
#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"

namespace Frelk {
namespace {

// Rounds a side up to whole 8-texel tiles, at least one: 1 gives 8 and 12 gives 16. The sum is
// 64-bit so that a side near 2^32 cannot wrap.
std::uint64_t TileSide(std::uint32_t side) {
    return (std::max<std::uint64_t>(side, 8) + 7) / 8 * 8;
}

}  // namespace

std::optional<std::uint32_t> NativePicaFormatNibbles(std::uint8_t format) {
    return WexorNativeGame::PicaTextureFormatNibbles(format);
}

std::optional<std::uint64_t> NativePicaEncodedMipSize(std::uint8_t format, std::uint32_t width, std::uint32_t height) {
    const std::optional<std::uint32_t> nibbles = NativePicaFormatNibbles(format);
    if (!nibbles || width == 0 || height == 0) {
        return std::nullopt;
    }
    // The product of two tiled sides is a multiple of 64, so halving the nibbles loses nothing: 8
    // x 8 at one nibble is 32 bytes.
    return TileSide(width) * TileSide(height) * *nibbles / 2;
}

std::uint32_t NativePicaMipLevelCount(std::uint32_t width, std::uint32_t height, std::uint8_t maxMipLevel) {
    if (width == 0 || height == 0) {
        return 0;
    }
    std::uint32_t count = 1;
    // Halving stops once either side is 8 or less. 64 x 32 goes to 32 x 16 and 16 x 8, which makes
    // three levels unless maxMipLevel allows fewer.
    while (width >= 9 && height >= 9) {
        ++count;
        width >>= 1;
        height >>= 1;
    }
    return std::min(count, std::uint32_t{maxMipLevel} + 1);
}

std::uint32_t NativePicaMipLevelCount(const RendererDuomar::PicaTextureView& view) {
    return NativePicaMipLevelCount(view.width, view.height, view.maxMipLevel);
}

std::optional<std::uint64_t> NativePicaDecodedMipChainSize(std::uint32_t width, std::uint32_t height,
                                                           std::uint32_t levels) {
    if (width == 0 || height == 0 || levels == 0) {
        return std::nullopt;
    }
    std::uint64_t total = 0;
    for (std::uint32_t level = 0; level < levels; ++level) {
        // Past level 31 every level is 1 x 1 (and a shift by 32 or more would be undefined).
        const std::uint64_t levelWidth = level < 32 ? std::max(width >> level, 1u) : 1u;
        const std::uint64_t levelHeight = level < 32 ? std::max(height >> level, 1u) : 1u;
        total += levelWidth * levelHeight * 4;
    }
    return total;
}

// One level gives 0 or 1; a mip chain gives 2 to 5, so linear texels with nearest mips are 3.
std::uint8_t NativePicaMinFilter(std::uint8_t minLinear, std::uint8_t mipLinear, std::uint32_t levels) {
    const std::uint8_t linear = minLinear != 0 ? 1 : 0;
    if (levels < 2) {
        return linear;
    }
    return static_cast<std::uint8_t>((mipLinear != 0 ? 4 : 2) + linear);
}

std::uint8_t DecodeNativePicaWrap(std::uint8_t picaWrap) {
    switch (picaWrap) {
        case 0:
            return kNativeWrapClampToEdge;
        case 1:
            throw std::invalid_argument("native PICA clamp-to-border requires border color state");
        case 2:
        case 6:
        case 7:
            return kNativeWrapRepeat;
        case 3:
            return kNativeWrapMirroredRepeat;
        case 4:
        case 5:
            throw std::invalid_argument("native PICA asymmetric wrap mode is unsupported");
        default:
            throw std::invalid_argument("invalid native PICA texture wrap mode");
    }
}

std::uint64_t NativePicaContentHash(std::span<const std::uint8_t> bytes) {
    // The renderer's byte hash is the PICA snapshot hash, so one implementation serves both.
    return WexorNativeGame::HashWexorPicaSnapshotBytes(bytes);
}

// A view with copy references has no hash from its guest bytes alone. A base identity marked valid
// is taken as it is and saves hashing; otherwise the base level is hashed without the smaller
// mips.
std::optional<std::uint64_t> ResolveNativeTextureBaseLevelContentHash(const RendererDuomar::PicaTextureView& view) {
    if (!view.copyReferences.empty()) {
        return std::nullopt;
    }
    if (view.baseLevelIdentityValid) {
        return view.baseLevelIdentity;
    }
    const std::optional<std::uint64_t> baseBytes = NativePicaEncodedMipSize(view.format, view.width, view.height);
    if (!baseBytes || view.bytes.size() < *baseBytes) {
        return std::nullopt;
    }
    return NativePicaContentHash(view.bytes.first(static_cast<std::size_t>(*baseBytes)));
}

}  // namespace Frelk
