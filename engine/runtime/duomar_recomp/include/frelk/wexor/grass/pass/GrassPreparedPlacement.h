#pragma once
// One drawable grass surface of a frame as the frame preparation leaves it for the selection and the draw
// batches: the resolved placement, the surface's own clip transform and depth mapping, the record the
// blade programs read and where the placement's anchors start among the frame's static anchors.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "frelk/wexor/grass/culling/GrassFrustum.h"
#include "frelk/wexor/grass/gpu/GrassBladeRecords.h"
#include "frelk/wexor/grass/placement/GrassWorldPlacement.h"

namespace Frelk::Wexor {

struct GrassPreparedPlacement {
    std::shared_ptr<const GrassWorldPlacement> placement;  // null until resolved
    // The next four fields are copied as one block into every batch's GrassState.
    std::array<float, 16> position_to_clip{};  // column-major
    GrassVec4 jitter_ndc{};                    // x, y, 0, 0
    GrassVec4 depth_state{};                   // PICA scale, offset, W-buffer, raster-depth flag
    std::uint32_t projection = 0;              // 1: position_to_clip is the surface draw's own projection
    std::array<std::uint32_t, 3> reserved{};
    GrassEnvironmentRecord environment;
    GrassFrustumRadiusScale frustum_radius_scale;
    GrassPoint selection_camera{};
    std::uint32_t first_anchor = 0;
};

// The block that batches copy must keep GrassState's own layout.
static_assert(offsetof(GrassPreparedPlacement, jitter_ndc) - offsetof(GrassPreparedPlacement, position_to_clip) ==
              offsetof(GrassState, jitter_ndc));
static_assert(offsetof(GrassPreparedPlacement, depth_state) - offsetof(GrassPreparedPlacement, position_to_clip) ==
              offsetof(GrassState, depth_state));
static_assert(offsetof(GrassPreparedPlacement, projection) - offsetof(GrassPreparedPlacement, position_to_clip) ==
              offsetof(GrassState, flags));
static_assert(offsetof(GrassPreparedPlacement, reserved) - offsetof(GrassPreparedPlacement, position_to_clip) == 100);

// Whether the placement carries a complete shadow grid: a reference per anchor, and points and surfaces.
bool GrassPlacementHasShadowGrid(const GrassWorldPlacement& placement);

// The key of a surface's motion history in one render target: FNV-1a-64 over the placement's world, the
// target's room and its colour target.
std::uint64_t GrassMotionHistoryKey(std::uint64_t world, std::uint64_t room, std::uint32_t colorTarget);

}  // namespace Frelk::Wexor
