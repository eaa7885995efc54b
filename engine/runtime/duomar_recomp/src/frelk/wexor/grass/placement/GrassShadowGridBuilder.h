#pragma once
// Step 3 of a world placement build: the shadow surfaces, points and per-blade references from the
// blades' colour grid samples. Internal to the grass layer.
#include <span>

#include "frelk/wexor/grass/placement/GrassWorldPlacement.h"

namespace Frelk::Wexor {

// `samples` holds one grid sample per blade of `placement`. Throws std::runtime_error.
void BuildGrassShadowGrid(const GrassWorldPlacementRequest& request, std::span<const GrassTextureGridSample> samples,
                          GrassWorldPlacement& placement);

}  // namespace Frelk::Wexor
