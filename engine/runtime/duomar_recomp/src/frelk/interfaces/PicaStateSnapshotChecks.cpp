// The snapshot checks. Sizes come from untrusted files: every product and sum is taken in 64 bits and
// an overflow counts as a mismatch, so no size that wrapped can ever agree with a payload.

#include "frelk/interfaces/PicaStateSnapshotChecks.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "frelk/interfaces/PicaRenderBackend.h"

namespace Frelk::RendererDuomar {

namespace {

// Also keeps the shifts in MipChainBytes defined: the deepest level is 31, below the width of the
// 32-bit sides.
constexpr std::uint8_t kMaxMipLevels = 32;
constexpr std::uint8_t kShadowTextureType = 2;
constexpr std::uint8_t kShadowImageFormat = 1;
constexpr std::size_t kMaxCopySpans = 4096;
constexpr std::uint32_t kMaxCopySourceSide = 65535;
constexpr std::uint8_t kMaxColorFormat = 4;
constexpr std::uint8_t kMaxColorEncoding = 2;
// One past the last 32-bit address, so a span may end exactly here but not beyond.
constexpr std::uint64_t kGuestAddressSpace = std::uint64_t{1} << 32;

// a x b x c, or nothing when the product leaves 64 bits.
std::optional<std::uint64_t> Product(std::uint64_t a, std::uint64_t b, std::uint64_t c = 1) {
    std::uint64_t ab = 0;
    std::uint64_t abc = 0;
    // The second product is taken only when the first fitted; a wrapped intermediate is never
    // used.
    if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) {
        return std::nullopt;
    }
    return abc;
}

// Whether a payload of `held` elements is width x height x perPixel elements.
bool Holds(std::size_t held, std::uint32_t width, std::uint32_t height, std::uint64_t perPixel) {
    // Counts elements, not bytes: a 2 x 2 image with 4 elements per pixel must hold exactly 16. A
    // surplus is refused just like a shortfall.
    const std::optional<std::uint64_t> expected = Product(width, height, perPixel);
    return expected.has_value() && *expected == held;
}

// An optional payload: absent, or exactly one image of perPixel elements.
bool AbsentOrHolds(std::size_t held, std::uint32_t width, std::uint32_t height, std::uint64_t perPixel) {
    return held == 0 || Holds(held, width, height, perPixel);
}

// The bytes of a mip chain of four-byte pixels, or nothing when they leave 64 bits.
std::optional<std::uint64_t> MipChainBytes(std::uint32_t width, std::uint32_t height, std::uint8_t levels) {
    std::uint64_t total = 0;
    for (std::uint8_t level = 0; level < levels; ++level) {
        // Each side halves per level but stops at 1. A 4 x 2 image with three levels takes 32 + 8
        // + 4 = 44 bytes, and levels past 1 x 1 still add 4 bytes each.
        const std::optional<std::uint64_t> bytes =
            Product(std::max<std::uint32_t>(1, width >> level), std::max<std::uint32_t>(1, height >> level), 4);
        if (!bytes.has_value() || __builtin_add_overflow(total, *bytes, &total)) {
            return std::nullopt;
        }
    }
    return total;
}

std::uint64_t CopySourceBytesPerPixel(std::uint8_t format) {
    // Formats other than 0 and 1 count as two bytes, so the caller must have bounded the format
    // first; the producer check does so with kMaxColorFormat.
    return format == 0 ? 4 : format == 1 ? 3 : 2;
}

}  // namespace

// Tests run from the cheap fields to the payload, and the first failure sets the message. The
// level count must be bounded before the mip chain is measured, as its shifts depend on it.
bool CheckPicaTextureCacheEntrySnapshot(const PicaTextureCacheEntrySnapshot& entry, std::string* error) {
    if (entry.imageWidth == 0 || entry.imageHeight == 0) {
        return RefusePicaOperation(error, "native PICA texture snapshot image is empty");
    }
    if (entry.mipLevels == 0 || entry.mipLevels > kMaxMipLevels) {
        return RefusePicaOperation(error, "native PICA texture snapshot mip level count is outside 1 to 32");
    }
    if (entry.imageFormat > kShadowImageFormat) {
        return RefusePicaOperation(error, "native PICA texture snapshot image format is unsupported");
    }
    // A shadow image must agree in three fields at once: native type 2, no custom replacement and
    // a single level. The reverse is not demanded, so a texture of type 2 may use image format 0.
    if (entry.imageFormat == kShadowImageFormat &&
        (entry.nativeType != kShadowTextureType || entry.customReplacement || entry.mipLevels != 1)) {
        return RefusePicaOperation(error,
                                   "native PICA texture snapshot shadow image is not a single-level shadow texture");
    }
    const std::optional<std::uint64_t> chain = MipChainBytes(entry.imageWidth, entry.imageHeight, entry.mipLevels);
    if (!chain.has_value() || *chain != entry.pixelBytes.size()) {
        return RefusePicaOperation(error, "native PICA texture snapshot pixel bytes do not match its mip chain");
    }
    // Without the flag the producer fields are not read, so leftovers in them do not fail the
    // entry.
    return !entry.hasCopyProducer || CheckPicaTextureCopyProducer(entry, error);
}

// Validates the producer fields alone and does not consult hasCopyProducer; a caller has to test
// the flag itself.
bool CheckPicaTextureCopyProducer(const PicaTextureCacheEntrySnapshot& entry, std::string* error) {
    if (entry.copyProducerCompletionId == 0) {
        return RefusePicaOperation(error, "native PICA texture snapshot copy producer has no completion id");
    }
    if (entry.copyProducerSourceWidth == 0 || entry.copyProducerSourceWidth > kMaxCopySourceSide ||
        entry.copyProducerSourceHeight == 0 || entry.copyProducerSourceHeight > kMaxCopySourceSide ||
        entry.copyProducerSourceNativeFormat > kMaxColorFormat) {
        return RefusePicaOperation(error, "native PICA texture snapshot copy producer source is invalid");
    }
    if (entry.copyProducerColorEncoding > kMaxColorEncoding) {
        return RefusePicaOperation(error, "native PICA texture snapshot copy producer color encoding is unsupported");
    }
    const std::vector<PicaRawCopySpan>& spans = entry.copyProducerSpans;
    if (spans.empty() || spans.size() > kMaxCopySpans) {
        return RefusePicaOperation(error, "native PICA texture snapshot copy producer span count is outside 1 to 4096");
    }
    // Both factors are at most 65535 and the pixel at most 4 bytes: no overflow.
    const std::uint64_t sourceBegin = entry.copyProducerSourcePhysicalAddress;
    // End of the source, exclusive. A 10 x 10 source at address 1000 in format 2 takes 200 bytes
    // and ends at 1200.
    const std::uint64_t sourceEnd = sourceBegin + std::uint64_t{entry.copyProducerSourceWidth} *
                                                      entry.copyProducerSourceHeight *
                                                      CopySourceBytesPerPixel(entry.copyProducerSourceNativeFormat);
    // End of the last accepted destination. Starting at 0 lets the first span begin at any
    // address.
    std::uint64_t previousEnd = 0;
    for (const PicaRawCopySpan& span : spans) {
        const std::uint64_t source = span.sourceAddress;
        const std::uint64_t destination = span.destinationAddress;
        // A span may touch the end of its source but not cross it: with a source from 1000 to
        // 1200, 100 bytes from 1100 pass and 101 fail. Empty spans are refused.
        if (span.byteCount == 0 || source < sourceBegin || source + span.byteCount > sourceEnd ||
            destination + span.byteCount > kGuestAddressSpace) {
            return RefusePicaOperation(error,
                                       "native PICA texture snapshot copy producer span lies outside its source");
        }
        // Spans must be listed by rising destination, so comparing with the previous end alone
        // finds every overlap. After a span covering 100 to 150, the next may start at 150 but not
        // at 149. Source ranges may overlap or come in any order.
        if (destination < previousEnd) {
            return RefusePicaOperation(error, "native PICA texture snapshot copy producer spans overlap");
        }
        previousEnd = destination + span.byteCount;
    }
    return true;
}

// A render scale of 0 marks an image at framebuffer size without guides; any other scale requires
// all five guides. Depth and stencil are optional in both cases.
bool CheckPicaRenderTargetColorSnapshot(const PicaRenderTargetColorSnapshot& target, std::string* error) {
    if (target.sampleCount != 1) {
        return RefusePicaOperation(error, "native PICA color snapshot sample count is not 1");
    }
    const std::uint32_t width = target.imageWidth;
    const std::uint32_t height = target.imageHeight;
    if (width == 0 || height == 0 || target.framebufferWidth == 0 || target.framebufferHeight == 0) {
        return RefusePicaOperation(error, "native PICA color snapshot image is empty");
    }
    // Only the native case ties the image to the framebuffer size; a scaled image is checked
    // through its payloads instead.
    const bool nativeSize = target.renderScalePermille == 0;
    if (nativeSize && (width != target.framebufferWidth || height != target.framebufferHeight)) {
        return RefusePicaOperation(error, "native PICA color snapshot image size differs from its framebuffer");
    }
    if (!Holds(target.colorRgba8.size(), width, height, 4)) {
        return RefusePicaOperation(error, "native PICA color snapshot color bytes do not match its size");
    }
    const bool guidesAbsent = target.normalGuide.empty() && target.materialGuide.empty() &&
                              target.rigidMotionGuide.empty() && target.ambientGuide.empty() &&
                              target.shadowStorage.empty();
    // The rigid motion guide carries 8 elements per pixel, the others 4.
    const bool guidesPresent =
        Holds(target.normalGuide.size(), width, height, 4) && Holds(target.materialGuide.size(), width, height, 4) &&
        Holds(target.rigidMotionGuide.size(), width, height, 8) &&
        Holds(target.ambientGuide.size(), width, height, 4) && Holds(target.shadowStorage.size(), width, height, 4);
    // Both sides are nonzero by now, so the guides cannot be absent and present at once. A partial
    // set is neither and fails at every scale.
    if (nativeSize ? !guidesAbsent : !guidesPresent) {
        return RefusePicaOperation(error, "native PICA color snapshot guides do not match its render scale");
    }
    // The size is tested before the values are walked. NaN fails both comparisons and is refused,
    // while an absent depth passes as there is nothing to test.
    if (!AbsentOrHolds(target.depth.size(), width, height, 1) ||
        !std::all_of(target.depth.begin(), target.depth.end(), [](float d) { return d >= 0.0f && d <= 1.0f; })) {
        return RefusePicaOperation(error, "native PICA color snapshot depth does not match its size");
    }
    if (!AbsentOrHolds(target.stencil.size(), width, height, 1)) {
        return RefusePicaOperation(error, "native PICA color snapshot stencil does not match its size");
    }
    return true;
}

bool CheckPicaDisplayImageColorSnapshot(const PicaDisplayImageColorSnapshot& image, std::string* error) {
    // An uninitialized image must carry no bytes, but its recorded size is not examined. An
    // initialized one needs nonzero sides, since a zero side would otherwise match an empty
    // payload.
    const bool sound = image.initialized ? image.imageWidth != 0 && image.imageHeight != 0 &&
                                               Holds(image.colorRgba8.size(), image.imageWidth, image.imageHeight, 4)
                                         : image.colorRgba8.empty();
    return sound || RefusePicaOperation(error, "native PICA display image snapshot color bytes do not match its size");
}

// Stops at the first unsound display image and leaves that image's message in place.
bool CheckPicaPresentationStateSnapshot(const PicaPresentationStateSnapshot& snapshot, std::string* error) {
    for (const PicaDisplayImageColorSnapshot& image : snapshot.displayImages) {
        if (!CheckPicaDisplayImageColorSnapshot(image, error)) {
            return false;
        }
    }
    // A missing scanout is valid; when there is one, only modes 0 and 1 are accepted.
    if (snapshot.persistentScanout.has_value() && snapshot.persistentScanout->presentationMode > 1) {
        return RefusePicaOperation(error, "native PICA presentation snapshot presentation mode is unsupported");
    }
    return true;
}

}  // namespace Frelk::RendererDuomar
