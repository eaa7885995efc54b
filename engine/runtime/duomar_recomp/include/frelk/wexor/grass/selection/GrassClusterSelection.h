#pragma once
// Which culling clusters of a world placement a camera can see, and how far into each cluster's
// stable-value-sorted anchors any blade can pass the retention test. Clusters and tree nodes carry the
// smallest stable value below them, so whole subtrees drop out when even the retention upper bound cannot
// reach it. Candidate sets are the same walk made conservative for every camera of an envelope, so a
// frame whose camera stays inside only refines the cached clusters. Pure and thread-safe: inputs are
// const, each caller owns its outputs.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "frelk/wexor/grass/culling/GrassFrustum.h"
#include "frelk/wexor/grass/placement/GrassWorldPlacement.h"
#include "frelk/wexor/grass/selection/GrassLodPolicy.h"

namespace Frelk::Wexor {

struct GrassClusterWork {
    std::uint32_t cluster = 0;
    std::uint32_t end = 0;  // absolute index into cullingAnchors past the last anchor that can pass
    bool partial = false;   // the cluster crosses a frustum side: every blade needs its own test

    friend bool operator==(const GrassClusterWork&, const GrassClusterWork&) = default;
};

struct GrassClusterCandidate {
    std::uint32_t cluster = 0;
    std::uint32_t end = 0;  // as in GrassClusterWork, for the most permissive camera of the envelope

    friend bool operator==(const GrassClusterCandidate&, const GrassClusterCandidate&) = default;
};

struct GrassClusterSelectionStats {
    std::uint32_t visitedNodes = 0;
    std::uint32_t selectedClusters = 0;
    std::uint64_t candidateInstances = 0;

    friend bool operator==(const GrassClusterSelectionStats&, const GrassClusterSelectionStats&) = default;
};

// The cameras for which a candidate set stays valid. The build-time camera's clip position replaces the
// translation column, so tests measure clip coordinates relative to it in double precision and small
// motions far from the origin do not cancel away.
struct GrassCandidateEnvelope {
    std::array<double, 12> rows{};       // columns 0, 1 and 2 of the build-time matrix
    std::array<double, 4> cameraClip{};  // clip x, y, z, w of the build-time camera
    GrassPoint camera{};
    float translationLimit = 0.0f;
    float rowTolerance = 0.0f;
    std::array<float, 3> clipTolerance{};  // for clip x, y and w
};

// The walk behind the selections below. With `work` the work list is filled (distance culling on, each
// accepted cluster reduced to its passing prefix), else `indices` with whole clusters. `policy` may be
// null (no stable-value culling). Placements without a tree are walked cluster by cluster.
GrassClusterSelectionStats SelectGrassVisibility(const GrassWorldPlacement& placement, const GrassMatrix& matrix,
                                                 const GrassPoint& camera, float maxDistance, float bladeRadiusScale,
                                                 bool frustumCulling, std::vector<std::uint32_t>* indices,
                                                 const GrassLodPolicy* policy, std::vector<GrassClusterWork>* work,
                                                 std::uint32_t startNode, bool sort);

GrassClusterSelectionStats SelectGrassVisibleClusters(const GrassWorldPlacement& placement, const GrassMatrix& matrix,
                                                      const GrassPoint& camera, float maxDistance,
                                                      float bladeRadiusScale, bool frustumCulling,
                                                      std::vector<std::uint32_t>& indices,
                                                      const GrassLodPolicy* policy = nullptr);

GrassClusterSelectionStats SelectGrassClusterWork(const GrassWorldPlacement& placement, const GrassMatrix& matrix,
                                                  const GrassPoint& camera, const GrassLodPolicy& policy,
                                                  float bladeRadiusScale, bool frustumCulling,
                                                  std::vector<GrassClusterWork>& work);

// The subtree of one node, unsorted: one share of a split selection.
GrassClusterSelectionStats SelectGrassClusterSubtreeWork(const GrassWorldPlacement& placement,
                                                         const GrassMatrix& matrix, const GrassPoint& camera,
                                                         const GrassLodPolicy& policy, float bladeRadiusScale,
                                                         bool frustumCulling, std::uint32_t startNode,
                                                         std::vector<GrassClusterWork>& work);

// The roots of at most `parts` visible subtrees whose walks together cover the visible tree; returns the
// nodes classified.
std::uint32_t SplitGrassClusterSelection(const GrassWorldPlacement& placement, const GrassMatrix& matrix,
                                         const GrassPoint& camera, const GrassLodPolicy& policy, float bladeRadiusScale,
                                         bool frustumCulling, std::uint32_t parts, std::vector<std::uint32_t>& roots);

// The work test on an explicit cluster list, in its order; returns the anchors in the produced ranges.
std::uint64_t PrepareGrassClusterWork(const GrassWorldPlacement& placement, const std::vector<std::uint32_t>& clusters,
                                      const GrassMatrix& matrix, const GrassPoint& camera, const GrassLodPolicy& policy,
                                      bool frustumCulling, std::vector<GrassClusterWork>& work, float bladeRadiusScale);

// Ascending by cluster index (indices are unique); a radix sort from 1,024 entries on.
void OrderGrassClusters(std::vector<std::uint32_t>& clusters);
void OrderGrassClusters(std::vector<GrassClusterWork>& work);
void OrderGrassClusters(std::vector<GrassClusterCandidate>& candidates);

GrassCandidateEnvelope MakeGrassCandidateEnvelope(const GrassMatrix& matrix, const GrassPoint& camera,
                                                  float translationLimit, float rowTolerance, float clipScale);
bool GrassCandidateEnvelopeContains(const GrassCandidateEnvelope& envelope, const GrassMatrix& matrix,
                                    const GrassPoint& camera);

// Every cluster any camera of the envelope could draw, with the longest prefix such a camera could need.
GrassClusterSelectionStats SelectGrassClusterCandidates(const GrassWorldPlacement& placement,
                                                        const GrassCandidateEnvelope& envelope,
                                                        const GrassLodPolicy& policy, float bladeRadiusScale,
                                                        bool frustumCulling, std::uint32_t startNode,
                                                        std::vector<GrassClusterCandidate>& candidates);
std::uint32_t SplitGrassClusterCandidates(const GrassWorldPlacement& placement, const GrassCandidateEnvelope& envelope,
                                          const GrassLodPolicy& policy, float bladeRadiusScale, bool frustumCulling,
                                          std::uint32_t parts, std::vector<std::uint32_t>& roots);

enum : int {
    kGrassRefineNothing = 0,
    kGrassRefineWork = 1,
    kGrassRefineStale = 2,
};

// The exact test of one camera applied to cached candidates. Holds the placement and policy by reference;
// both must outlive it.
class GrassClusterRefiner {
public:
    GrassClusterRefiner(const GrassWorldPlacement& placement, const GrassMatrix& matrix, const GrassPoint& camera,
                        const GrassLodPolicy& policy, float bladeRadiusScale, bool frustumCulling);

    // 0: nothing to draw; 1: `work` filled; 2: this camera needs an anchor beyond the candidate's end, so
    // the candidate set was built for another camera and must be rebuilt.
    int Refine(const GrassClusterCandidate& candidate, GrassClusterWork& work) const;

private:
    const GrassWorldPlacement& placement_;
    GrassMatrix matrix_;
    GrassFrustumRadiusScale scale_;
    GrassPoint camera_;
    const GrassLodPolicy& policy_;
    float bladeRadiusScale_ = 1.0f;
    bool frustumCulling_ = true;
};

// False at the first stale candidate; `work` then holds what was produced before it.
bool RefineGrassClusterCandidates(const GrassWorldPlacement& placement,
                                  std::span<const GrassClusterCandidate> candidates, const GrassMatrix& matrix,
                                  const GrassPoint& camera, const GrassLodPolicy& policy, float bladeRadiusScale,
                                  bool frustumCulling, std::vector<GrassClusterWork>& work,
                                  std::uint64_t& candidateInstances);

}  // namespace Frelk::Wexor
