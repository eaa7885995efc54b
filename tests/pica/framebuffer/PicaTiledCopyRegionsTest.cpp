// The tiled copy regions against a byte-level model: copying the spans byte by byte and copying texel by
// texel along the returned regions (texel addresses from the memory operations' own tiling) must leave
// the same destination; then the rows of the edge list and every refusal.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "runtime/pica/framebuffer/PicaTiledCopyRegions.h"
#include "runtime/pica/memory/WexorPicaMemoryOperations.h"

namespace {

using Frelk::RendererDuomar::BuildPicaTiledTextureCopyRegions;
using Frelk::RendererDuomar::PicaRawCopySpan;
using Frelk::RendererDuomar::PicaTextureCopyRegion;
using Frelk::RendererDuomar::PicaTiledCopySurface;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr const char* kSurfaceError = "raw tiled copy requires compatible native surfaces";
constexpr const char* kRangeError = "raw tiled copy range exceeds a surface or splits a texel";
constexpr const char* kOrderError = "raw tiled copy destination spans overlap or are unordered";

constexpr std::uint32_t kBytesPerPixel[] = {4, 3, 2, 2, 2};

PicaTiledCopySurface Surface(std::uint32_t address, std::uint32_t width, std::uint32_t height, std::uint32_t format) {
    return {address, width, height, kBytesPerPixel[format], format};
}

std::vector<PicaTextureCopyRegion> Build(const std::vector<PicaRawCopySpan>& spans, const PicaTiledCopySurface& source,
                                         const PicaTiledCopySurface& destination) {
    std::vector<PicaTextureCopyRegion> regions;
    std::string error = "stale";
    EXPECT_TRUE(BuildPicaTiledTextureCopyRegions(spans, source, destination, regions, &error)) << error;
    EXPECT_EQ(error, "");
    return regions;
}

std::string Refusal(const std::vector<PicaRawCopySpan>& spans, const PicaTiledCopySurface& source,
                    const PicaTiledCopySurface& destination) {
    std::vector<PicaTextureCopyRegion> regions = {{1, 2, 3, 4, 5, 6}};
    std::string error;
    EXPECT_FALSE(BuildPicaTiledTextureCopyRegions(spans, source, destination, regions, &error));
    EXPECT_THAT(regions, IsEmpty());
    return error;
}

std::uint64_t TexelOffset(const PicaTiledCopySurface& surface, std::uint32_t x, std::uint32_t y) {
    return WexorNativeGame::WexorPicaPixelIndex(x, y, surface.width, true) * surface.bytesPerPixel;
}

std::size_t SurfaceBytes(const PicaTiledCopySurface& surface) {
    return std::size_t{surface.width} * surface.height * surface.bytesPerPixel;
}

// The destination after copying the spans' bytes in order, and after copying the regions' texels.
struct ModelCopies {
    std::vector<std::uint8_t> bySpans;
    std::vector<std::uint8_t> byRegions;
    std::uint64_t regionTexels = 0;
};

ModelCopies CopyBothWays(const std::vector<PicaRawCopySpan>& spans, const PicaTiledCopySurface& source,
                         const PicaTiledCopySurface& destination, const std::vector<PicaTextureCopyRegion>& regions,
                         std::mt19937& random) {
    std::vector<std::uint8_t> sourceBytes(SurfaceBytes(source));
    for (std::uint8_t& byte : sourceBytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    ModelCopies copies;
    copies.bySpans.resize(SurfaceBytes(destination));
    for (std::uint8_t& byte : copies.bySpans) {
        byte = static_cast<std::uint8_t>(random());
    }
    copies.byRegions = copies.bySpans;
    for (const PicaRawCopySpan& span : spans) {
        for (std::uint32_t i = 0; i < span.byteCount; ++i) {
            copies.bySpans[span.destinationAddress - destination.address + i] =
                sourceBytes[span.sourceAddress - source.address + i];
        }
    }
    for (const PicaTextureCopyRegion& region : regions) {
        for (std::uint32_t row = 0; row < region.height; ++row) {
            for (std::uint32_t column = 0; column < region.width; ++column) {
                const std::uint64_t from = TexelOffset(source, region.sourceX + column, region.sourceY + row);
                const std::uint64_t to =
                    TexelOffset(destination, region.destinationX + column, region.destinationY + row);
                for (std::uint32_t byte = 0; byte < source.bytesPerPixel; ++byte) {
                    copies.byRegions.at(to + byte) = sourceBytes.at(from + byte);
                }
                ++copies.regionTexels;
            }
        }
    }
    return copies;
}

// Ascending, disjoint destination ranges (touching now and then) with sources anywhere; `aligned` puts
// every span on whole tiles of both sides.
std::vector<PicaRawCopySpan> RandomSpans(const PicaTiledCopySurface& source, const PicaTiledCopySurface& destination,
                                         bool aligned, std::mt19937& random) {
    const std::uint32_t unit = aligned ? 64 : 1;
    const std::uint32_t sourceUnits = source.width * source.height / unit;
    const std::uint32_t destinationUnits = destination.width * destination.height / unit;
    std::vector<PicaRawCopySpan> spans;
    std::uint32_t next = static_cast<std::uint32_t>(random() % 3) % destinationUnits;
    while (next < destinationUnits && spans.size() < 12) {
        const std::uint32_t room = std::min(destinationUnits - next, sourceUnits);
        const std::uint32_t length = 1 + static_cast<std::uint32_t>(random() % std::min<std::uint32_t>(room, 150));
        const std::uint32_t from = static_cast<std::uint32_t>(random() % (sourceUnits - length + 1));
        const std::uint32_t bpp = source.bytesPerPixel;
        spans.push_back(
            {source.address + from * unit * bpp, destination.address + next * unit * bpp, length * unit * bpp});
        next += length + static_cast<std::uint32_t>(random() % 3);  // a gap of 0 makes them touch
    }
    return spans;
}

TEST(PicaTiledCopyRegionsTest, RandomCopiesAlongTheRegionsEqualTheByteCopies) {
    std::mt19937 random(120);
    const std::uint32_t widths[] = {8, 16, 24, 64};
    for (int round = 0; round < 400; ++round) {
        const std::uint32_t format = static_cast<std::uint32_t>(random() % 5);
        const std::uint32_t sourceWidth = widths[random() % 4];
        const std::uint32_t destinationWidth = round % 2 == 0 ? sourceWidth : widths[random() % 4];
        const PicaTiledCopySurface source =
            Surface(0x18000000 + 4 * (random() % 64), sourceWidth, 8 * (1 + random() % 4), format);
        const PicaTiledCopySurface destination =
            Surface(0x1F000000 + 4 * (random() % 64), destinationWidth, 8 * (1 + random() % 4), format);
        const bool aligned = round % 3 == 0;
        const std::vector<PicaRawCopySpan> spans = RandomSpans(source, destination, aligned, random);
        const std::vector<PicaTextureCopyRegion> regions = Build(spans, source, destination);
        const ModelCopies copies = CopyBothWays(spans, source, destination, regions, random);
        std::uint64_t spanTexels = 0;
        for (const PicaRawCopySpan& span : spans) {
            spanTexels += span.byteCount / source.bytesPerPixel;
        }
        ASSERT_EQ(copies.byRegions, copies.bySpans) << "round " << round;
        // No destination texel is covered twice, so the regions hold exactly the spans' texels.
        ASSERT_EQ(copies.regionTexels, spanTexels) << "round " << round;
    }
}

TEST(PicaTiledCopyRegionsTest, AWholeSurfaceCopyMergesIntoOneRegion) {
    const PicaTiledCopySurface source = Surface(0x18000000, 64, 64, 0);
    const PicaTiledCopySurface destination = Surface(0x18100000, 64, 64, 0);
    EXPECT_THAT(Build({{source.address, destination.address, 64 * 64 * 4}}, source, destination),
                ElementsAre(PicaTextureCopyRegion{0, 0, 0, 0, 64, 64}));
}

TEST(PicaTiledCopyRegionsTest, UnalignedStartsGoTexelByTexelUntilBothSidesReachATile) {
    const PicaTiledCopySurface source = Surface(0x18000000, 64, 8, 0);
    const PicaTiledCopySurface destination = Surface(0x18100000, 64, 8, 0);
    // Texels 3 to 127 on both sides: the rest of tile 0 (missing (0,0), (1,0) and (0,1)), then tile 1 whole.
    EXPECT_THAT(Build({{source.address + 12, destination.address + 12, 125 * 4}}, source, destination),
                ElementsAre(PicaTextureCopyRegion{0, 2, 0, 2, 8, 6}, PicaTextureCopyRegion{1, 1, 1, 1, 7, 1},
                            PicaTextureCopyRegion{2, 0, 2, 0, 6, 1}, PicaTextureCopyRegion{8, 0, 8, 0, 8, 8}));
    // Starts that differ within a tile never meet a tile boundary together: single texels, merged into rows.
    const std::vector<PicaRawCopySpan> skewed = {{source.address + 12, destination.address, 128 * 4}};
    const std::vector<PicaTextureCopyRegion> regions = Build(skewed, source, destination);
    std::mt19937 random(3);
    const ModelCopies copies = CopyBothWays(skewed, source, destination, regions, random);
    EXPECT_EQ(copies.byRegions, copies.bySpans);
    for (const PicaTextureCopyRegion& region : regions) {
        EXPECT_LT(region.width * region.height, 64u) << "no whole tile can be taken";
    }
}

TEST(PicaTiledCopyRegionsTest, TilesMapByIndexBetweenSurfacesOfDifferentWidths) {
    // A row of three source tiles fills the first tile row of a two-tile-wide destination and half the next.
    const PicaTiledCopySurface source = Surface(0x18000000, 24, 8, 2);
    const PicaTiledCopySurface destination = Surface(0x18100000, 16, 16, 2);
    EXPECT_THAT(Build({{source.address, destination.address, 24 * 8 * 2}}, source, destination),
                ElementsAre(PicaTextureCopyRegion{0, 0, 0, 0, 16, 8}, PicaTextureCopyRegion{16, 0, 0, 8, 8, 8}));
}

TEST(PicaTiledCopyRegionsTest, RefusesIncompatibleSurfacesAndAnEmptyCopy) {
    const PicaTiledCopySurface good = Surface(0x18000000, 16, 16, 0);
    const std::vector<PicaRawCopySpan> spans = {{good.address, good.address, 4}};
    PicaTiledCopySurface wrongBytes = Surface(0x18000000, 16, 16, 2);
    wrongBytes.bytesPerPixel = 4;
    const PicaTiledCopySurface cases[] = {
        Surface(0x18000000, 12, 16, 0),  // width not a multiple of 8
        Surface(0x18000000, 16, 0, 0),   // no rows
        {0x18000000, 16, 16, 2, 5},      // no such format
        wrongBytes,                      // 4 bytes per pixel with RGB565
        Surface(0x18000000, 16, 16, 2),  // a format other than the source's
    };
    for (const PicaTiledCopySurface& bad : cases) {
        EXPECT_EQ(Refusal(spans, good, bad), kSurfaceError) << bad.width << " " << bad.format;
        EXPECT_EQ(Refusal(spans, bad, good), kSurfaceError) << bad.width << " " << bad.format;
    }
    EXPECT_EQ(Refusal({}, good, good), kSurfaceError);
}

TEST(PicaTiledCopyRegionsTest, ASurfaceMayEndAtTheLastAddressButNotBeyond) {
    const PicaTiledCopySurface last = Surface(0xFFFFFFFFu - 64 * 8 * 4 + 1, 64, 8, 0);
    const PicaTiledCopySurface low = Surface(0x18000000, 64, 8, 0);
    // The span ends exactly at 2^32, which 32-bit arithmetic would wrap to 0.
    EXPECT_THAT(Build({{0xFFFFFFFCu, low.address, 4}}, last, low),
                ElementsAre(PicaTextureCopyRegion{63, 7, 0, 0, 1, 1}));
    EXPECT_EQ(Refusal({{0xFFFFFFFCu, low.address, 8}}, last, low), kRangeError);
    const PicaTiledCopySurface oneRowMore = Surface(last.address, 64, 16, 0);
    EXPECT_EQ(Refusal({{last.address, low.address, 4}}, oneRowMore, low), kSurfaceError);
}

TEST(PicaTiledCopyRegionsTest, RefusesSpansThatLeaveASurfaceOrSplitATexel) {
    const PicaTiledCopySurface source = Surface(0x18000000, 8, 8, 0);
    const PicaTiledCopySurface destination = Surface(0x18100000, 8, 8, 0);
    const std::uint32_t s = source.address;
    const std::uint32_t d = destination.address;
    const PicaRawCopySpan cases[] = {
        {s, d, 6},        // a texel and a half
        {s + 2, d, 4},    // starts inside a source texel
        {s, d + 2, 4},    // starts inside a destination texel
        {s, d, 0},        // nothing
        {s - 4, d, 4},    // before the source
        {s, d - 4, 4},    // before the destination
        {s + 252, d, 8},  // past the source's end
        {s, d + 252, 8},  // past the destination's end
    };
    for (const PicaRawCopySpan& span : cases) {
        EXPECT_EQ(Refusal({span}, source, destination), kRangeError)
            << span.sourceAddress - s << " " << span.destinationAddress - d << " " << span.byteCount;
    }
    // A later bad span is found before any region is made.
    EXPECT_EQ(Refusal({{s, d, 4}, {s, d + 8, 6}}, source, destination), kRangeError);
}

TEST(PicaTiledCopyRegionsTest, DestinationRangesMustAscendAndMayTouch) {
    const PicaTiledCopySurface source = Surface(0x18000000, 8, 8, 0);
    const PicaTiledCopySurface destination = Surface(0x18100000, 8, 8, 0);
    const std::uint32_t s = source.address;
    const std::uint32_t d = destination.address;
    // Touching destinations, with sources overlapping and going backwards.
    EXPECT_THAT(Build({{s + 4, d, 8}, {s, d + 8, 8}}, source, destination),
                ElementsAre(PicaTextureCopyRegion{0, 0, 0, 1, 2, 1}, PicaTextureCopyRegion{0, 1, 1, 0, 1, 1},
                            PicaTextureCopyRegion{1, 0, 0, 0, 1, 1}));
    EXPECT_EQ(Refusal({{s, d, 8}, {s, d + 4, 8}}, source, destination), kOrderError) << "one texel of overlap";
    EXPECT_EQ(Refusal({{s, d + 8, 8}, {s, d, 8}}, source, destination), kOrderError) << "placed before";
    // Starting one byte earlier also splits a texel, which the range check finds first.
    EXPECT_EQ(Refusal({{s, d, 8}, {s, d + 7, 8}}, source, destination), kRangeError);
}

}  // namespace
