#pragma once
// The water the Hi-Z reflection shaders find and shade: the std140 block that describes the nearest water
// boxes below the camera, the movers' ripple rings, the water medium and the frame's height map, and the
// cheap test by which the display graph decides whether any water can be on screen. Both read only the
// draw path's own water records. Pure functions; any thread.
#include <array>
#include <cstdint>
#include <span>

#include "frelk/interfaces/PicaSceneWater.h"

namespace Frelk::RendererDuomar {
struct PicaWaterRing;
}  // namespace Frelk::RendererDuomar

namespace Frelk::Wexor {

// The block `HiZWater` (set 0, binding 7), 608 bytes of vec4 rows.
struct HiZWaterUniforms {
    using Row = std::array<float, 4>;
    std::array<Row, 3> viewToWorld{};  // rows of the inverse view rotation; the camera position in w
    std::array<Row, 8> footprints{};   // min x, min z, max x, max z of the nearest boxes, nearest first
    std::array<Row, 2> heights{};      // box k's surface height in component k % 4 of row k / 4
    Row parameters{};                  // box count, water time, Fresnel f0, water-only flag
    Row medium{};                      // absorption, refraction offset, foam band, composed opacity
    std::array<Row, 16> rings{};       // centre x, centre z, start time, strength
    Row mapInfo{};                     // origin x, origin z, cell size, cells per side (0: no map)
    std::array<Row, 4> mapLevels{};
    Row mapCounts{};  // level count, lowest height, highest height, 0
    Row mapExtent{};  // the map's bounds grown by one cell
};
static_assert(sizeof(HiZWaterUniforms) == 608, "the water block is 608 bytes");

// The only map side the shaders index, and the bytes of one slot's copy of it.
inline constexpr std::uint32_t kHiZWaterMapSide = 512;
inline constexpr std::uint64_t kHiZWaterMapBytes = std::uint64_t{kHiZWaterMapSide} * kHiZWaterMapSide * 16;
// The height a cell without water carries in the shaders' copy (the map's own marker is NaN).
inline constexpr float kHiZWaterMapNoWater = -1e30f;

HiZWaterUniforms BuildHiZWaterUniforms(const std::array<float, 16>* view,
                                       const RendererDuomar::PicaSceneWaterBodies* bodies, float time, bool waterOnly,
                                       const std::array<RendererDuomar::PicaWaterRing, 16>* rings,
                                       const RendererDuomar::PicaWaterMap* map);

// False only when every water box (and the map's box) lies wholly behind the camera or outside one side
// plane of the projection, or the map's box wholly beyond `farDistance`; true without a view.
bool HiZWaterPossiblyInView(const std::array<float, 16>* view, const std::array<float, 16>& projection,
                            float farDistance, const RendererDuomar::PicaSceneWaterBodies* bodies,
                            const RendererDuomar::PicaWaterMap* map);

// Copies the map's texels into `destination` (one vec4 per cell), its NaN heights as kHiZWaterMapNoWater.
// False, with nothing written, unless the map is 512 cells a side with every texel and `destination` holds
// them all.
bool CopyHiZWaterMap(const RendererDuomar::PicaWaterMap& map, std::span<std::array<float, 4>> destination);

}  // namespace Frelk::Wexor
