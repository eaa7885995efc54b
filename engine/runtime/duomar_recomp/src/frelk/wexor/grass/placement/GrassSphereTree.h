#pragma once
// The bounding-sphere tree that world placements build over their culling clusters and over their
// mid-range clusters: nodes in depth-first pre-order, each before its children, leaves of at most 16
// clusters, `end` the first node after a subtree so traversals need no stack. Internal to the grass layer.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace Frelk::Wexor {

struct GrassSphereTreeCluster {
    std::array<float, 3> centre{};
    float radius = 0.0f;
    float extent = 0.0f;  // the height the tree keeps the largest of
    float visibility = 1.0f;
};

struct GrassSphereTreeNode {
    std::array<float, 3> centre{};
    float radius = 0.0f;
    float extent = 0.0f;
    float minVisibility = 1.0f;
    std::uint32_t first = 0;  // into the order
    std::uint32_t count = 0;  // non-zero only for leaves
    std::uint32_t end = 0;
};

struct GrassSphereTreeOptions {
    float boxStart = 0.0f;     // the boxes start at [boxStart, -boxStart] per axis
    bool raiseRadius = false;  // raise each node radius to the next larger float
};

// `order` becomes the cluster indices in leaf order. Splits halve a range along the axis of its largest
// extent (z, then y, then x on ties), the lower half holding the smallest centres, ties by cluster index.
std::vector<GrassSphereTreeNode> BuildGrassSphereTree(std::span<const GrassSphereTreeCluster> clusters,
                                                      std::vector<std::uint32_t>& order,
                                                      GrassSphereTreeOptions options);

}  // namespace Frelk::Wexor
