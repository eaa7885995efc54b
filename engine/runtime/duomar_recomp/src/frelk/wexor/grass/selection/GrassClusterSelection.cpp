// The cluster walks. One walk template serves the exact camera and the candidate envelope; they differ
// only in how a sphere is classified and how its retention bound is found.

#include "frelk/wexor/grass/selection/GrassClusterSelection.h"

#include <algorithm>
#include <cmath>

namespace Frelk::Wexor {
namespace {

// A default verdict means culled, which the `return {}` statements below rely on. The bound is the
// highest visibility value an anchor may have and still be kept.
struct SphereVerdict {
    std::uint8_t classification = kGrassSphereOutside;  // 0 culled, 1 crossing, 2 inside
    double bound = 1.0;
};

float Distance(const GrassPoint& a, const GrassPoint& b) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The camera of one frame.
struct ExactQuery {
    // Matrix, camera and policy are borrowed, so a query must not outlive them.
    const GrassMatrix& matrix;
    GrassFrustumRadiusScale scale;
    const GrassPoint& camera;
    float maxDistance = 0.0f;
    float bladeRadiusScale = 1.0f;
    bool frustumCulling = true;
    // Without a policy the bound stays 1 and nothing is rejected by its minimum visibility.
    const GrassLodPolicy* policy = nullptr;
    bool distanceCull = false;

    SphereVerdict Classify(const GrassPoint& centre, float radius, float height, float minVisibility) const {
        // Enlarged blades reach beyond the stored sphere, so it grows by their extra height:
        // height 2 at scale 1.5 adds 1. A scale below 1 does not shrink it.
        const float r = radius + height * std::max(bladeRadiusScale - 1.0f, 0.0f);
        const float dx = centre[0] - camera[0];
        const float dy = centre[1] - camera[1];
        const float dz = centre[2] - camera[2];
        const float q = dx * dx + dy * dy + dz * dz;
        const float reach = r + maxDistance;
        // Comparing squares rejects far spheres before the square root is taken, whatever
        // distanceCull says.
        if (q > reach * reach) {
            return {};
        }
        // Distance to the nearest point of the sphere, zero when the camera is inside it.
        const float near = std::max(std::sqrt(q) - r, 0.0f);
        // At the edge the squared test can round differently, so work queries also compare the
        // distance itself, as PrepareGrassClusterWork does.
        if (distanceCull && near > maxDistance) {
            return {};
        }
        const std::uint8_t classification =
            frustumCulling ? ClassifyGrassSphereInFrustum(matrix, scale, centre, r) : kGrassSphereInside;
        if (classification == kGrassSphereOutside) {
            return {};
        }
        float bound = 1.0f;
        if (policy != nullptr) {
            bound = GrassLodRetentionUpperBound(*policy, near);
            // When even the lowest visibility value under the sphere exceeds the bound at its
            // nearest point, none of its anchors can pass.
            if (minVisibility > bound) {
                return {};
            }
        }
        return {classification, bound};
    }
};

double Length3(double x, double y, double z) {
    return std::sqrt(x * x + y * y + z * z);
}

// Every camera the envelope contains: a sphere survives unless no such camera could see it.
struct EnvelopeQuery {
    // Both references are borrowed from the caller for the length of the walk.
    const GrassCandidateEnvelope& envelope;
    const GrassLodPolicy& policy;
    float bladeRadiusScale = 1.0f;
    bool frustumCulling = true;

    SphereVerdict Classify(const GrassPoint& centre, float radius, float height, float minVisibility) const {
        const GrassCandidateEnvelope& e = envelope;
        const double r = std::max(
            static_cast<double>(radius) + static_cast<double>(height) * std::max(bladeRadiusScale - 1.0, 0.0), 0.0);
        const double rx = static_cast<double>(centre[0]) - e.camera[0];
        const double ry = static_cast<double>(centre[1]) - e.camera[1];
        const double rz = static_cast<double>(centre[2]) - e.camera[2];
        const double dist = Length3(rx, ry, rz);
        // Single-precision positions and distances round by up to a few units in the last place; the
        // margin keeps every blade a contained camera could draw.
        const double eps =
            (Length3(e.camera[0], e.camera[1], e.camera[2]) + Length3(centre[0], centre[1], centre[2]) + r) * 1e-5 +
            0.001;
        const double rr = r + eps;
        // A contained camera may stand closer by translationLimit, so that comes off too: distance
        // 100, padded radius 5 and limit 2 give 93.
        const double near = std::max(dist - rr - e.translationLimit, 0.0);
        if (near > policy.drawDistance) {
            return {};
        }
        // The small addition absorbs rounding of the single-precision distance and bound, so the
        // envelope's prefix errs towards being longer.
        const double bound = static_cast<double>(GrassLodRetentionUpperBound(policy, static_cast<float>(near))) + 1e-6;
        if (minVisibility > bound) {
            return {};
        }
        if (frustumCulling) {
            // Works from the offset to the envelope's camera and adds that camera's own clip
            // coordinate. The matrix is stored by columns, so one row's entries lie four apart.
            // The clip z row is left out, which means depth planes reject nothing here.
            const auto row = [&](int i, double clip) {
                return e.rows[i] * rx + e.rows[4 + i] * ry + e.rows[8 + i] * rz + clip;
            };
            const double x = row(0, e.cameraClip[0]);
            const double y = row(1, e.cameraClip[1]);
            const double w = row(3, e.cameraClip[3]);
            // If a clip coordinate is not finite, the frustum test is skipped and the sphere kept.
            if (std::isfinite(x) && std::isfinite(y) && std::isfinite(w)) {
                // Each row may differ by rowTolerance, which moves a point at this distance by at
                // most distance times tolerance. clipTolerance adds the shift allowed at the
                // camera itself.
                const double base = (dist + eps) * e.rowTolerance;
                const auto length = [&](int i) { return Length3(e.rows[i], e.rows[4 + i], e.rows[8 + i]); };
                const double ex = base + e.clipTolerance[0];
                const double ey = base + e.clipTolerance[1];
                const double ew = base + e.clipTolerance[2];
                // The sphere's extent along a clip coordinate is its radius times the row's
                // length, and that length may grow by the tolerance.
                const double sx = rr * (length(0) + e.rowTolerance);
                const double sy = rr * (length(1) + e.rowTolerance);
                const double sw = rr * (length(3) + e.rowTolerance);
                // Even with all slack added w is not positive, so the sphere lies behind every
                // camera of the envelope.
                if (w + ew + sw <= 1e-7) {
                    return {};
                }
                // The widest |w| the sphere can have, against which the side planes are tested.
                // With w = 10 and slack 1 it is 11, so x = -14 with slack 2 is rejected: -14 + 2 +
                // 11 is below 0.
                const double reach = std::abs(w) + ew + sw;
                if (x + ex + sx + reach < 0.0 || x - ex - sx > reach || y + ey + sy + reach < 0.0 ||
                    y - ey - sy > reach) {
                    return {};
                }
            }
        }
        // Never reported as inside, because that could differ between contained cameras.
        // GrassClusterRefiner classifies again for the exact one.
        return {kGrassSphereCrossing, bound};
    }
};

// One past the last anchor of [first, last) whose stable value is at most the bound. Most clusters stop
// within a few anchors, so a short scan comes before the bisection.
std::uint32_t PassingPrefixEnd(const std::vector<GrassWorldCullingAnchor>& anchors, std::uint32_t first,
                               std::uint32_t last, double bound) {
    // The anchors must be sorted by ascending visibility within the range, as both the scan and
    // the bisection stop at the first one above the bound. `last` must not be below `first`, or
    // the subtraction wraps.
    const std::uint32_t scanned = first + std::min<std::uint32_t>(last - first, 8);
    for (std::uint32_t i = first; i < scanned; ++i) {
        if (static_cast<double>(anchors[i].visibility) > bound) {
            return i;
        }
    }
    // Everything before `scanned` has passed, so the search starts there. A value equal to the
    // bound still passes: 0.1, 0.4, 0.6 with bound 0.4 gives a prefix of two.
    const auto it = std::upper_bound(anchors.begin() + scanned, anchors.begin() + last, bound,
                                     [](double value, const GrassWorldCullingAnchor& anchor) {
                                         return value < static_cast<double>(anchor.visibility);
                                     });
    return static_cast<std::uint32_t>(it - anchors.begin());
}

// Half-open range of anchor indices.
struct ClusterRange {
    std::uint32_t first = 0;
    std::uint32_t end = 0;
};

// The cluster's anchors clamped to the placement's culling anchors; empty when it starts beyond them.
ClusterRange AnchorRange(const GrassWorldPlacement& placement, const GrassWorldCluster& cluster) {
    const auto size = static_cast<std::uint32_t>(placement.cullingAnchors.size());
    // Returning here also keeps the subtraction below from wrapping.
    if (cluster.firstInstance >= size) {
        return {size, size};
    }
    // The count is limited to what remains before it is added, so the sum stays within the anchor
    // array and cannot overflow.
    return {cluster.firstInstance,
            cluster.firstInstance + std::min(cluster.instanceCount, size - cluster.firstInstance)};
}

// Pre-order walk of the tree from startNode (or of every cluster without a tree); `accept` receives each
// accepted cluster with its verdict.
template <class Query, class Accept>
std::uint32_t WalkClusters(const GrassWorldPlacement& placement, const Query& query, std::uint32_t startNode,
                           bool walkAllWithoutTree, Accept&& accept) {
    const auto& nodes = placement.visibilityNodes;
    const auto& clusters = placement.clusters;
    // Out-of-range indices are ignored. Each cluster is classified on its own, since its node's
    // sphere says no more than that some of its clusters may be visible.
    const auto visitCluster = [&](std::uint32_t index) {
        if (index >= clusters.size()) {
            return;
        }
        const GrassWorldCluster& cluster = clusters[index];
        const SphereVerdict verdict =
            query.Classify(cluster.centre, cluster.radius, cluster.height, cluster.minVisibility);
        if (verdict.classification != kGrassSphereOutside) {
            accept(index, cluster, verdict);
        }
    };
    // Without a tree no nodes are visited and the result is 0, even when all clusters were tested.
    if (nodes.empty()) {
        if (walkAllWithoutTree) {
            for (std::uint32_t index = 0; index < clusters.size(); ++index) {
                visitCluster(index);
            }
        }
        return 0;
    }
    if (startNode >= nodes.size()) {
        return 0;
    }
    std::uint32_t visited = 0;
    // A node's `end` is one past its subtree, so the walk stays below startNode. The clamp guards
    // the array against an end that is too large.
    const std::uint32_t end = std::min<std::uint32_t>(nodes[startNode].end, static_cast<std::uint32_t>(nodes.size()));
    for (std::uint32_t i = startNode; i < end;) {
        const GrassClusterVisibilityNode& node = nodes[i];
        ++visited;
        const SphereVerdict verdict = query.Classify(node.centre, node.radius, node.maxHeight, node.minVisibility);
        // A culled node skips its whole subtree by jumping to its end.
        if (verdict.classification == kGrassSphereOutside) {
            // A malformed end that does not move forward must not stall the walk.
            i = std::max(node.end, i + 1);
            continue;
        }
        // Widened before adding, so first + count cannot wrap in 32 bits.
        const std::size_t last =
            std::min<std::size_t>(static_cast<std::size_t>(node.first) + node.count, placement.clusterOrder.size());
        for (std::size_t k = node.first; k < last; ++k) {
            visitCluster(placement.clusterOrder[k]);
        }
        // In pre-order the next node is the first child, or after a leaf the next subtree.
        ++i;
    }
    // Counts culled nodes too, since they were classified.
    return visited;
}

// Cuts the tree into at most `parts` subtrees and lists their root nodes in pre-order, leaving out
// culled branches. A walk started at each root then finds what one walk from node 0 would. The
// roots are classified again by those walks, so adding up the visited counts includes them twice.
template <class Query>
std::uint32_t SplitWalk(const GrassWorldPlacement& placement, const Query& query, std::uint32_t parts,
                        std::vector<std::uint32_t>& roots) {
    roots.clear();
    const auto& nodes = placement.visibilityNodes;
    if (parts == 0 || nodes.empty()) {
        return 0;
    }
    std::uint32_t visited = 0;
    const auto split = [&](const auto& self, std::uint32_t index, std::uint32_t budget) -> void {
        if (index >= nodes.size()) {
            return;
        }
        const GrassClusterVisibilityNode& node = nodes[index];
        ++visited;
        if (query.Classify(node.centre, node.radius, node.maxHeight, node.minVisibility).classification ==
            kGrassSphereOutside) {
            return;
        }
        // A node becomes a root when its budget is used up or it holds clusters itself; going past
        // such a node would lose those clusters.
        if (budget < 2 || node.count > 0 || index + 1 >= nodes.size()) {
            roots.push_back(index);
            return;
        }
        self(self, index + 1, budget / 2);
        // The first child follows its parent directly and its end is where the second begins, so
        // inner nodes need exactly two children. The second child gets the odd part: a budget of 5
        // splits into 2 and 3.
        self(self, nodes[index + 1].end, budget - budget / 2);
    };
    split(split, 0, parts);
    return visited;
}

// Same settings as the work mode of SelectGrassVisibility, so splitting drops no branch that the
// walk would keep. The result refers to the arguments and must not outlive them.
ExactQuery WorkQuery(const GrassMatrix& matrix, const GrassPoint& camera, const GrassLodPolicy& policy,
                     float bladeRadiusScale, bool frustumCulling) {
    return {matrix,           BuildGrassFrustumRadiusScale(matrix),
            camera,           policy.drawDistance,
            bladeRadiusScale, frustumCulling,
            &policy,          true};
}

// Sorts by ascending key, by comparison for short lists and otherwise by a radix sort with 11-bit
// digits. Items with equal keys may change places in the short case, so callers should not rely on
// their order.
template <class T, class Key>
void OrderByCluster(std::vector<T>& items, Key key) {
    if (items.size() < 1024) {
        std::sort(items.begin(), items.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
        return;
    }
    std::uint32_t largest = 0;
    for (const T& item : items) {
        largest = std::max(largest, key(item));
    }
    // All keys are zero, so the list is in order already.
    if (largest == 0) {
        return;
    }
    std::vector<T> scratch(items.size());
    std::vector<std::uint32_t> counts(2048);
    for (std::uint32_t shift = 0; shift < 32; shift += 11) {
        // Stops once the remaining digits are zero in all keys: a largest key of 5000 takes two
        // passes, as it is at least 2048 but below 4194304.
        if (shift > 0 && largest < (std::uint32_t{1} << shift)) {
            break;
        }
        std::fill(counts.begin(), counts.end(), 0u);
        for (const T& item : items) {
            ++counts[(key(item) >> shift) & 2047u];
        }
        std::uint32_t offset = 0;
        // Turns the counts into starting positions: counts 3, 0, 2 become 0, 3, 3.
        for (std::uint32_t& count : counts) {
            const std::uint32_t n = count;
            count = offset;
            offset += n;
        }
        // Items are taken front to back, which keeps equal digits in order. The later passes need
        // this to preserve the sorting by lower digits.
        for (const T& item : items) {
            scratch[counts[(key(item) >> shift) & 2047u]++] = item;
        }
        // After each pass the result is back in `items`, whatever the number of passes.
        items.swap(scratch);
    }
}

}  // namespace

// Shared by the selections below. With `work` given it emits anchor prefixes and leaves `indices`
// alone; with `indices` alone it emits cluster numbers; with neither it just adds up candidate
// instances. The output vector is cleared first, so results of several calls do not accumulate.
GrassClusterSelectionStats SelectGrassVisibility(const GrassWorldPlacement& placement, const GrassMatrix& matrix,
                                                 const GrassPoint& camera, float maxDistance, float bladeRadiusScale,
                                                 bool frustumCulling, std::vector<std::uint32_t>* indices,
                                                 const GrassLodPolicy* policy, std::vector<GrassClusterWork>* work,
                                                 std::uint32_t startNode, bool sort) {
    if (work != nullptr) {
        work->clear();
    } else if (indices != nullptr) {
        indices->clear();
    }
    // Index mode returns whole clusters; only the work mode, which bounds each prefix, culls by distance.
    const ExactQuery query{matrix,           BuildGrassFrustumRadiusScale(matrix),
                           camera,           maxDistance,
                           bladeRadiusScale, frustumCulling,
                           policy,           work != nullptr};
    GrassClusterSelectionStats stats;
    stats.visitedNodes = WalkClusters(
        placement, query, startNode, true,
        [&](std::uint32_t index, const GrassWorldCluster& cluster, const SphereVerdict& verdict) {
            if (work == nullptr) {
                if (indices != nullptr) {
                    indices->push_back(index);
                }
                // Index mode counts the cluster's full instance number, without clamping it to the
                // culling anchors or applying the bound.
                stats.candidateInstances += cluster.instanceCount;
                return;
            }
            const ClusterRange range = AnchorRange(placement, cluster);
            const std::uint32_t end = PassingPrefixEnd(placement.cullingAnchors, range.first, range.end, verdict.bound);
            // No anchor passes the bound, so the cluster is left out although its sphere was
            // accepted.
            if (end == range.first) {
                return;
            }
            // The flag is true for a cluster that is not wholly inside the frustum. The prefix
            // start is not stored: it is the cluster's firstInstance.
            work->push_back({index, end, verdict.classification != kGrassSphereInside});
            stats.candidateInstances += end - range.first;
        });
    const bool tree = !placement.visibilityNodes.empty();
    if (work != nullptr) {
        // Without a tree the clusters were visited in index order, so only a tree walk needs
        // sorting.
        if (sort && tree) {
            OrderGrassClusters(*work);
        }
        stats.selectedClusters = static_cast<std::uint32_t>(work->size());
    } else if (indices != nullptr) {
        if (sort && tree) {
            OrderGrassClusters(*indices);
        }
        stats.selectedClusters = static_cast<std::uint32_t>(indices->size());
    }
    return stats;
}

GrassClusterSelectionStats SelectGrassVisibleClusters(const GrassWorldPlacement& placement, const GrassMatrix& matrix,
                                                      const GrassPoint& camera, float maxDistance,
                                                      float bladeRadiusScale, bool frustumCulling,
                                                      std::vector<std::uint32_t>& indices,
                                                      const GrassLodPolicy* policy) {
    return SelectGrassVisibility(placement, matrix, camera, maxDistance, bladeRadiusScale, frustumCulling, &indices,
                                 policy, nullptr, 0, true);
}

GrassClusterSelectionStats SelectGrassClusterWork(const GrassWorldPlacement& placement, const GrassMatrix& matrix,
                                                  const GrassPoint& camera, const GrassLodPolicy& policy,
                                                  float bladeRadiusScale, bool frustumCulling,
                                                  std::vector<GrassClusterWork>& work) {
    return SelectGrassVisibility(placement, matrix, camera, policy.drawDistance, bladeRadiusScale, frustumCulling,
                                 nullptr, &policy, &work, 0, true);
}

GrassClusterSelectionStats SelectGrassClusterSubtreeWork(const GrassWorldPlacement& placement,
                                                         const GrassMatrix& matrix, const GrassPoint& camera,
                                                         const GrassLodPolicy& policy, float bladeRadiusScale,
                                                         bool frustumCulling, std::uint32_t startNode,
                                                         std::vector<GrassClusterWork>& work) {
    // The result stays in tree order; a caller that needs cluster order has to run
    // OrderGrassClusters on it.
    return SelectGrassVisibility(placement, matrix, camera, policy.drawDistance, bladeRadiusScale, frustumCulling,
                                 nullptr, &policy, &work, startNode, false);
}

std::uint32_t SplitGrassClusterSelection(const GrassWorldPlacement& placement, const GrassMatrix& matrix,
                                         const GrassPoint& camera, const GrassLodPolicy& policy, float bladeRadiusScale,
                                         bool frustumCulling, std::uint32_t parts, std::vector<std::uint32_t>& roots) {
    // Each root can serve as startNode for SelectGrassClusterSubtreeWork with the same camera and
    // policy.
    return SplitWalk(placement, WorkQuery(matrix, camera, policy, bladeRadiusScale, frustumCulling), parts, roots);
}

// Builds work from a given cluster list instead of a walk. The output follows the list's order,
// and a cluster listed twice appears twice. Returns the number of anchors in all prefixes, as a
// 64-bit sum.
std::uint64_t PrepareGrassClusterWork(const GrassWorldPlacement& placement, const std::vector<std::uint32_t>& clusters,
                                      const GrassMatrix& matrix, const GrassPoint& camera, const GrassLodPolicy& policy,
                                      bool frustumCulling, std::vector<GrassClusterWork>& work,
                                      float bladeRadiusScale) {
    work.clear();
    const GrassFrustumRadiusScale scale = BuildGrassFrustumRadiusScale(matrix);
    std::uint64_t instances = 0;
    for (std::uint32_t index : clusters) {
        // An index beyond this placement's clusters is passed over, not treated as an error.
        if (index >= placement.clusters.size()) {
            continue;
        }
        const GrassWorldCluster& cluster = placement.clusters[index];
        const ClusterRange range = AnchorRange(placement, cluster);
        // A cluster without anchors is dropped before the costlier distance and frustum tests.
        if (range.first == range.end) {
            continue;
        }
        const float r = cluster.radius + cluster.height * (bladeRadiusScale - 1.0f);
        const float near = std::max(Distance(cluster.centre, camera) - r, 0.0f);
        if (near > policy.drawDistance) {
            continue;
        }
        const std::uint8_t classification =
            frustumCulling ? ClassifyGrassSphereInFrustum(matrix, scale, cluster.centre, r) : kGrassSphereInside;
        if (classification == kGrassSphereOutside) {
            continue;
        }
        // The bound comes from the sphere's nearest point, so it is the one for the closest blade
        // the cluster may hold.
        const std::uint32_t end = PassingPrefixEnd(placement.cullingAnchors, range.first, range.end,
                                                   GrassLodRetentionUpperBound(policy, near));
        if (end == range.first) {
            continue;
        }
        work.push_back({index, end, classification != kGrassSphereInside});
        instances += end - range.first;
    }
    return instances;
}

void OrderGrassClusters(std::vector<std::uint32_t>& clusters) {
    OrderByCluster(clusters, [](std::uint32_t index) { return index; });
}

void OrderGrassClusters(std::vector<GrassClusterWork>& work) {
    OrderByCluster(work, [](const GrassClusterWork& item) { return item.cluster; });
}

void OrderGrassClusters(std::vector<GrassClusterCandidate>& candidates) {
    OrderByCluster(candidates, [](const GrassClusterCandidate& item) { return item.cluster; });
}

// Describes a set of views around one camera: how far the camera may move, how far the matrix rows
// may turn and how far the clip coordinates may shift. SelectGrassClusterCandidates keeps what any
// of these views could need, and GrassCandidateEnvelopeContains tells whether a later view belongs
// to the set.
GrassCandidateEnvelope MakeGrassCandidateEnvelope(const GrassMatrix& matrix, const GrassPoint& camera,
                                                  float translationLimit, float rowTolerance, float clipScale) {
    GrassCandidateEnvelope envelope;
    // Twelve values cover the first three columns. The translation column enters through
    // cameraClip instead.
    for (int i = 0; i < 12; ++i) {
        envelope.rows[i] = matrix[i];
    }
    for (int row = 0; row < 4; ++row) {
        // The camera's clip position, summed in double because large products here can nearly
        // cancel.
        envelope.cameraClip[row] = static_cast<double>(matrix[row]) * camera[0] +
                                   static_cast<double>(matrix[4 + row]) * camera[1] +
                                   static_cast<double>(matrix[8 + row]) * camera[2] + matrix[12 + row];
    }
    envelope.camera = camera;
    envelope.translationLimit = translationLimit;
    envelope.rowTolerance = rowTolerance;
    const int rows[3] = {0, 1, 3};
    // The tolerances are for x, y and w; clip z is not tested. The slot number is not the row
    // number: slot 2 belongs to row 3.
    for (int k = 0; k < 3; ++k) {
        const int row = rows[k];
        const double length = Length3(matrix[row], matrix[4 + row], matrix[8 + row]);
        // Moving a point by translationLimit changes its clip coordinate by at most the row's
        // length times that distance. Length 2, limit 0.5 and clipScale 1 allow a shift of 1.
        envelope.clipTolerance[k] =
            static_cast<float>(length * static_cast<double>(clipScale) * static_cast<double>(translationLimit));
    }
    return envelope;
}

// Must use the same measures as EnvelopeQuery::Classify, whose margins are sized by these limits.
// A looser check here would accept cameras for which clusters were already dropped.
bool GrassCandidateEnvelopeContains(const GrassCandidateEnvelope& envelope, const GrassMatrix& matrix,
                                    const GrassPoint& camera) {
    const double moved = Length3(static_cast<double>(camera[0]) - envelope.camera[0],
                                 static_cast<double>(camera[1]) - envelope.camera[1],
                                 static_cast<double>(camera[2]) - envelope.camera[2]);
    // Written as a negated comparison so that a NaN counts as outside; the two tests below do the
    // same.
    if (!(moved <= envelope.translationLimit)) {
        return false;
    }
    const int rows[3] = {0, 1, 3};
    for (int k = 0; k < 3; ++k) {
        const int row = rows[k];
        // Length of the difference between the two rows, which covers both turning and scaling.
        const double turned = Length3(static_cast<double>(matrix[row]) - envelope.rows[row],
                                      static_cast<double>(matrix[4 + row]) - envelope.rows[4 + row],
                                      static_cast<double>(matrix[8 + row]) - envelope.rows[8 + row]);
        if (!(turned <= envelope.rowTolerance)) {
            return false;
        }
        // The new matrix is applied to the envelope's old camera. This measures the change in the
        // matrix alone, apart from the camera's movement, and matches the constant term that the
        // envelope's clip coordinates start from.
        const double clip = static_cast<double>(matrix[row]) * envelope.camera[0] +
                            static_cast<double>(matrix[4 + row]) * envelope.camera[1] +
                            static_cast<double>(matrix[8 + row]) * envelope.camera[2] + matrix[12 + row];
        if (!(std::abs(clip - envelope.cameraClip[row]) <= envelope.clipTolerance[k])) {
            return false;
        }
    }
    return true;
}

// Collects, for all cameras of the envelope, the clusters that may be visible and the longest
// prefix each may need. The list is in tree order and has to be narrowed for the actual camera by
// GrassClusterRefiner.
GrassClusterSelectionStats SelectGrassClusterCandidates(const GrassWorldPlacement& placement,
                                                        const GrassCandidateEnvelope& envelope,
                                                        const GrassLodPolicy& policy, float bladeRadiusScale,
                                                        bool frustumCulling, std::uint32_t startNode,
                                                        std::vector<GrassClusterCandidate>& candidates) {
    candidates.clear();
    const EnvelopeQuery query{envelope, policy, bladeRadiusScale, frustumCulling};
    GrassClusterSelectionStats stats;
    // Without a tree, clusters are walked only for start node 0, so calls for other start nodes
    // cannot list them again.
    stats.visitedNodes = WalkClusters(
        placement, query, startNode, startNode == 0,
        [&](std::uint32_t index, const GrassWorldCluster& cluster, const SphereVerdict& verdict) {
            const ClusterRange range = AnchorRange(placement, cluster);
            const std::uint32_t end = PassingPrefixEnd(placement.cullingAnchors, range.first, range.end, verdict.bound);
            if (end == range.first) {
                return;
            }
            // No frustum flag is stored, since it depends on the exact camera.
            candidates.push_back({index, end});
            stats.candidateInstances += end - range.first;
        });
    stats.selectedClusters = static_cast<std::uint32_t>(candidates.size());
    return stats;
}

std::uint32_t SplitGrassClusterCandidates(const GrassWorldPlacement& placement, const GrassCandidateEnvelope& envelope,
                                          const GrassLodPolicy& policy, float bladeRadiusScale, bool frustumCulling,
                                          std::uint32_t parts, std::vector<std::uint32_t>& roots) {
    // The roots belong to this envelope and policy; other settings could have culled different
    // branches.
    return SplitWalk(placement, EnvelopeQuery{envelope, policy, bladeRadiusScale, frustumCulling}, parts, roots);
}

// The frustum radius scale depends on the matrix alone, so it is built once here and reused for
// each candidate.
GrassClusterRefiner::GrassClusterRefiner(const GrassWorldPlacement& placement, const GrassMatrix& matrix,
                                         const GrassPoint& camera, const GrassLodPolicy& policy, float bladeRadiusScale,
                                         bool frustumCulling)
    : placement_(placement),
      matrix_(matrix),
      scale_(BuildGrassFrustumRadiusScale(matrix)),
      camera_(camera),
      policy_(policy),
      bladeRadiusScale_(bladeRadiusScale),
      frustumCulling_(frustumCulling) {}

// Narrows one candidate to the exact camera. The answer is nothing to draw, work, or stale when
// the candidate's prefix is too short for this camera. `work` is written just in the second case.
int GrassClusterRefiner::Refine(const GrassClusterCandidate& candidate, GrassClusterWork& work) const {
    if (candidate.cluster >= placement_.clusters.size()) {
        return kGrassRefineNothing;
    }
    const GrassWorldCluster& cluster = placement_.clusters[candidate.cluster];
    const ExactQuery query{matrix_,           scale_,          camera_,  policy_.drawDistance,
                           bladeRadiusScale_, frustumCulling_, &policy_, true};
    const SphereVerdict verdict = query.Classify(cluster.centre, cluster.radius, cluster.height, cluster.minVisibility);
    // The second test catches a cluster that starts beyond the culling anchors, before its range
    // is used.
    if (verdict.classification == kGrassSphereOutside || cluster.firstInstance >= placement_.cullingAnchors.size()) {
        return kGrassRefineNothing;
    }
    const ClusterRange range = AnchorRange(placement_, cluster);
    // Brings the stored end into the cluster's present range, so one from a different placement
    // state cannot lead outside it.
    const std::uint32_t cached = candidate.end < range.first ? range.first : std::min(candidate.end, range.end);
    const std::uint32_t end = PassingPrefixEnd(placement_.cullingAnchors, range.first, cached, verdict.bound);
    // The whole stored prefix passed and so would the anchor after it, so the prefix was cut too
    // early for this camera. With a stored end of 40 in a range ending at 60, that is the case
    // when anchor 40 is within the bound. Reading anchor `cached` needs the range check before it.
    if (end == cached && cached < range.end &&
        static_cast<double>(placement_.cullingAnchors[cached].visibility) <= verdict.bound) {
        return kGrassRefineStale;
    }
    if (end == range.first) {
        return kGrassRefineNothing;
    }
    work = {candidate.cluster, end, verdict.classification != kGrassSphereInside};
    return kGrassRefineWork;
}

// Refines a whole list and gives up at the first stale candidate. On false, `work` and
// `candidateInstances` hold just the part done so far and must be discarded. A cluster missing
// from the list goes unnoticed, so the camera should first pass GrassCandidateEnvelopeContains.
bool RefineGrassClusterCandidates(const GrassWorldPlacement& placement,
                                  std::span<const GrassClusterCandidate> candidates, const GrassMatrix& matrix,
                                  const GrassPoint& camera, const GrassLodPolicy& policy, float bladeRadiusScale,
                                  bool frustumCulling, std::vector<GrassClusterWork>& work,
                                  std::uint64_t& candidateInstances) {
    work.clear();
    candidateInstances = 0;
    const GrassClusterRefiner refiner(placement, matrix, camera, policy, bladeRadiusScale, frustumCulling);
    for (const GrassClusterCandidate& candidate : candidates) {
        GrassClusterWork item;
        const int result = refiner.Refine(candidate, item);
        if (result == kGrassRefineStale) {
            return false;
        }
        if (result == kGrassRefineWork) {
            work.push_back(item);
            // Refine returns work only for an end past firstInstance, so this difference is at
            // least 1. Its index check also covers the lookup here.
            candidateInstances += item.end - placement.clusters[item.cluster].firstInstance;
        }
    }
    return true;
}

}  // namespace Frelk::Wexor
