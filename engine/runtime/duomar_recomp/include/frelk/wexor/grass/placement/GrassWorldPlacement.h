#pragma once
// The finished, render-ready grass of one source surface: every blade as a compact world-space record,
// the blades' culling clusters with a bounding-sphere tree over them, the optional mid-range clustering
// and the optional shadow grid. Built from a placement set on the builder's workers, then immutable
// except for its use stamp and shared as a pointer to const. The blade, cluster and node records are
// stored byte for byte in placement files and uploaded as they are, so their layouts are fixed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "frelk/wexor/grass/placement/GrassAnchor.h"
#include "frelk/wexor/grass/placement/GrassMidrangeClusters.h"
#include "frelk/wexor/grass/placement/GrassPlacementSet.h"
#include "frelk/wexor/grass/placement/GrassShadowGrid.h"
#include "frelk/wexor/grass/scene/GrassSourceVertex.h"
#include "frelk/wexor/grass/textures/GrassTextureColorSource.h"
#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "frelk/wexor/settings/records/GrassTextureRules.h"

namespace Frelk::Wexor {

struct GrassWorldAnchor {
    std::array<float, 3> position{};  // world position of the blade root
    float height = 0.0f;              // anchor height x heightScale
    float halfWidth = 0.0f;
    float rotation = 0.0f;
    std::uint32_t direction = 0;  // snorm16 x 2
    std::uint32_t normal = 0;     // world unit normal, octahedral, snorm16 x 2
    std::uint32_t seed = 0;
    std::uint32_t color = 0;  // packed colour from the colour source
    std::uint64_t sourceReference = 0;
};
static_assert(sizeof(GrassWorldAnchor) == 48);
static_assert(offsetof(GrassWorldAnchor, height) == 12 && offsetof(GrassWorldAnchor, halfWidth) == 16 &&
              offsetof(GrassWorldAnchor, rotation) == 20 && offsetof(GrassWorldAnchor, direction) == 24 &&
              offsetof(GrassWorldAnchor, normal) == 28 && offsetof(GrassWorldAnchor, seed) == 32 &&
              offsetof(GrassWorldAnchor, color) == 36 && offsetof(GrassWorldAnchor, sourceReference) == 40);

struct GrassWorldCullingAnchor {
    std::array<float, 3> position{};
    float visibility = 0.0f;  // stable visibility value of the blade's seed
};
static_assert(sizeof(GrassWorldCullingAnchor) == 16);
static_assert(offsetof(GrassWorldCullingAnchor, visibility) == 12);

// Blades of a cluster are contiguous and ascend by visibility.
struct GrassWorldCluster {
    std::uint32_t firstInstance = 0;
    std::uint32_t instanceCount = 0;
    std::array<float, 3> centre{};  // world
    float radius = 0.0f;
    float height = 0.0f;         // scaled largest blade height
    float minVisibility = 1.0f;  // the first blade's visibility; 1 for an empty cluster
};
static_assert(sizeof(GrassWorldCluster) == 32);
static_assert(offsetof(GrassWorldCluster, centre) == 8 && offsetof(GrassWorldCluster, radius) == 20 &&
              offsetof(GrassWorldCluster, height) == 24 && offsetof(GrassWorldCluster, minVisibility) == 28);

// A traversal that rejects node i continues at `end`; one that accepts it continues at i + 1.
struct GrassClusterVisibilityNode {
    std::array<float, 3> centre{};
    float radius = 0.0f;
    float maxHeight = 0.0f;
    std::uint32_t first = 0;  // into clusterOrder
    std::uint32_t count = 0;  // non-zero only for leaves
    std::uint32_t end = 0;
    float minVisibility = 1.0f;
};
static_assert(sizeof(GrassClusterVisibilityNode) == 36);
static_assert(offsetof(GrassClusterVisibilityNode, radius) == 12 &&
              offsetof(GrassClusterVisibilityNode, maxHeight) == 16 &&
              offsetof(GrassClusterVisibilityNode, first) == 20 && offsetof(GrassClusterVisibilityNode, count) == 24 &&
              offsetof(GrassClusterVisibilityNode, end) == 28 &&
              offsetof(GrassClusterVisibilityNode, minVisibility) == 32);

// Borrowed views: the caller keeps everything alive during the build.
struct GrassWorldPlacementRequest {
    GrassTextureColorSource colorSource;
    GrassTextureWrap wrapS = GrassTextureWrap::Clamp;
    GrassTextureWrap wrapT = GrassTextureWrap::Clamp;
    std::uint64_t world = 0;
    std::uint64_t version = 0;
    std::uint64_t frame = 0;
    std::span<const GrassAnchor> anchors;                // in cluster order
    std::span<const GrassAnchorCluster> anchorClusters;  // object space
    bool shadow = false;                                 // also makes blade colours grid samples
    std::span<const GrassSourceVertex> vertices;
    std::array<float, 16> objectToWorld{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // row-major
    bool verticesInWorld = false;
    float normalOffset = 0.0f;
    float heightScale = 1.0f;
    float midrangeCellExtent = 0.0f;  // 0: no mid-range clusters
    bool midrangeAdaptive = false;
    std::uint32_t midrangeAdaptiveCapacity = 128;  // 50..10,000
    const GrassScalarMask* interiorMask = nullptr;
    const GrassPlacementRule* rule = nullptr;
};

struct GrassWorldPlacement {
    std::uint64_t world = 0;
    std::uint64_t version = 0;  // never 0
    std::uint64_t frame = 0;    // use stamp
    std::vector<GrassWorldAnchor> instances;
    std::vector<GrassWorldCullingAnchor> cullingAnchors;
    std::vector<GrassWorldCluster> clusters;
    std::vector<std::uint32_t> clusterOrder;  // cluster indices in tree-leaf order
    std::vector<GrassClusterVisibilityNode> visibilityNodes;
    GrassMidrangeClusters midrange;
    std::vector<GrassShadowGridPoint> shadowGridPoints;
    std::vector<GrassShadowGridReference> shadowGridReferences;  // one per blade with a shadow grid
    std::vector<GrassShadowSurface> shadowSurfaces;
};

// clamp(x, -1, 1) x 32767 rounded half away from zero in the low half, the same of y in the high half.
std::uint32_t GrassPackSnorm16x2(float x, float y);
// Octahedral, a sign of 0 counting as positive; (0, 1) for a vector without length.
std::uint32_t GrassPackOctahedralNormal(const std::array<float, 3>& n);

// The version of everything but the caller's version that the placement depends on; never 0.
std::uint64_t GrassWorldPlacementTransformVersion(const GrassWorldPlacementRequest& request);

// Throws std::runtime_error from the shadow grid and std::invalid_argument from the mid-range clustering.
GrassWorldPlacement BuildGrassWorldPlacement(const GrassWorldPlacementRequest& request);

}  // namespace Frelk::Wexor
