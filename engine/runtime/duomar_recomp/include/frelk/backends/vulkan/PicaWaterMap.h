#pragma once
// The frame's water height map from the triangles of its water draws: a fixed 512 x 512 grid whose cell
// grows with the water's extent (at least 4 units), so its cost and memory stay fixed whatever the scene.
// Surface triangles are rasterised at cell centres (the highest surface wins a cell); steep triangles add
// landing foam to the water below them; the typical surface heights are gathered into at most 16 levels.
// Triangles with a non-finite coordinate are left out, so guest data cannot reach an undefined conversion.
#include <span>

#include "frelk/interfaces/PicaSceneWater.h"

namespace Frelk {

inline constexpr std::uint32_t kPicaWaterMapSize = 512;

// Null pointers in `draws` are skipped. Without any triangle the map is empty (size 0, all values 0).
RendererDuomar::PicaWaterMap BuildPicaWaterMap(std::span<const RendererDuomar::PicaWaterTriangles* const> draws);

}  // namespace Frelk
