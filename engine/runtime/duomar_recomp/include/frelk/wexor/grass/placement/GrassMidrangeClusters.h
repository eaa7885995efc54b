#pragma once
// The coarser grouping of a world placement's blades that mid-range drawing selects from: clusters of up
// to 50 blades that never mix source triangles or grid cells, each with a bounding sphere, and a
// bounding-sphere tree over them. In adaptive mode cells are four times as large and a run of blades that
// the placement mask shows to lie wholly on covered ground stays together up to a capacity; elsewhere runs
// are split by octants of the finer cells. Pure functions of their inputs; any failure ends the build with
// std::invalid_argument and leaves nothing behind.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "frelk/wexor/settings/records/GrassTextureRules.h"

namespace Frelk::Wexor {

struct GrassMidrangeCluster {
    std::uint32_t first = 0;  // into instanceOrder
    std::uint32_t count = 0;  // 1..10,000
    std::array<float, 3> centre{};
    float radius = 0.0f;
    float maxExtent = 0.0f;  // largest height + 2 x halfWidth of the members
    float firstVisibility = 0.0f;
    std::array<float, 3> firstPosition{};
};
static_assert(sizeof(GrassMidrangeCluster) == 44);
static_assert(offsetof(GrassMidrangeCluster, centre) == 8 && offsetof(GrassMidrangeCluster, radius) == 20 &&
              offsetof(GrassMidrangeCluster, maxExtent) == 24 &&
              offsetof(GrassMidrangeCluster, firstVisibility) == 28 &&
              offsetof(GrassMidrangeCluster, firstPosition) == 32);

struct GrassMidrangeClusters {
    // Placement files store nodes byte for byte; the member order is not that of the culling tree's nodes.
    struct Node {
        std::array<float, 3> centre{};
        float radius = 0.0f;
        float maxExtent = 0.0f;
        float minVisibility = 1.0f;
        std::uint32_t first = 0;  // into clusterOrder
        std::uint32_t count = 0;  // non-zero only for leaves
        std::uint32_t end = 0;    // the first node after this node's subtree
    };

    // The sort record of one blade while the clusters are built.
    struct Entry {
        std::array<std::int64_t, 3> cell{};
        std::uint64_t triangle = 0;  // low 48 bits of the blade's source reference
        std::uint32_t seed = 0;
        std::uint32_t index = 0;
        std::uint8_t code = 0;  // adaptive: bits 0 and 1 of the finer cell per axis (x, y, z), then bits 1
    };

    std::vector<std::uint32_t> instanceOrder;
    std::vector<GrassMidrangeCluster> clusters;  // in tree-leaf order
    std::vector<std::uint32_t> instanceCluster;  // per blade
    std::vector<std::uint32_t> clusterOrder;     // the identity once built
    std::vector<Node> nodes;                     // depth-first pre-order
    std::uint32_t oversizedClusters = 0;         // clusters of more than 50
    std::uint32_t largestCluster = 0;
    std::uint32_t interiorOverflows = 0;  // interior runs found larger than the capacity

    GrassMidrangeClusters() = default;
    GrassMidrangeClusters(GrassMidrangeClusters&&) noexcept = default;
    GrassMidrangeClusters& operator=(GrassMidrangeClusters&&) noexcept = default;
    GrassMidrangeClusters(const GrassMidrangeClusters&) = default;
    GrassMidrangeClusters& operator=(const GrassMidrangeClusters&) = default;
};
static_assert(sizeof(GrassMidrangeClusters::Node) == 36);
static_assert(offsetof(GrassMidrangeClusters::Node, radius) == 12 &&
              offsetof(GrassMidrangeClusters::Node, maxExtent) == 16 &&
              offsetof(GrassMidrangeClusters::Node, minVisibility) == 20 &&
              offsetof(GrassMidrangeClusters::Node, first) == 24 &&
              offsetof(GrassMidrangeClusters::Node, count) == 28 && offsetof(GrassMidrangeClusters::Node, end) == 32);

// Which tiles of a placement mask hold any texel where nothing grows, as a summed-area table, so that a
// texture rectangle of any size is tested with four reads.
struct GrassMaskInterior {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t tileSize = 1;
    std::uint32_t tilesX = 0;
    std::uint32_t tilesY = 0;
    std::vector<std::uint32_t> blocked;  // (tilesX + 1) x (tilesY + 1), row-major, first row and column 0
    bool valid = false;

    // True when no blocked tile meets the texture rectangle [min, max]; false for a non-finite corner, min
    // above max on an axis, or an interior that is not valid.
    bool Contains(const std::array<float, 2>& min, const std::array<float, 2>& max) const;
};

// At most 512 tiles per side. Throws std::invalid_argument("invalid Grass interior mask") for an empty
// mask or one whose value count is not width x height. Prints the "[grass-adaptive-mask]" line when
// WEXOR_GRASS_DIAGNOSTICS is set.
GrassMaskInterior BuildGrassMaskInterior(const GrassScalarMask& mask, const GrassPlacementRule& rule);

// What the clustering reads of one blade.
struct GrassMidrangeBlade {
    std::array<float, 3> position{};
    float height = 0.0f;
    float halfWidth = 0.0f;
    float visibility = 0.0f;
    std::uint32_t seed = 0;
    std::uint64_t triangle = 0;
};

inline constexpr std::uint32_t kGrassMidrangeClusterSize = 50;
inline constexpr std::uint32_t kGrassMidrangeMinimumCapacity = 50;
inline constexpr std::uint32_t kGrassMidrangeMaximumCapacity = 10000;

namespace GrassMidrangeDetail {
// Throws the capacity, extent and count errors; called before any blade is read.
void CheckArguments(std::uint64_t count, float cellExtent, std::uint32_t capacity);
using RunTest = std::function<bool(std::span<const GrassMidrangeClusters::Entry>)>;
GrassMidrangeClusters Build(std::span<const GrassMidrangeBlade> blades, float cellExtent, bool adaptive,
                            const RunTest& runTest, std::uint32_t capacity);
}  // namespace GrassMidrangeDetail

// `blade(i)` gives blade i as a GrassMidrangeBlade for i in [0, count); `runTest(members)` answers, for
// adaptive builds, whether a run lies wholly inside the mask interior.
template <typename BladeAccessor, typename RunTest>
GrassMidrangeClusters BuildGrassMidrangeClusters(std::uint64_t count, float cellExtent, BladeAccessor&& blade,
                                                 bool adaptive, RunTest&& runTest, std::uint32_t capacity) {
    GrassMidrangeDetail::CheckArguments(count, cellExtent, capacity);
    std::vector<GrassMidrangeBlade> blades(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < blades.size(); ++i) {
        blades[i] = blade(static_cast<std::uint64_t>(i));
    }
    return GrassMidrangeDetail::Build(blades, cellExtent, adaptive, GrassMidrangeDetail::RunTest(runTest), capacity);
}

}  // namespace Frelk::Wexor
