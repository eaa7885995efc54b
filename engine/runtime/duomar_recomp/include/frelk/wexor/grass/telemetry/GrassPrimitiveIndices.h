#pragma once
// A draw's index stream of any PICA topology as the triangle list that all grass geometry uses. Strips
// keep their winding by swapping the first two corners of every odd triangle. Pure.
#include <cstdint>
#include <span>
#include <vector>

#include "frelk/interfaces/PicaFixedFunctionCodes.h"

namespace Frelk::Wexor {

// Empty for two indices or fewer and for a topology above 3; a list (and geometry-shader primitives,
// drawn like a list) keeps its whole triangles.
std::vector<std::uint32_t> ExpandGrassPrimitiveIndices(std::span<const std::uint32_t> indices,
                                                       RendererDuomar::PicaTopology topology);

}  // namespace Frelk::Wexor
