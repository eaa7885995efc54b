#pragma once

// A raw PICA texture copy between two 8×8-tiled surfaces, expressed as rectangles in texel coordinates of
// both, for the GPU to reproduce from an image it holds. Both surfaces and every span are checked before
// anything is produced; each span is walked texel by texel, or tile by tile where both sides sit on a tile
// boundary, and the pieces merge into rows and then into rectangles. Rows count in memory order (row 0 is
// the first tile row in memory); no vertical flip is applied. Pure: reads only its arguments.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frelk/interfaces/PicaRenderTypes.h"

namespace Frelk::RendererDuomar {

// One tiled surface in guest physical memory.
struct PicaTiledCopySurface {
    std::uint32_t address = 0;
    std::uint32_t width = 0;   // texels, a non-zero multiple of 8
    std::uint32_t height = 0;  // texels, a non-zero multiple of 8
    std::uint32_t bytesPerPixel = 0;
    std::uint32_t format = 0;  // PICA colour format: 0 RGBA8, 1 RGB8, 2 RGB565, 3 RGB5A1, 4 RGBA4

    bool operator==(const PicaTiledCopySurface&) const = default;
};

// One rectangle of the copy, in texels.
struct PicaTextureCopyRegion {
    std::uint32_t sourceX = 0;
    std::uint32_t sourceY = 0;
    std::uint32_t destinationX = 0;
    std::uint32_t destinationY = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const PicaTextureCopyRegion&) const = default;
};

// Clears `regions`; on success fills it (in ascending (sourceX, destinationX, width, sourceY, destinationY)
// order), clears `error` and returns true. Refuses, leaving `regions` empty and the message in `error`:
// "raw tiled copy requires compatible native surfaces" (a bad surface, different formats, no span),
// "raw tiled copy range exceeds a surface or splits a texel", and "raw tiled copy destination spans
// overlap or are unordered" (destination ranges must ascend and be disjoint; sources may go any way).
bool BuildPicaTiledTextureCopyRegions(std::span<const PicaRawCopySpan> spans, const PicaTiledCopySurface& source,
                                      const PicaTiledCopySurface& destination,
                                      std::vector<PicaTextureCopyRegion>& regions, std::string* error);

}  // namespace Frelk::RendererDuomar
