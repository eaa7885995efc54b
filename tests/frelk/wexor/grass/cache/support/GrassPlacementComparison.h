#pragma once
// Whether two placements hold the same stored content byte for byte: the thirteen arrays and the
// mid-range figures, not the world, version and frame stamps. Free of the test framework, so that the
// fuzz target shares it.
#include <cstring>
#include <vector>

#include "frelk/wexor/grass/placement/GrassWorldPlacement.h"

namespace Frelk::Wexor::GrassPlacementFileFixtures {

template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

inline bool SameContent(const GrassWorldPlacement& a, const GrassWorldPlacement& b) {
    return SameBytes(a.instances, b.instances) && SameBytes(a.cullingAnchors, b.cullingAnchors) &&
           SameBytes(a.clusters, b.clusters) && SameBytes(a.clusterOrder, b.clusterOrder) &&
           SameBytes(a.visibilityNodes, b.visibilityNodes) &&
           SameBytes(a.midrange.instanceOrder, b.midrange.instanceOrder) &&
           SameBytes(a.midrange.clusters, b.midrange.clusters) &&
           SameBytes(a.midrange.instanceCluster, b.midrange.instanceCluster) &&
           SameBytes(a.midrange.clusterOrder, b.midrange.clusterOrder) &&
           SameBytes(a.midrange.nodes, b.midrange.nodes) && SameBytes(a.shadowGridPoints, b.shadowGridPoints) &&
           SameBytes(a.shadowGridReferences, b.shadowGridReferences) && SameBytes(a.shadowSurfaces, b.shadowSurfaces) &&
           a.midrange.oversizedClusters == b.midrange.oversizedClusters &&
           a.midrange.largestCluster == b.midrange.largestCluster &&
           a.midrange.interiorOverflows == b.midrange.interiorOverflows;
}

}  // namespace Frelk::Wexor::GrassPlacementFileFixtures
