#pragma once
// The measurements the water side path makes of one draw, without a device: the draw's PICA topology as
// the scene's, its world-space triangles split into the flat surface and the steep rest, whether a scene
// water body reaches its bounds, and which body covers at least half of its x/z rectangle.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "frelk/interfaces/PicaSceneWater.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"

namespace Frelk {

// Lists (0) and geometry-shader primitives (3) are lists, a strip (1) a strip. A fan (2) throws
// "native PICA triangle fan requires index expansion", any other value "invalid native PICA topology".
RendererDuomar::PicaSceneTopology ToPicaSceneTopology(std::uint8_t topology);

// Reads `indices` in groups of three (a trailing incomplete group is ignored; a group with an index past
// the positions is skipped), transforms each corner as a point by the column-major `transform` and sorts
// the triangle by its normal: |n.y| / |n| above 0.75 is surface, the rest steep; |n| <= 1e-6 is dropped.
RendererDuomar::PicaWaterTriangles SplitPicaWaterTriangles(std::span<const std::array<float, 3>> positions,
                                                           std::span<const std::uint32_t> indices,
                                                           const std::array<float, 16>& transform);

// The body's surface lies within 4 units of the bounds' height range and its rectangle touches theirs.
bool PicaWaterSurfaceReaches(const std::array<float, 3>& min, const std::array<float, 3>& max,
                             const RendererDuomar::PicaSceneWaterBody& body);

// The index of the body (among the first min(count, 64)) near the flat bounds' mid height whose rectangle
// covers at least half of theirs; the later body wins a tie. None for bounds taller than 4 units.
std::optional<std::uint32_t> MatchPicaWaterSurface(const std::array<float, 3>& min, const std::array<float, 3>& max,
                                                   const RendererDuomar::PicaSceneWaterBodies& bodies);

}  // namespace Frelk
