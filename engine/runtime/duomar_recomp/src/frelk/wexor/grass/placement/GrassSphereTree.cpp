// The bounding-sphere tree over a placement's clusters, built recursively by halving ranges.

#include "frelk/wexor/grass/placement/GrassSphereTree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Frelk::Wexor {
namespace {

// Ranges above this size are split: 16 clusters make one leaf, while 17 make an inner node with
// leaves of 8 and 9.
constexpr std::size_t kLeafClusters = 16;

class TreeBuilder {
public:
    TreeBuilder(std::span<const GrassSphereTreeCluster> clusters, std::vector<std::uint32_t>& order,
                GrassSphereTreeOptions options)
        : clusters_(clusters), order_(order), options_(options) {}

    // Adds the node for order_[first, first + count) and then its subtree. It reorders only inside
    // that range, so ranges already given to other nodes stay as they are.
    void Build(std::size_t first, std::size_t count) {
        std::array<float, 3> low;
        std::array<float, 3> high;
        // With `boxStart` 0 each box also contains the origin; a large positive value leaves the
        // bounds to the clusters alone.
        low.fill(options_.boxStart);
        high.fill(-options_.boxStart);
        GrassSphereTreeNode node;
        for (std::size_t k = first; k < first + count; ++k) {
            const GrassSphereTreeCluster& cluster = clusters_[order_[k]];
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], cluster.centre[axis] - cluster.radius);
                high[axis] = std::max(high[axis], cluster.centre[axis] + cluster.radius);
            }
            node.extent = std::max(node.extent, cluster.extent);
            node.minVisibility = std::min(node.minVisibility, cluster.visibility);
        }
        std::array<float, 3> extent{};
        float squared = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            node.centre[axis] = (low[axis] + high[axis]) * 0.5f;
            extent[axis] = high[axis] - low[axis];
            squared += (extent[axis] * 0.5f) * (extent[axis] * 0.5f);
        }
        // Half the box diagonal. The box encloses the cluster spheres and not just their centres,
        // so the node sphere covers them too.
        node.radius = std::sqrt(squared);
        if (options_.raiseRadius) {
            node.radius = std::nextafter(node.radius, std::numeric_limits<float>::infinity());
        }
        // Kept as an index because the recursive calls grow `nodes_` and may move its storage.
        const std::size_t index = nodes_.size();
        if (count > kLeafClusters) {
            // The comparisons are strict: z must exceed both others and y must exceed x, so three
            // equal extents choose x.
            const int axis = extent[2] > std::max(extent[0], extent[1]) ? 2 : (extent[0] < extent[1] ? 1 : 0);
            const std::size_t half = count / 2;
            const auto begin = order_.begin() + static_cast<std::ptrdiff_t>(first);
            // Partitions without sorting fully, which is enough because each half is split again
            // on its own. The tie-break by index fixes which clusters land in which half, even for
            // equal centres.
            std::nth_element(begin, begin + static_cast<std::ptrdiff_t>(half),
                             begin + static_cast<std::ptrdiff_t>(count), [&](std::uint32_t a, std::uint32_t b) {
                                 const float ca = clusters_[a].centre[axis];
                                 const float cb = clusters_[b].centre[axis];
                                 return ca < cb || (ca == cb && a < b);
                             });
            nodes_.push_back(node);
            Build(first, half);
            Build(first + half, count - half);
        } else {
            node.first = static_cast<std::uint32_t>(first);
            node.count = static_cast<std::uint32_t>(count);
            nodes_.push_back(node);
        }
        // Known only once the subtree is complete. With 40 clusters the root splits 20/20 and each
        // half 10/10: seven nodes, where the root ends at 7 and its first child, node 1, at 4.
        nodes_[index].end = static_cast<std::uint32_t>(nodes_.size());
    }

    std::vector<GrassSphereTreeNode> Take() { return std::move(nodes_); }

private:
    std::span<const GrassSphereTreeCluster> clusters_;
    std::vector<std::uint32_t>& order_;
    GrassSphereTreeOptions options_;
    std::vector<GrassSphereTreeNode> nodes_;
};

}  // namespace

std::vector<GrassSphereTreeNode> BuildGrassSphereTree(std::span<const GrassSphereTreeCluster> clusters,
                                                      std::vector<std::uint32_t>& order,
                                                      GrassSphereTreeOptions options) {
    // Earlier contents of `order` are replaced by the identity before the builder permutes it. An
    // empty input leaves it empty and returns no nodes.
    order.resize(clusters.size());
    for (std::size_t c = 0; c < order.size(); ++c) {
        order[c] = static_cast<std::uint32_t>(c);
    }
    if (clusters.empty()) {
        return {};
    }
    TreeBuilder builder(clusters, order, options);
    builder.Build(0, clusters.size());
    return builder.Take();
}

}  // namespace Frelk::Wexor
