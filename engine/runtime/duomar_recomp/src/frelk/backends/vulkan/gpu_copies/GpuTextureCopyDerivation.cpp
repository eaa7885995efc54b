/*
 * Works out whether a sampled texture can be derived from GPU copies of render targets, and
 * describes the derivation if it can. BuildGpuTextureCopyDerivation checks the view, resolves its
 * producer references through the registry to captured surfaces, and groups them by surface. Each
 * group's byte spans are then turned into rectangles of the texture, and FinishDerivation adds
 * density, owned area and encoding. A failed check leaves through Refuse with a fallback code and
 * a message. GpuTextureCopyReferenceIdentity is separate from this path and hashes a view together
 * with its references.
 */
#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopyDerivation.h"

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>

#include "frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.h"
#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/framebuffer/PicaFramebufferCodec.h"

namespace Frelk {
namespace {

using RendererDuomar::PicaRawCopySpan;
using RendererDuomar::PicaTextureCopyReference;
using RendererDuomar::PicaTextureView;

// RGBA8, RGB8, RGB565 (texture format 3), RGB5A1 (texture format 2), RGBA4.
constexpr std::array<std::uint8_t, 5> kTextureFormat = {0, 1, 3, 2, 4};

// The result is always false, so a caller can report and leave in one return statement. Either
// output pointer may be null, and that part of the report is then dropped.
bool Refuse(GpuTextureCopyFallback code, const char* message, GpuTextureCopyFallback* fallback, std::string* error) {
    if (fallback != nullptr) {
        *fallback = code;
    }
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

// A refusal with a message built at run time.
bool Refuse(GpuTextureCopyFallback code, const std::string& message, GpuTextureCopyFallback* fallback,
            std::string* error) {
    return Refuse(code, message.c_str(), fallback, error);
}

// Returns null when the view passes, otherwise the reason for the refusal. The code has a meaning
// only with a reason: it starts as NotDerivable and changes to Mipmapped for a texture with more
// than one level. byteSize is written only on success and later bounds the producer references.
const char* CheckTexture(const PicaTextureView& view, std::uint64_t& byteSize, GpuTextureCopyFallback& code) {
    code = GpuTextureCopyFallback::NotDerivable;
    // The builder relies on this test: at least one reference means at least one source, so its
    // later calls to sources.front() are valid.
    if (view.copyReferences.empty()) {
        return "the view declares no producer references";
    }
    if (view.width == 0 || view.height == 0) {
        return "the sampled texture has no extent";
    }
    if (NativePicaMipLevelCount(view) != 1) {
        code = GpuTextureCopyFallback::Mipmapped;
        return "a mimapped copied texture is not derivable";
    }
    const std::optional<std::uint64_t> size = NativePicaEncodedMipSize(view.format, view.width, view.height);
    if (!size || *size == 0) {
        return "the sampled texture has no native byte size";
    }
    byteSize = *size;
    return nullptr;
}

// The span of the surface that holds the whole reference, as a span of the derivation; a message when
// none or several hold it.
const char* ReferenceSpan(const GpuTextureCopySurface& surface, const PicaTextureCopyReference& reference,
                          PicaRawCopySpan& span) {
    // The sums are made in 64 bits, so a range that ends at the top of the 32-bit address space
    // does not wrap to a small value and pass as contained.
    const std::uint64_t first = reference.physical_address;
    const std::uint64_t end = first + reference.byte_count;
    const auto holds = [&](const PicaRawCopySpan& candidate) {
        return candidate.destinationAddress <= first &&
               end <= std::uint64_t{candidate.destinationAddress} + candidate.byteCount;
    };
    const auto found = std::find_if(surface.spans.begin(), surface.spans.end(), holds);
    if (found == surface.spans.end()) {
        return "a producer reference does not lie in a copy span";
    }
    // The search goes on behind the first match because two spans holding the same destination
    // bytes could name different sources, and nothing here says which one applies.
    if (std::any_of(std::next(found), surface.spans.end(), holds)) {
        return "a producer reference spans several copy spans";
    }
    // The reference keeps its distance from the start of the span. For a span from 0x1000 to
    // 0x5000, a reference at 0x5200 lies 0x200 bytes in, so its source address is 0x1200.
    span.sourceAddress = reference.physical_address + found->sourceAddress - found->destinationAddress;
    span.destinationAddress = reference.physical_address;
    span.byteCount = reference.byte_count;
    return nullptr;
}

// One producer surface with the spans taken from it. Entry i belongs to derivation.groups[i], so
// both vectors have to grow together. The pointer refers into the caller's surface map and is
// valid only while that map keeps the entry.
struct GroupSpans {
    const GpuTextureCopySurface* surface = nullptr;
    std::vector<PicaRawCopySpan> spans;
};

// Rounds up, with the sum in 64 bits so that a large value cannot overflow. An internal width of
// 1000 over a native width of 400 gives 3, not 2.
std::uint32_t CeilDivide(std::uint32_t value, std::uint32_t divisor) {
    return static_cast<std::uint32_t>((std::uint64_t{value} + divisor - 1) / divisor);
}

// Steps 5 to 9 of the build: density, coverage, owned rectangle, encoding and extents.
bool FinishDerivation(const PicaTextureView& view, const std::vector<GroupSpans>& sources,
                      GpuTextureCopyDerivation& derivation, GpuTextureCopyFallback* fallback, std::string* error) {
    bool upscaled = false;
    for (const GroupSpans& source : sources) {
        const GpuTextureCopySurface& surface = *source.surface;
        if (surface.sourceWidth == 0 || surface.sourceHeight == 0) {
            return Refuse(GpuTextureCopyFallback::NotDerivable, "the producer has no declared native geometry",
                          fallback, error);
        }
        // Each axis takes the largest density of all sources, so no source is given fewer texels
        // than it was rendered with. Sources of density 2 and 3 give 3.
        derivation.densityX = std::max(derivation.densityX, CeilDivide(surface.internalWidth, surface.sourceWidth));
        derivation.densityY = std::max(derivation.densityY, CeilDivide(surface.internalHeight, surface.sourceHeight));
        upscaled =
            upscaled || surface.internalWidth > surface.sourceWidth || surface.internalHeight > surface.sourceHeight;
    }
    const std::uint32_t width = view.width;
    const std::uint32_t height = view.height;
    const std::uint32_t derivedWidth = derivation.densityX * width;
    const std::uint32_t derivedHeight = derivation.densityY * height;
    // An upscaled copy has to grow on both axes. A source of 400 by 240 rendered at 800 by 240 has
    // densities 2 and 1, so the derived height equals the native height and the copy is refused.
    if (upscaled && (derivedWidth <= width || derivedHeight <= height)) {
        return Refuse(GpuTextureCopyFallback::NotDerivable,
                      "the copy's internal density would collapse to the declared native layout", fallback, error);
    }
    std::uint64_t covered = 0;
    bool first = true;
    for (const GpuTextureCopyDerivation::Group& group : derivation.groups) {
        for (const RendererDuomar::PicaTextureCopyRegion& region : group.regions) {
            covered += std::uint64_t{region.width} * region.height;
            const std::uint32_t maxX = region.destinationX + region.width;
            const std::uint32_t maxY = region.destinationY + region.height;
            // The owned rectangle is the box around all regions, with exclusive maxima. The first
            // region sets it, since the initial zeros would otherwise hold the minima at 0.
            // Regions from (0,0) to (8,8) and from (8,8) to (16,16) give a box from (0,0) to
            // (16,16), which also takes in texels that neither region owns.
            derivation.ownedMinX = first ? region.destinationX : std::min(derivation.ownedMinX, region.destinationX);
            derivation.ownedMinY = first ? region.destinationY : std::min(derivation.ownedMinY, region.destinationY);
            derivation.ownedMaxX = first ? maxX : std::max(derivation.ownedMaxX, maxX);
            derivation.ownedMaxY = first ? maxY : std::max(derivation.ownedMaxY, maxY);
            first = false;
        }
    }
    derivation.coversWholeTexture = covered >= std::uint64_t{width} * height;
    // The surface of the first reference lends its encoding and producer to the whole derivation.
    const GpuTextureCopySurface& lead = *sources.front().surface;
    derivation.encoding = lead.encoding;
    derivation.producer = lead.producer;
    // Scene effects count only if every source has them in the same encoding as the first. One
    // source without them, or with another encoding, clears the flag for the whole texture.
    derivation.sceneEffects = std::all_of(sources.begin(), sources.end(), [&](const GroupSpans& source) {
        return source.surface->sceneEffects && source.surface->encoding == lead.encoding;
    });
    derivation.declaredWidth = width;
    derivation.declaredHeight = height;
    derivation.derivedWidth = derivedWidth;
    derivation.derivedHeight = derivedHeight;
    return true;
}

}  // namespace

// The two numberings swap their middle entries: framebuffer format 2 becomes texture format 3, and
// 3 becomes 2. A framebuffer format above 4 gives 255, which stands for no texture format.
std::uint8_t PicaTextureFormatFromFramebufferFormat(std::uint8_t framebufferFormat) {
    return framebufferFormat < kTextureFormat.size() ? kTextureFormat[framebufferFormat] : 255;
}

std::uint64_t GpuTextureCopyReferenceIdentity(const PicaTextureView& view, std::uint64_t targetNamespace) {
    std::vector<PicaTextureCopyReference> references(view.copyReferences.begin(), view.copyReferences.end());
    const auto order = [](const PicaTextureCopyReference& reference) {
        return std::tie(reference.completion_id, reference.after_draw_submission_id, reference.physical_address,
                        reference.byte_count);
    };
    // Sorting a copy makes the identity independent of the order in which the view lists its
    // references. The comparison uses all four hashed fields, so entries that tie are identical
    // and their order cannot change the hash. Duplicates stay in and do change it.
    std::sort(references.begin(), references.end(),
              [&](const auto& left, const auto& right) { return order(left) < order(right); });
    WexorNativeGame::CanonicalHashBuilder hash;
    hash.Append64(targetNamespace);
    hash.Append64(view.physicalAddress);
    hash.Append64(view.width);
    hash.Append64(view.height);
    hash.Append64(view.format);
    for (const PicaTextureCopyReference& reference : references) {
        hash.Append64(reference.completion_id);
        hash.Append64(reference.after_draw_submission_id);
        hash.Append64(reference.physical_address);
        hash.Append64(reference.byte_count);
    }
    return WexorNativeGame::FinishWexorPicaCanonicalHash(hash.state);
}

bool BuildGpuTextureCopyDerivation(const PicaTextureView& view, std::uint64_t targetNamespace,
                                   const GpuTextureCopySurfaces& surfaces,
                                   const GpuTextureCopyProducerRegistry& registry, GpuTextureCopyDerivation& derivation,
                                   GpuTextureCopyFallback* fallback, std::string* error) {
    // The output is cleared before any check, so nothing of an earlier result survives. Groups are
    // added as references resolve, so after a refusal the output may be partly filled and only a
    // true result makes it usable.
    derivation = GpuTextureCopyDerivation{};
    if (fallback != nullptr) {
        *fallback = GpuTextureCopyFallback::None;
    }
    std::uint64_t byteSize = 0;
    GpuTextureCopyFallback code = GpuTextureCopyFallback::None;
    if (const char* refusal = CheckTexture(view, byteSize, code)) {
        return Refuse(code, refusal, fallback, error);
    }
    std::vector<GroupSpans> sources;
    for (const PicaTextureCopyReference& reference : view.copyReferences) {
        // The whole reference has to lie within the encoded bytes of the texture. For 4096 bytes
        // at 0x1000 the end is 0x2000, so 0x200 bytes at 0x1F00 are refused because they end at
        // 0x2100.
        if (reference.byte_count == 0 || reference.physical_address < view.physicalAddress ||
            std::uint64_t{reference.physical_address} + reference.byte_count >
                std::uint64_t{view.physicalAddress} + byteSize) {
            return Refuse(GpuTextureCopyFallback::NotDerivable, "a producer reference lies outside the sampled texture",
                          fallback, error);
        }
        // The lookup takes two steps: namespace, completion and draw submission give a surface
        // key, and the key gives the surface. Either step can fail by itself, since a registered
        // version may outlive its surface; both report ProducerUnavailable with different
        // messages.
        const auto registered =
            registry.find({targetNamespace, reference.completion_id, reference.after_draw_submission_id});
        if (registered == registry.end()) {
            return Refuse(GpuTextureCopyFallback::ProducerUnavailable,
                          "the producer version is not registered in this namespace", fallback, error);
        }
        const auto found = surfaces.find(registered->second);
        if (found == surfaces.end()) {
            return Refuse(GpuTextureCopyFallback::ProducerUnavailable, "the producer surface is gone", fallback, error);
        }
        const GpuTextureCopySurface& surface = found->second;
        if (surface.image == VK_NULL_HANDLE) {
            return Refuse(GpuTextureCopyFallback::NoCapturedCopy, "the producer has no captured GPU copy", fallback,
                          error);
        }
        if (PicaTextureFormatFromFramebufferFormat(surface.sourceFormat) != view.format) {
            return Refuse(GpuTextureCopyFallback::NotDerivable, "the declared native format differs from the copy",
                          fallback, error);
        }
        PicaRawCopySpan span;
        if (const char* refusal = ReferenceSpan(surface, reference, span)) {
            return Refuse(GpuTextureCopyFallback::NotDerivable, refusal, fallback, error);
        }
        // Sources are matched by address, which works because each surface is one entry of the
        // map. References to the same surface share a group, and groups keep the order in which
        // their surfaces first appear.
        auto group = std::find_if(sources.begin(), sources.end(),
                                  [&](const GroupSpans& source) { return source.surface == &surface; });
        if (group == sources.end()) {
            derivation.groups.push_back({surface.key, {}});
            group = sources.insert(sources.end(), GroupSpans{&surface, {}});
        }
        group->spans.push_back(span);
    }
    // One format serves all sources. Each surface had to match view.format above, and the table
    // gives the five framebuffer formats five different texture formats.
    const std::uint8_t format = sources.front().surface->sourceFormat;
    const std::uint32_t bytesPerPixel = RendererDuomar::PicaColorBytesPerPixel(format);
    const RendererDuomar::PicaTiledCopySurface destination{view.physicalAddress, view.width, view.height, bytesPerPixel,
                                                           format};
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const GpuTextureCopySurface& surface = *sources[i].surface;
        const RendererDuomar::PicaTiledCopySurface source{surface.sourceAddress, surface.sourceWidth,
                                                          surface.sourceHeight, bytesPerPixel, format};
        std::string walk;
        // Spans give only byte ranges, while pixels lie in tiles. Both layouts are therefore
        // passed along, so that the ranges can be turned into rectangles between source and
        // texture.
        if (!RendererDuomar::BuildPicaTiledTextureCopyRegions(sources[i].spans, source, destination,
                                                              derivation.groups[i].regions, &walk)) {
            return Refuse(GpuTextureCopyFallback::NotDerivable,
                          "the copy's byte walk does not map onto the sampled texture: " + walk, fallback, error);
        }
        if (derivation.groups[i].regions.empty()) {
            return Refuse(GpuTextureCopyFallback::NotDerivable, "the copy's owned ranges cover no texel", fallback,
                          error);
        }
    }
    return FinishDerivation(view, sources, derivation, fallback, error);
}

}  // namespace Frelk
