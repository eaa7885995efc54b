#pragma once
// The far field drawn as whole mid-range clusters: a distant cluster places a leading share of its
// members as one block (fewer with distance), a nearer one places each visible member on its own. Pure
// apart from the sink it writes.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "frelk/wexor/grass/culling/GrassFrustum.h"
#include "frelk/wexor/grass/placement/GrassWorldPlacement.h"
#include "frelk/wexor/grass/selection/GrassMidrangeDraws.h"
#include "frelk/wexor/grass/selection/GrassSelectionBins.h"

namespace Frelk::Wexor {

// (first position in the bin, count) of each block placed in a bin.
using GrassMidrangeRanges = std::array<std::vector<GrassMidrangeDrawRange>, kGrassSelectionBinCount>;

// Where placed anchors go: the pass's bins and block lists, and the global index of the placement's first
// static anchor (added to every culling-anchor index).
struct GrassDrawableClusterSink {
    GrassSelectionBins& bins;
    GrassMidrangeRanges& midrangeRanges;
    std::uint32_t firstStaticAnchor = 0;
};

// Places at most `budget` anchors and returns how many; a block larger than what is left is skipped and
// the walk goes on. `evaluatedClusters` counts the clusters decided, `visitedNodes` (when given) the tree
// nodes classified.
std::uint32_t SelectGrassDrawableClusters(const GrassWorldPlacement& placement, const GrassMatrix& matrix,
                                          const GrassPoint& camera, const GrassLodPolicy& policy,
                                          float midrangeFarBladeFraction, float bladeRadiusScale, bool frustumCulling,
                                          std::uint32_t budget, std::uint64_t& evaluatedClusters,
                                          GrassDrawableClusterSink sink, std::uint64_t* visitedNodes);

}  // namespace Frelk::Wexor
