/*
 * Turns a raw byte copy between two tiled surfaces into a short list of texel rectangles. Surfaces
 * are validated first, then the spans against them, because the span checks and the tile walk
 * divide by surface fields and rely on sums that validation has bounded. Each accepted span is
 * then broken into 8×8 tiles or single texels, and two sorting passes join these pieces, first
 * sideways and then downwards. No state is kept between calls, and a refusal at any check happens
 * before a region is produced.
 */
#include "runtime/pica/framebuffer/PicaTiledCopyRegions.h"

#include <algorithm>
#include <tuple>

namespace Frelk::RendererDuomar {
namespace {

constexpr const char* kSurfaceError = "raw tiled copy requires compatible native surfaces";
constexpr const char* kRangeError = "raw tiled copy range exceeds a surface or splits a texel";
constexpr const char* kOrderError = "raw tiled copy destination spans overlap or are unordered";
// Held in 64 bits because a surface may end exactly at 2^32, which a 32-bit address cannot
// express.
constexpr std::uint64_t kAddressSpaceEnd = std::uint64_t{1} << 32;
constexpr std::uint32_t kTileTexels = 64;

// Returns false in every case, so a check can report and fail in one return statement; a null
// error drops the message.
bool Refuse(std::string* error, const char* message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

// Any value above 1 yields 2, so an unknown format is not detected here; ValidSurface tests the
// range before calling.
std::uint32_t FormatBytesPerPixel(std::uint32_t format) {
    return format == 0 ? 4 : format == 1 ? 3 : 2;
}

bool ValidSurface(const PicaTiledCopySurface& surface) {
    // The zero tests also protect the divisions below, and the format test runs before the size
    // lookup.
    if (surface.width == 0 || surface.height == 0 || surface.width % 8 != 0 || surface.height % 8 != 0 ||
        surface.format > 4 || surface.bytesPerPixel != FormatBytesPerPixel(surface.format)) {
        return false;
    }
    // The surface must end at or below the end of the 32-bit address space.
    return (kAddressSpaceEnd - surface.address) / surface.width / surface.bytesPerPixel >= surface.height;
}

// Call only for a surface that passed ValidSurface: its end is then at most 2^32, so the product
// cannot overflow.
std::uint64_t SurfaceEnd(const PicaTiledCopySurface& surface) {
    return std::uint64_t{surface.address} + std::uint64_t{surface.width} * surface.height * surface.bytesPerPixel;
}

// The span's bytes lie inside the surface and cover whole texels of it.
bool InsideSurface(std::uint32_t address, std::uint32_t size, const PicaTiledCopySurface& surface) {
    // The sum is 64-bit so that a span running past 2^32 compares as too large instead of wrapping
    // to a low address.
    if (address < surface.address || std::uint64_t{address} + size > SurfaceEnd(surface)) {
        return false;
    }
    return (address - surface.address) % surface.bytesPerPixel == 0 && size % surface.bytesPerPixel == 0;
}

bool CheckSpans(std::span<const PicaRawCopySpan> spans, const PicaTiledCopySurface& source,
                const PicaTiledCopySurface& destination, std::string* error) {
    // Starting at 0 lets the first span begin anywhere. The end is 64-bit because a span may
    // finish exactly at 2^32.
    std::uint64_t previousEnd = 0;
    for (const PicaRawCopySpan& span : spans) {
        if (span.byteCount == 0 || !InsideSurface(span.sourceAddress, span.byteCount, source) ||
            !InsideSurface(span.destinationAddress, span.byteCount, destination)) {
            return Refuse(error, kRangeError);
        }
        // Touching spans pass: after one at 0x100 of 0x40 bytes, the next may start at 0x140 but
        // not at 0x13F.
        if (span.destinationAddress < previousEnd) {
            return Refuse(error, kOrderError);
        }
        previousEnd = std::uint64_t{span.destinationAddress} + span.byteCount;
    }
    return true;
}

struct TexelPosition {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
};

// Where texel index `index` of a tiled surface `width` texels wide lies.
TexelPosition TiledPosition(std::uint32_t index, std::uint32_t width) {
    const std::uint32_t tile = index / kTileTexels;
    const std::uint32_t m = index % kTileTexels;
    const std::uint32_t tilesPerRow = width / 8;
    const std::uint32_t x = (m & 1) | ((m >> 1) & 2) | ((m >> 2) & 4);
    const std::uint32_t y = ((m >> 1) & 1) | ((m >> 2) & 2) | ((m >> 3) & 4);
    return {tile % tilesPerRow * 8 + x, tile / tilesPerRow * 8 + y};
}

void AppendUnitRegions(const PicaRawCopySpan& span, const PicaTiledCopySurface& source,
                       const PicaTiledCopySurface& destination, std::vector<PicaTextureCopyRegion>& units) {
    // Equal formats, checked by the caller, make this texel count hold for both surfaces.
    std::uint32_t remaining = span.byteCount / source.bytesPerPixel;
    std::uint32_t s = (span.sourceAddress - source.address) / source.bytesPerPixel;
    std::uint32_t d = (span.destinationAddress - destination.address) / destination.bytesPerPixel;
    while (remaining > 0) {
        const TexelPosition from = TiledPosition(s, source.width);
        const TexelPosition to = TiledPosition(d, destination.width);
        // A full tile has the same inner order on both sides, so it maps as one 8×8 block. 130
        // texels from two aligned starts give two tiles and two single texels. Since s and d
        // advance together, starts at different offsets within a tile never align, and the whole
        // span goes texel by texel.
        const bool wholeTile = s % kTileTexels == 0 && d % kTileTexels == 0 && remaining >= kTileTexels;
        const std::uint32_t step = wholeTile ? kTileTexels : 1;
        const std::uint32_t side = wholeTile ? 8 : 1;
        units.push_back({from.x, from.y, to.x, to.y, side, side});
        s += step;
        d += step;
        remaining -= step;
    }
}

// Regions lying on the same rows, side by side on both surfaces, become one wider region.
std::vector<PicaTextureCopyRegion> MergeHorizontally(std::vector<PicaTextureCopyRegion> units) {
    // Sorting by rows and height first puts candidates for joining next to each other, as the loop
    // compares only with the last region. Height in the key keeps tiles and single texels that
    // share a row apart.
    std::sort(units.begin(), units.end(), [](const PicaTextureCopyRegion& a, const PicaTextureCopyRegion& b) {
        return std::tie(a.sourceY, a.destinationY, a.height, a.sourceX, a.destinationX) <
               std::tie(b.sourceY, b.destinationY, b.height, b.sourceX, b.destinationX);
    });
    std::vector<PicaTextureCopyRegion> merged;
    for (const PicaTextureCopyRegion& region : units) {
        if (!merged.empty()) {
            PicaTextureCopyRegion& last = merged.back();
            if (last.sourceY == region.sourceY && last.destinationY == region.destinationY &&
                last.height == region.height && last.sourceX + last.width == region.sourceX &&
                last.destinationX + last.width == region.destinationX) {
                // Tiles at x 0 and 8 on the same rows become one 16×8 region, which can keep
                // growing.
                last.width += region.width;
                continue;
            }
        }
        merged.push_back(region);
    }
    return merged;
}

// Regions of the same columns, one above the other on both surfaces, become one taller region.
void MergeVertically(std::vector<PicaTextureCopyRegion> rows, std::vector<PicaTextureCopyRegion>& regions) {
    // Width is part of the key because only equally wide regions can stack; two 16×8 rows at y 0
    // and 8 become 16×16.
    std::sort(rows.begin(), rows.end(), [](const PicaTextureCopyRegion& a, const PicaTextureCopyRegion& b) {
        return std::tie(a.sourceX, a.destinationX, a.width, a.sourceY, a.destinationY) <
               std::tie(b.sourceX, b.destinationX, b.width, b.sourceY, b.destinationY);
    });
    for (const PicaTextureCopyRegion& region : rows) {
        // The list must arrive empty, or its last entry could be extended by this copy; the caller
        // clears it.
        if (!regions.empty()) {
            PicaTextureCopyRegion& last = regions.back();
            if (last.sourceX == region.sourceX && last.destinationX == region.destinationX &&
                last.width == region.width && last.sourceY + last.height == region.sourceY &&
                last.destinationY + last.height == region.destinationY) {
                last.height += region.height;
                continue;
            }
        }
        regions.push_back(region);
    }
}

}  // namespace

bool BuildPicaTiledTextureCopyRegions(std::span<const PicaRawCopySpan> spans, const PicaTiledCopySurface& source,
                                      const PicaTiledCopySurface& destination,
                                      std::vector<PicaTextureCopyRegion>& regions, std::string* error) {
    regions.clear();
    if (!ValidSurface(source) || !ValidSurface(destination) || source.format != destination.format || spans.empty()) {
        return Refuse(error, kSurfaceError);
    }
    if (!CheckSpans(spans, source, destination, error)) {
        return false;
    }
    std::vector<PicaTextureCopyRegion> units;
    for (const PicaRawCopySpan& span : spans) {
        AppendUnitRegions(span, source, destination, units);
    }
    // Rows are joined first so that they have their full width when the vertical pass compares
    // widths.
    MergeVertically(MergeHorizontally(std::move(units)), regions);
    if (error != nullptr) {
        error->clear();
    }
    return true;
}

}  // namespace Frelk::RendererDuomar
