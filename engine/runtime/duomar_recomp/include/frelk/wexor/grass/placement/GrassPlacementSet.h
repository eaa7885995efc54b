#pragma once
// Anchors grouped into culling clusters: the anchors of one cube of a regular grid are contiguous, with
// one cluster record per occupied cube giving its bounds. Clusters follow ascending signed cell order
// without gaps; inside a cluster anchors ascend by the stable visibility value of their seed, so
// selection can thin a cluster by cutting its tail. A pure function of the anchors and the cell size.
#include <array>
#include <cstdint>
#include <vector>

#include "frelk/wexor/grass/placement/GrassAnchor.h"

namespace Frelk::Wexor {

struct GrassAnchorCluster {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::array<float, 3> center{};  // centre of the box around the anchors' positions
    float radius = 0.0f;            // largest distance from center to an anchor position
    float max_height = 0.0f;        // largest anchor height, at least 0
};

struct GrassPlacementSet {
    // The sort record of one anchor while the set is built: its cell and its index in the input.
    struct Entry {
        std::int32_t cell_x = 0;
        std::int32_t cell_y = 0;
        std::int32_t cell_z = 0;
        std::uint32_t index = 0;
    };

    std::vector<GrassAnchor> anchors;
    std::vector<GrassAnchorCluster> clusters;
};

// Signed cells in x, y, z order, then the input index: a strict total order.
bool GrassEntryBefore(const GrassPlacementSet::Entry& a, const GrassPlacementSet::Entry& b);

// Cells are cubes of cell_size (below 1 acts as 1) in the anchors' object space. Throws
// std::runtime_error for 2^32 or more anchors.
GrassPlacementSet BuildGrassPlacementSet(std::vector<GrassAnchor> anchors, float cell_size);

}  // namespace Frelk::Wexor
