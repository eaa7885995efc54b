#pragma once
// The water the scene reports and the water the draws make: the scene's water boxes (flat rectangles with
// a surface height, read from guest memory each frame and carried with every draw's light binding), a
// frame's set of at most 64 of them, the world-space triangles of one water draw, and the frame's water
// height map built from those triangles. Plain values; the draw path and the effect passes share them
// through pointers to const.
#include <array>
#include <cstdint>
#include <vector>

namespace Frelk::RendererDuomar {

// One water box: its x/z rectangle, the world y of its surface and the game's property word (0 in a body
// the renderer derived from a draw).
struct PicaSceneWaterBody {
    float minX = 0.0f;
    float minZ = 0.0f;
    float maxX = 0.0f;
    float maxZ = 0.0f;
    float height = 0.0f;
    std::uint32_t properties = 0;

    bool operator==(const PicaSceneWaterBody&) const = default;
};
static_assert(sizeof(PicaSceneWaterBody) == 24);

inline constexpr std::uint32_t kPicaSceneWaterBodyCapacity = 64;

// Readers use only the first min(count, 64) bodies.
struct PicaSceneWaterBodies {
    std::array<PicaSceneWaterBody, kPicaSceneWaterBodyCapacity> bodies{};
    std::uint32_t count = 0;
};

// The world-space triangles of one water draw, three vertices of (x, y, z) each: the flat surface (unit
// normal with |y| above 0.75) and the steep rest.
struct PicaWaterTriangles {
    using Triangle = std::array<std::array<float, 3>, 3>;
    std::vector<Triangle> surfaceTriangles;
    std::vector<Triangle> steepTriangles;
};

// The water height map of one frame: a square grid of `size` x `size` cells (512, or 0 when the frame
// has no water), row by row along z, whose cell (i, j) starts at (originX + i * cellSize, originZ + j *
// cellSize). Per cell: the surface height at its centre (NaN: no water), landing foam 0..1 and the slopes
// dh/dx and dh/dz. `levels` holds at most 16 typical surface heights, ascending. Without water the range
// and extent values are 0.
struct PicaWaterMap {
    float originX = 0.0f;
    float originZ = 0.0f;
    float cellSize = 0.0f;
    std::uint32_t size = 0;
    std::vector<std::array<float, 4>> texels;
    std::vector<float> levels;
    float lowestHeight = 0.0f;
    float highestHeight = 0.0f;
    float extentMinX = 0.0f;
    float extentMinZ = 0.0f;
    float extentMaxX = 0.0f;
    float extentMaxZ = 0.0f;
};

}  // namespace Frelk::RendererDuomar
