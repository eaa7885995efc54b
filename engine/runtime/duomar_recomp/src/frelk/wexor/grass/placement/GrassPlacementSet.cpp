// Placement sets: anchors sorted by cell, copied once into their final places, one cluster per cell.

#include "frelk/wexor/grass/placement/GrassPlacementSet.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "frelk/wexor/grass/GrassWorkerThreads.h"
#include "frelk/wexor/grass/culling/GrassStableVisibility.h"
#include "frelk/wexor/grass/overlays/GrassOverlayVector.h"
#include "frelk/wexor/grass/placement/GrassBladeMath.h"
#include "frelk/wexor/grass/placement/GrassParallelSort.h"
#include "frelk/wexor/grass/placement/GrassParallelWork.h"

namespace Frelk::Wexor {
namespace {

using Entry = GrassPlacementSet::Entry;

bool SameCell(const Entry& a, const Entry& b) {
    return a.cell_x == b.cell_x && a.cell_y == b.cell_y && a.cell_z == b.cell_z;
}

// Runs at the same time on several workers, each with its own range [begin, end) of the shared
// `out`. `out` must therefore already have its full size, and a call may write only inside its
// range. The anchors are copied in entry order, re-sorted by visibility value, and then measured.
GrassAnchorCluster FillCluster(const std::vector<GrassAnchor>& input, const std::vector<Entry>& entries,
                               std::size_t begin, std::size_t end, std::vector<GrassAnchor>& out) {
    for (std::size_t e = begin; e < end; ++e) {
        out[e] = input[entries[e].index];
    }
    // Ties keep the cell order (input order) so the set never depends on the sort's whims.
    std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(begin), out.begin() + static_cast<std::ptrdiff_t>(end),
                     [](const GrassAnchor& a, const GrassAnchor& b) {
                         return GrassStableVisibilityValue(a.seed) < GrassStableVisibilityValue(b.seed);
                     });
    std::array<float, 3> low{};
    std::array<float, 3> high{};
    // Inverted start values let the first anchor set both bounds. The range must hold at least one
    // anchor, or the centre would be computed from these extremes.
    low.fill(std::numeric_limits<float>::max());
    high.fill(std::numeric_limits<float>::lowest());
    for (std::size_t e = begin; e < end; ++e) {
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], out[e].position[axis]);
            high[axis] = std::max(high[axis], out[e].position[axis]);
        }
    }
    GrassAnchorCluster cluster;
    cluster.first = static_cast<std::uint32_t>(begin);
    cluster.count = static_cast<std::uint32_t>(end - begin);
    for (int axis = 0; axis < 3; ++axis) {
        cluster.center[axis] = (low[axis] + high[axis]) * 0.5f;
    }
    // The radius is measured from the box centre to the anchor positions only. Blade height is not
    // part of it and is carried separately in `max_height`.
    for (std::size_t e = begin; e < end; ++e) {
        const GrassOverlayMath::Vec3 d = GrassOverlayMath::Sub(out[e].position, cluster.center);
        cluster.radius = std::max(cluster.radius, std::sqrt(GrassOverlayMath::Dot(d, d)));
        cluster.max_height = std::max(cluster.max_height, out[e].height);
    }
    return cluster;
}

}  // namespace

// Comparing the index last makes this a strict total order: no two entries are equal, so the
// sorted sequence is unique however the sort splits its work.
bool GrassEntryBefore(const Entry& a, const Entry& b) {
    if (a.cell_x != b.cell_x) {
        return a.cell_x < b.cell_x;
    }
    if (a.cell_y != b.cell_y) {
        return a.cell_y < b.cell_y;
    }
    if (a.cell_z != b.cell_z) {
        return a.cell_z < b.cell_z;
    }
    return a.index < b.index;
}

GrassPlacementSet BuildGrassPlacementSet(std::vector<GrassAnchor> anchors, float cell_size) {
    GrassPlacementSet set;
    if (anchors.empty()) {
        return set;
    }
    // Cell sizes below 1, zero and negatives included, become 1, which keeps the divisions below
    // well defined.
    const float cell = cell_size < 1.0f ? 1.0f : cell_size;
    const std::size_t n = anchors.size();
    // Entry indices and the `first` and `count` of a cluster are 32 bits wide, so larger inputs
    // are refused before any cast could cut them.
    if (n >= (std::uint64_t{1} << 32)) {
        throw std::runtime_error("grass anchor count exceeds the cluster index");
    }
    const unsigned workers = GrassStepWorkerCount(n);
    std::vector<Entry> entries(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::array<float, 3>& p = anchors[i].position;
        entries[i] = {GrassFloorCell(p[0] / cell), GrassFloorCell(p[1] / cell), GrassFloorCell(p[2] / cell),
                      static_cast<std::uint32_t>(i)};
    }
    SortInParallel(entries, GrassEntryBefore, workers);

    // After the sort, equal cells are adjacent, so a cluster starts wherever the cell changes.
    // Cells A A B B B C give starts 0, 2, 5; the n = 6 appended below closes the last range, so
    // that starts[r + 1] exists for each cluster.
    std::vector<std::size_t> starts{0};
    for (std::size_t e = 1; e < n; ++e) {
        if (!SameCell(entries[e], entries[e - 1])) {
            starts.push_back(e);
        }
    }
    const std::size_t clusters = starts.size();
    starts.push_back(n);
    set.anchors.resize(n);
    set.clusters.resize(clusters);
    // Both outputs get their final size before the workers start. Each worker then writes its own
    // clusters and their anchor ranges, so no lock is needed.
    RunGrassParallelWork(workers, [&](std::size_t w) {
        // Neighbouring workers compute the same boundary, so no cluster is skipped or done twice:
        // 10 clusters on 4 workers split at 0, 2, 5, 7, 10.
        const std::size_t from = w * clusters / workers;
        const std::size_t to = (w + 1) * clusters / workers;
        for (std::size_t r = from; r < to; ++r) {
            set.clusters[r] = FillCluster(anchors, entries, starts[r], starts[r + 1], set.anchors);
        }
    });
    return set;
}

}  // namespace Frelk::Wexor
