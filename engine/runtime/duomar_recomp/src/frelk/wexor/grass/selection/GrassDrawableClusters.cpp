// Mid-range cluster selection.

#include "frelk/wexor/grass/selection/GrassDrawableClusters.h"

#include <algorithm>
#include <cmath>

namespace Frelk::Wexor {
namespace {

float Distance(const GrassPoint& a, const GrassPoint& b) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The bin of a decision as a mid-range anchor: mid-range clusters replace tufts.
std::uint32_t MidrangeBin(GrassLodDecision decision) {
    // Clearing the tuft flag keeps the decision out of GrassSelectionBin's single tuft bin, so it
    // lands in bins 0 to 23 by segments and blades. A tuft with 1 segment and 1 blade goes to bin
    // 0 here, not bin 24.
    decision.tuft = false;
    return GrassSelectionBin(decision);
}

}  // namespace

// Walks the node array and skips whole subtrees that distance, visibility or the frustum rule out.
// Clusters of surviving nodes are placed either as one thinned block or member by member. Returns
// the number of anchors placed, which never exceeds the budget.
std::uint32_t SelectGrassDrawableClusters(const GrassWorldPlacement& placement, const GrassMatrix& matrix,
                                          const GrassPoint& camera, const GrassLodPolicy& policy,
                                          float midrangeFarBladeFraction, float bladeRadiusScale, bool frustumCulling,
                                          std::uint32_t budget, std::uint64_t& evaluatedClusters,
                                          GrassDrawableClusterSink sink, std::uint64_t* visitedNodes) {
    if (budget == 0) {
        return 0;
    }
    const GrassMidrangeClusters& midrange = placement.midrange;
    const GrassLodEvaluator evaluator(policy);
    const GrassFrustumRadiusScale scale = BuildGrassFrustumRadiusScale(matrix);
    // The far fraction is floored at 2 percent, so a non-empty cluster does not thin to nothing. A
    // fraction of 0.25 gives keep 0.75, and 1 or more gives 0, which turns thinning off.
    const float keep = midrangeFarBladeFraction < 0.02f ? 0.98f : 1.0f - std::min(midrangeFarBladeFraction, 1.0f);
    const float reference = policy.lodReferenceDistance > 0.0f && policy.lodReferenceDistance < policy.drawDistance
                                ? policy.lodReferenceDistance
                                : policy.drawDistance;
    const auto anchorCount = static_cast<std::uint32_t>(placement.cullingAnchors.size());
    std::uint32_t placed = 0;

    const auto place = [&](std::uint32_t bin, std::uint32_t anchor) {
        sink.bins[bin].push_back(sink.firstStaticAnchor + anchor);
    };
    const auto decideCluster = [&](const GrassMidrangeCluster& cluster) {
        ++evaluatedClusters;
        const float d = Distance(camera, cluster.firstPosition);
        const float extent = cluster.radius + bladeRadiusScale * cluster.maxExtent;
        // The distance is taken to the first member, not the centre, so a full diameter plus the
        // extent is subtracted before rejecting. With d 110, radius 3 and scaled blade extent 1,
        // the result is 100, which a draw distance of 100 still accepts.
        if (d - 2.0f * cluster.radius - extent > policy.drawDistance) {
            return;
        }
        if (frustumCulling && !GrassSphereIntersectsFrustum(matrix, scale, cluster.centre, extent)) {
            return;
        }
        const std::size_t last = std::min<std::size_t>(static_cast<std::size_t>(cluster.first) + cluster.count,
                                                       midrange.instanceOrder.size());
        // The first member's distance and visibility choose the path for the whole cluster. Below
        // 3 segments it is taken or dropped as a block; otherwise each member decides for itself
        // and this decision's visibility is not used.
        const GrassLodDecision decision = evaluator.Resolve(d, cluster.firstVisibility);
        if (decision.segments < 3) {
            if (!decision.visible) {
                return;
            }
            const float end = policy.segmentLodEndDistance;
            float l = 0.0f;
            if (reference > end) {
                l = std::clamp((d - end) / (reference - end), 0.0f, 1.0f);
            } else {
                // With no room between the two distances the ramp becomes a step, which also
                // avoids dividing by zero.
                l = d > end ? 1.0f : 0.0f;
            }
            const float smooth = l * l * (3.0f - 2.0f * l);
            // With end 40, reference 100 and d 70, l and smooth are both 0.5. At keep 0.75 the
            // share is 0.625, so 10 of 16 members stay. Rounding up keeps at least one.
            const auto share =
                static_cast<std::uint32_t>(std::ceil((1.0f - keep * smooth) * static_cast<float>(cluster.count)));
            const auto members = static_cast<std::uint32_t>(std::min<std::size_t>(share, last - cluster.first));
            if (budget - placed < members) {
                return;  // a smaller block later may still fit
            }
            const std::uint32_t bin = MidrangeBin(decision);
            // The range must be recorded before its members are appended, because its start is the
            // bin's current size.
            sink.midrangeRanges[bin].push_back({static_cast<std::uint32_t>(sink.bins[bin].size()), members});
            for (std::uint32_t k = 0; k < members; ++k) {
                place(bin, midrange.instanceOrder[cluster.first + k]);
            }
            placed += members;
            return;
        }
        // Members placed here get no entry in midrangeRanges, and the budget may end the loop
        // partway through a cluster.
        for (std::size_t k = cluster.first; k < last && placed < budget; ++k) {
            const std::uint32_t member = midrange.instanceOrder[k];
            if (member >= anchorCount) {
                continue;
            }
            const GrassWorldCullingAnchor& anchor = placement.cullingAnchors[member];
            const GrassLodDecision own = evaluator.Resolve(Distance(camera, anchor.position), anchor.visibility);
            if (own.visible) {
                place(MidrangeBin(own), member);
                ++placed;
            }
        }
    };

    const auto& nodes = midrange.nodes;
    for (std::uint32_t i = 0; i < nodes.size() && placed < budget;) {
        const GrassMidrangeClusters::Node& node = nodes[i];
        if (visitedNodes != nullptr) {
            ++*visitedNodes;
        }
        const float reach = node.radius + bladeRadiusScale * node.maxExtent;
        // This is the closest any part of the node's sphere can be, and it is zero when the camera
        // is inside.
        const float near = std::max(Distance(camera, node.centre) - reach, 0.0f);
        bool culled = near > policy.drawDistance;
        const bool thinned =
            policy.bladeSegments < 3 || (near >= policy.segmentLodEndDistance && policy.farBladeSegments <= 2);
        if (!culled && thinned) {
            // Retention is tested only where blades are down to fewer than 3 segments. If even the
            // lowest visibility in the node exceeds the bound at its nearest point, nothing below
            // it can pass.
            culled = node.minVisibility > GrassLodRetentionUpperBound(policy, near);
        }
        if (!culled && frustumCulling) {
            culled = !GrassSphereIntersectsFrustum(matrix, scale, node.centre, reach);
        }
        if (culled) {
            // A culled node jumps to its end index, past its descendants. The maximum guarantees
            // progress even if that index does not lie ahead.
            i = std::max(node.end, i + 1);
            continue;
        }
        const std::size_t last =
            std::min<std::size_t>(static_cast<std::size_t>(node.first) + node.count, midrange.clusterOrder.size());
        for (std::size_t k = node.first; k < last && placed < budget; ++k) {
            const std::uint32_t index = midrange.clusterOrder[k];
            if (index < midrange.clusters.size()) {
                decideCluster(midrange.clusters[index]);
            }
        }
        ++i;
    }
    return placed;
}

}  // namespace Frelk::Wexor
