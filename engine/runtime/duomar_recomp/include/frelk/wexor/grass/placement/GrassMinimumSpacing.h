#pragma once
// The minimum-spacing pass over pending anchors: a grid of spacing-sized cells split into stripes of
// cell columns, one per worker, each anchor compared with the earlier anchors of its 27 neighbouring
// cells only. The result does not depend on the worker count.
#include <cstdint>
#include <span>
#include <vector>

#include "frelk/wexor/grass/placement/GrassAnchor.h"

namespace Frelk::Wexor {

// One keep flag (1 kept) per pending anchor: an anchor is kept exactly when no earlier kept anchor lies
// closer than spacing in world space. Nothing is dropped when spacing is not positive.
std::vector<std::uint8_t> ResolveMinimumSpacing(std::span<const PendingAnchor> pending, float spacing,
                                                unsigned workerCount);

}  // namespace Frelk::Wexor
