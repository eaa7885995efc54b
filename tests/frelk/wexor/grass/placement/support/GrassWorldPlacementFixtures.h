#pragma once
// World placement requests for the placement tests: hand-made anchors where a case needs exact positions,
// requests over a placement set, and the structural checks that every bounding-sphere tree of a placement
// must pass.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/placement/GrassPlacementSet.h"
#include "frelk/wexor/grass/placement/GrassWorldPlacement.h"

namespace Frelk::Wexor::GrassWorldPlacementFixtures {

inline std::uint64_t Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return std::uint64_t{a} | (std::uint64_t{b} << 16) | (std::uint64_t{c} << 32);
}

inline GrassAnchor Anchor(float x, float y, float z, std::uint32_t seed, std::array<float, 2> uv = {0.5f, 0.5f},
                          std::uint64_t source = 0) {
    GrassAnchor anchor;
    anchor.position = {x, y, z};
    anchor.normal = {0.0f, 1.0f, 0.0f};
    anchor.uv = uv;
    anchor.seed = seed;
    anchor.sourceReference = source;
    return anchor;
}

// A request over a placement set the caller keeps alive.
inline GrassWorldPlacementRequest RequestFor(const GrassPlacementSet& set) {
    GrassWorldPlacementRequest request;
    request.world = 0x51;
    request.version = 7;
    request.frame = 1;
    request.anchors = set.anchors;
    request.anchorClusters = set.clusters;
    return request;
}

template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

inline float Distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    double squared = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double d = static_cast<double>(a[axis]) - b[axis];
        squared += d * d;
    }
    return static_cast<float>(std::sqrt(squared));
}

// The leaf clusters below node i (indices into `order`), in traversal order.
template <typename Node>
std::vector<std::uint32_t> LeavesBelow(const std::vector<Node>& nodes, std::size_t i) {
    std::vector<std::uint32_t> leaves;
    for (std::size_t k = i; k < nodes[i].end; ++k) {
        for (std::uint32_t j = 0; j < nodes[k].count; ++j) {
            leaves.push_back(nodes[k].first + j);
        }
    }
    return leaves;
}

// Checks the pre-order layout, the leaf ranges (each cluster once, leaves of at most 16), that every
// node's sphere holds the spheres of the clusters below it and that its visibility is their smallest.
// `sphere(c)` gives {centre, radius, visibility} of cluster c.
template <typename Node, typename Sphere>
void ExpectValidTree(const std::vector<Node>& nodes, const std::vector<std::uint32_t>& order, std::size_t clusters,
                     Sphere sphere) {
    ASSERT_EQ(order.size(), clusters);
    if (clusters == 0) {
        EXPECT_TRUE(nodes.empty());
        return;
    }
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(nodes[0].end, nodes.size());
    std::vector<std::uint32_t> seen;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Node& node = nodes[i];
        SCOPED_TRACE(i);
        ASSERT_GT(node.end, i);
        ASSERT_LE(node.end, nodes.size());
        if (node.count > 0) {
            EXPECT_EQ(node.end, i + 1) << "a leaf has no subtree";
            EXPECT_LE(node.count, 16u);
            EXPECT_EQ(node.first, seen.size()) << "leaves cover the order left to right";
            for (std::uint32_t j = 0; j < node.count; ++j) {
                seen.push_back(order.at(node.first + j));
            }
        } else {
            ASSERT_LT(i + 1, nodes.size());
            const std::size_t second = nodes[i + 1].end;
            ASSERT_LT(second, node.end) << "an inner node has two children";
            EXPECT_EQ(nodes[second].end, node.end);
        }
        float smallest = 1.0f;
        for (std::uint32_t slot : LeavesBelow(nodes, i)) {
            const auto [centre, radius, visibility] = sphere(order[slot]);
            const float reach = Distance(node.centre, centre) + radius;
            EXPECT_LE(reach, node.radius * (1.0f + 1e-5f) + 1e-3f) << "cluster " << order[slot];
            smallest = std::min(smallest, visibility);
        }
        EXPECT_EQ(node.minVisibility, smallest);
    }
    std::vector<std::uint32_t> sorted = seen;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted.size(), clusters);
    for (std::size_t c = 0; c < clusters; ++c) {
        EXPECT_EQ(sorted[c], c) << "every cluster appears once among the leaves";
    }
}

}  // namespace Frelk::Wexor::GrassWorldPlacementFixtures
