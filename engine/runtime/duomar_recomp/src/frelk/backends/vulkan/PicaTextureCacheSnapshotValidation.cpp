/*
 * Decides whether a list of texture cache snapshots can be restored, without changing any of them,
 * and computes the native byte size of a copy source. Entries with a copy producer and plain
 * textures follow separate rules; plain textures must also have distinct keys. The walk stops at
 * the first entry that fails and leaves one of two fixed messages, so a false result says nothing
 * about the entries after it.
 */
#include "frelk/backends/vulkan/PicaTextureCacheSnapshotValidation.h"

#include <bit>
#include <set>
#include <stdexcept>
#include <tuple>

#include "frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.h"
#include "frelk/interfaces/PicaStateSnapshotChecks.h"

namespace Frelk {

namespace {

using RendererDuomar::PicaTextureCacheEntrySnapshot;

// The texture cache key of a texture snapshot: its first sixteen fields.
using SnapshotKey = std::tuple<std::uint64_t, std::uint64_t, std::uint32_t, std::uint16_t, std::uint16_t, std::uint8_t,
                               std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                               std::int16_t, std::uint8_t, std::uint8_t, bool>;

SnapshotKey KeyOf(const PicaTextureCacheEntrySnapshot& entry) {
    // The order must follow SnapshotKey: most neighbouring fields share a type, so a swapped pair
    // would still compile.
    return {entry.contentHash,     entry.replacementGeneration,
            entry.physicalAddress, entry.sourceWidth,
            entry.sourceHeight,    entry.nativeFormat,
            entry.nativeType,      entry.nativeWrapS,
            entry.nativeWrapT,     entry.minLinear,
            entry.magLinear,       entry.mipLinear,
            entry.lodBiasRaw,      entry.minMipLevel,
            entry.maxMipLevel,     entry.customReplacement};
}

bool ImageSidesFit(const PicaTextureCacheEntrySnapshot& entry, std::uint32_t maxImageSide) {
    // Both sides must be non-zero as well as within the limit, since the callers derive pixel
    // sizes and level counts from them.
    return entry.imageWidth != 0 && entry.imageHeight != 0 && entry.imageWidth <= maxImageSide &&
           entry.imageHeight <= maxImageSide;
}

bool CopyProducerRestores(const PicaTextureCacheEntrySnapshot& entry, std::uint32_t maxImageSide) {
    // Pixels must be exactly four bytes each with no further levels, so a 64x32 image needs 8192
    // bytes. The product is taken in 64 bits so that large sides cannot wrap to a small matching
    // size.
    return RendererDuomar::CheckPicaTextureCacheEntrySnapshot(entry, nullptr) && entry.copyProducerCompletionId != 0 &&
           entry.copyProducerSourceWidth != 0 && entry.copyProducerSourceHeight != 0 &&
           entry.copyProducerSourceWidth <= kPicaMaxFramebufferSide &&
           entry.copyProducerSourceHeight <= kPicaMaxFramebufferSide && entry.copyProducerSourceNativeFormat <= 4 &&
           !entry.copyProducerSpans.empty() && ImageSidesFit(entry, maxImageSide) && entry.imageFormat == 0 &&
           entry.mipLevels == 1 && entry.pixelBytes.size() == std::uint64_t{entry.imageWidth} * entry.imageHeight * 4;
}

bool WrapDecodes(std::uint8_t wrap) {
    // Turns the decoder's exception into a plain answer; exceptions other than
    // std::invalid_argument still pass through.
    try {
        DecodeNativePicaWrap(wrap);
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

bool TextureRestores(const PicaTextureCacheEntrySnapshot& entry, std::uint32_t maxImageSide) {
    if (!RendererDuomar::CheckPicaTextureCacheEntrySnapshot(entry, nullptr) || entry.sourceWidth == 0 ||
        entry.sourceHeight == 0 || !ImageSidesFit(entry, maxImageSide) || entry.mipLevels == 0) {
        return false;
    }
    // A chain longer than the image has levels cannot be made into one image.
    const std::uint32_t longest = std::max(entry.imageWidth, entry.imageHeight);
    // The bit width of the longest side is its number of halvings down to 1, plus one: a 64x16
    // image allows 7 levels, and 8 are refused.
    if (entry.mipLevels > std::bit_width(longest)) {
        return false;
    }
    // An empty result is refused before it is read, and the bytes must match the whole chain
    // exactly, neither short nor with a remainder.
    const std::optional<std::uint64_t> chain =
        NativePicaDecodedMipChainSize(entry.imageWidth, entry.imageHeight, entry.mipLevels);
    if (!chain || entry.pixelBytes.size() != *chain || entry.imageFormat > 1) {
        return false;
    }
    // Image format 1 is accepted only for a single-level shadow texture that is not a replacement.
    if (entry.imageFormat == 1 &&
        (entry.nativeType != kPicaTextureTypeShadow2d || entry.customReplacement || entry.mipLevels != 1)) {
        return false;
    }
    return WrapDecodes(entry.nativeWrapS) && WrapDecodes(entry.nativeWrapT);
}

void StoreError(std::string* error, const char* text) {
    if (error != nullptr) {
        *error = text;
    }
}

}  // namespace

bool ValidatePicaTextureCacheSnapshots(std::span<const PicaTextureCacheEntrySnapshot> entries,
                                       std::uint32_t maxImageSide, std::string* error) {
    std::set<SnapshotKey> seen;
    for (const PicaTextureCacheEntrySnapshot& entry : entries) {
        if (entry.hasCopyProducer) {
            if (!CopyProducerRestores(entry, maxImageSide)) {
                StoreError(error, "native PICA copy producer snapshot is incompatible");
                return false;
            }
            // Copy producers never enter the key set, so they may share a key with each other or
            // with a texture.
            continue;
        }
        // The key is inserted only once the entry itself passes; a failed insertion means an
        // earlier texture has the same key.
        if (!TextureRestores(entry, maxImageSide) || !seen.insert(KeyOf(entry)).second) {
            StoreError(error, "native PICA texture snapshot is incompatible");
            return false;
        }
    }
    return true;
}

std::uint32_t PicaCopySourceNativeByteSize(std::uint8_t format, std::uint32_t width, std::uint32_t height) {
    // Format 1 at 400x240 gives 288000 bytes. The product stays in 32 bits, so the caller must
    // keep the sides small enough for it to fit.
    const std::uint32_t bytesPerPixel = format == 0 ? 4 : format == 1 ? 3 : 2;
    return bytesPerPixel * width * height;
}

}  // namespace Frelk
