// Mid-range clusters: the mask interior's tile table, the sorted blade entries, runs cut into chunks or
// divided by octants, the clusters' spheres, the tree over them and the final reorder into leaf order.

#include "frelk/wexor/grass/placement/GrassMidrangeClusters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "frelk/wexor/grass/placement/GrassSphereTree.h"
#include "frelk/wexor/grass/textures/GrassMaskLevel.h"

namespace Frelk::Wexor {
namespace {

using Entry = GrassMidrangeClusters::Entry;

// A strict total order: index is unique, so the sorted result does not depend on the sort
// algorithm. Cell and triangle come first so that a run sharing both is contiguous, and code comes
// next so that the octants inside a run are contiguous too.
bool EntryBefore(const Entry& a, const Entry& b) {
    if (a.cell != b.cell) {
        return a.cell < b.cell;
    }
    if (a.triangle != b.triangle) {
        return a.triangle < b.triangle;
    }
    if (a.code != b.code) {
        return a.code < b.code;
    }
    if (a.seed != b.seed) {
        return a.seed < b.seed;
    }
    return a.index < b.index;
}

// Floors rather than truncates, so negative coordinates get their own cells: -0.5 with extent 2
// gives cell -1, not 0. NaN, infinity and quotients outside int64 throw.
std::int64_t CellOf(float coordinate, float extent) {
    const double cell = std::floor(static_cast<double>(coordinate) / static_cast<double>(extent));
    // The upper bound is exclusive because 2^63 is representable as a double but not as int64,
    // while -2^63 fits both.
    if (!std::isfinite(cell) || cell < -9223372036854775808.0 || cell >= 9223372036854775808.0) {
        throw std::invalid_argument("invalid Grass midrange root coordinate");
    }
    return static_cast<std::int64_t>(cell);
}

// Appends clusters to one result as runs arrive. It keeps only a view of the blades and a
// reference to the run test, so both must outlive it. instanceCluster must already have one slot
// per blade before Run, because Emit writes into it by blade index.
class MidrangeBuilder {
public:
    MidrangeBuilder(std::span<const GrassMidrangeBlade> blades, bool adaptive,
                    const GrassMidrangeDetail::RunTest& runTest, std::uint32_t capacity)
        : blades_(blades), adaptive_(adaptive), runTest_(runTest), capacity_(capacity) {}

    // Depth is the number of octant levels still available for splitting. A run that passes the
    // test and fits the capacity becomes one cluster at once; other runs are split by code until
    // depth 0, where they are cut into chunks.
    void Run(std::span<Entry> run, int depth) {
        const std::size_t n = run.size();
        // The test is asked again at each level, so a part can pass where its parent failed.
        // Without adaptive it is never called.
        const bool passed = adaptive_ && runTest_(run);
        const std::size_t chunk = passed ? capacity_ : kGrassMidrangeClusterSize;
        // Counted at each level where a passing run is too large, so the same blades can add to
        // this more than once on the way down.
        if (passed && n > capacity_) {
            ++out_.interiorOverflows;
        }
        if (depth == 0 || (passed && n <= capacity_)) {
            for (std::size_t from = 0; from < n; from += chunk) {
                Emit(run.subspan(from, std::min(chunk, n - from)));
            }
            return;
        }
        // Depth 2 shifts by 3 and compares the upper three bits of the code; depth 1 shifts by 0
        // and compares all six, the upper ones being equal already. Code 43 (101011) falls in
        // group 5 first, then in group 43.
        const int shift = 3 * (depth - 1);
        std::size_t from = 0;
        while (from < n) {
            std::size_t to = from + 1;
            while (to < n && (run[to].code >> shift) == (run[from].code >> shift)) {
                ++to;
            }
            Run(run.subspan(from, to - from), depth - 1);
            // Emit may have reordered the entries just handled, but the scan resumes after them,
            // where the code order is intact.
            from = to;
        }
    }

    // Moves the result out, so it must be the last use of the builder.
    GrassMidrangeClusters Take() { return std::move(out_); }
    GrassMidrangeClusters& Out() { return out_; }

private:
    // Needs a non-empty chunk: the box starts inverted at infinity and front() is read below.
    void Emit(std::span<Entry> chunk) {
        // Adaptive chunks arrive ordered by octant code and are put back into seed order here.
        // Otherwise all codes are equal, so the chunk is already ordered by seed, then index.
        if (adaptive_) {
            std::sort(chunk.begin(), chunk.end(), [](const Entry& a, const Entry& b) {
                return a.seed != b.seed ? a.seed < b.seed : a.index < b.index;
            });
        }
        const auto clusterIndex = static_cast<std::uint32_t>(out_.clusters.size());
        GrassMidrangeCluster cluster;
        cluster.first = static_cast<std::uint32_t>(out_.instanceOrder.size());
        cluster.count = static_cast<std::uint32_t>(chunk.size());
        std::array<double, 3> low;
        std::array<double, 3> high;
        low.fill(std::numeric_limits<double>::infinity());
        high.fill(-std::numeric_limits<double>::infinity());
        for (const Entry& member : chunk) {
            out_.instanceOrder.push_back(member.index);
            out_.instanceCluster[member.index] = clusterIndex;
            const GrassMidrangeBlade& blade = blades_[member.index];
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], static_cast<double>(blade.position[axis]));
                high[axis] = std::max(high[axis], static_cast<double>(blade.position[axis]));
            }
            cluster.maxExtent = std::max(cluster.maxExtent, blade.height + 2.0f * blade.halfWidth);
        }
        // The box midpoint is rounded to float first and the radius is then measured from that
        // rounded centre, so the centre's rounding error is covered by the radius.
        for (int axis = 0; axis < 3; ++axis) {
            cluster.centre[axis] = static_cast<float>((low[axis] + high[axis]) * 0.5);
        }
        double largest = 0.0;
        for (const Entry& member : chunk) {
            double squared = 0.0;
            for (int axis = 0; axis < 3; ++axis) {
                const double d = static_cast<double>(blades_[member.index].position[axis]) - cluster.centre[axis];
                squared += d * d;
            }
            largest = std::max(largest, squared);
        }
        // Raised one step so that float rounding never leaves a member outside the sphere.
        cluster.radius = std::nextafter(static_cast<float>(std::sqrt(largest)), std::numeric_limits<float>::infinity());
        // The front member is the one with the lowest seed in the chunk; its visibility later goes
        // into the tree as the cluster's own.
        const GrassMidrangeBlade& first = blades_[chunk.front().index];
        cluster.firstVisibility = first.visibility;
        cluster.firstPosition = first.position;
        out_.largestCluster = std::max(out_.largestCluster, cluster.count);
        if (cluster.count > kGrassMidrangeClusterSize) {
            ++out_.oversizedClusters;
        }
        out_.clusters.push_back(cluster);
    }

    std::span<const GrassMidrangeBlade> blades_;
    bool adaptive_;
    const GrassMidrangeDetail::RunTest& runTest_;
    std::uint32_t capacity_;
    GrassMidrangeClusters out_;
};

// Fills both the nodes and clusterOrder, which ReorderIntoLeafOrder reads next.
void BuildTree(GrassMidrangeClusters& out) {
    std::vector<GrassSphereTreeCluster> spheres(out.clusters.size());
    for (std::size_t c = 0; c < spheres.size(); ++c) {
        const GrassMidrangeCluster& cluster = out.clusters[c];
        spheres[c] = {cluster.centre, cluster.radius, cluster.maxExtent, cluster.firstVisibility};
    }
    const std::vector<GrassSphereTreeNode> nodes =
        BuildGrassSphereTree(spheres, out.clusterOrder, {std::numeric_limits<float>::infinity(), true});
    out.nodes.resize(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const GrassSphereTreeNode& n = nodes[i];
        out.nodes[i] = {n.centre, n.radius, n.extent, n.minVisibility, n.first, n.count, n.end};
    }
}

// Clusters rewritten in leaf order; the nodes' ranges then index clusters directly.
void ReorderIntoLeafOrder(GrassMidrangeClusters& out) {
    std::vector<GrassMidrangeCluster> ordered(out.clusters.size());
    // The inverse of clusterOrder, which must be a permutation of the clusters. With order {2, 0,
    // 1}, old cluster 2 moves to slot 0, so position becomes {1, 2, 0}.
    std::vector<std::uint32_t> position(out.clusters.size());
    for (std::size_t k = 0; k < out.clusterOrder.size(); ++k) {
        ordered[k] = out.clusters[out.clusterOrder[k]];
        position[out.clusterOrder[k]] = static_cast<std::uint32_t>(k);
    }
    out.clusters = std::move(ordered);
    // Only cluster numbers change. instanceOrder stays as it is because each cluster carries its
    // own first and count along.
    for (std::uint32_t& cluster : out.instanceCluster) {
        cluster = position[cluster];
    }
    // The clusters now lie in leaf order themselves, so the order becomes the identity; keeping
    // the old one would apply the permutation twice.
    for (std::size_t k = 0; k < out.clusterOrder.size(); ++k) {
        out.clusterOrder[k] = static_cast<std::uint32_t>(k);
    }
}

}  // namespace

// Answers in constant time from the summed table whether the rectangle touches no blocked tile.
// Unusable tables and malformed rectangles give false.
bool GrassMaskInterior::Contains(const std::array<float, 2>& min, const std::array<float, 2>& max) const {
    if (!valid || tileSize == 0 || width == 0 || height == 0 ||
        blocked.size() != static_cast<std::size_t>(tilesX + 1) * (tilesY + 1)) {
        return false;
    }
    for (int axis = 0; axis < 2; ++axis) {
        if (!std::isfinite(min[axis]) || !std::isfinite(max[axis]) || min[axis] > max[axis]) {
            return false;
        }
    }
    const auto tile = [&](float c, std::uint32_t size) {
        // Coordinate 1.0 lands on texel size, one past the end, and is pulled back to the last
        // texel. Coordinates outside 0 to 1 are judged by the edge tiles.
        const auto texel = static_cast<std::uint32_t>(std::clamp(c, 0.0f, 1.0f) * static_cast<float>(size));
        return std::min(texel, size - 1) / tileSize;
    };
    const std::size_t x0 = tile(min[0], width);
    const std::size_t x1 = tile(max[0], width);
    const std::size_t y0 = tile(min[1], height);
    const std::size_t y1 = tile(max[1], height);
    const std::size_t stride = tilesX + 1;
    const auto at = [&](std::size_t y, std::size_t x) { return static_cast<std::int64_t>(blocked[y * stride + x]); };
    // Counts the blocked tiles with both end tiles included, hence the +1 on the far side: tiles 2
    // to 3 use table columns 2 and 4.
    return at(y1 + 1, x1 + 1) + at(y0, x0) - at(y0, x1 + 1) - at(y1 + 1, x0) == 0;
}

GrassMaskInterior BuildGrassMaskInterior(const GrassScalarMask& mask, const GrassPlacementRule& rule) {
    const std::uint32_t w = mask.width;
    const std::uint32_t h = mask.height;
    if (w == 0 || h == 0 || mask.values.size() != static_cast<std::size_t>(w) * h) {
        throw std::invalid_argument("invalid Grass interior mask");
    }
    GrassMaskInterior interior;
    interior.width = w;
    interior.height = h;
    // Rounds up so that the longer side has at most 512 tiles: 1300 texels give tile size 3 and
    // 434 tiles.
    interior.tileSize = std::max<std::uint32_t>(1, (std::max(w, h) + 511) / 512);
    interior.tilesX = (w + interior.tileSize - 1) / interior.tileSize;
    interior.tilesY = (h + interior.tileSize - 1) / interior.tileSize;
    // One extra row and column of zeros at the start let Contains subtract at tile 0 without a
    // special case.
    const std::size_t stride = interior.tilesX + 1;
    interior.blocked.assign(stride * (interior.tilesY + 1), 0);

    std::array<float, 256> level{};
    for (int v = 0; v < 256; ++v) {
        level[v] = EvaluateGrassMaskLevel(static_cast<float>(v) / 255.0f, rule);
    }
    std::uint64_t zero = 0;
    std::uint64_t partial = 0;
    std::uint64_t full = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const float value = level[mask.values[static_cast<std::size_t>(y) * w + x]];
            zero += value <= 0.0f ? 1 : 0;
            partial += value > 0.0f && value < 1.0f ? 1 : 0;
            full += value >= 1.0f ? 1 : 0;
            // The position is tested at the texel centre: x = 1 of 4 gives 0.375. Any level above
            // zero can count as active, so partial texels do not block by themselves.
            const bool active = value > 0.0f && GrassMaskPositionActive(rule, (static_cast<float>(x) + 0.5f) / w,
                                                                        (static_cast<float>(y) + 0.5f) / h);
            if (!active) {
                // One inactive texel blocks its whole tile. The flag is set, not incremented, so
                // the sums count tiles rather than texels.
                interior.blocked[(y / interior.tileSize + 1) * stride + x / interior.tileSize + 1] = 1;
            }
        }
    }
    // Must run before the flags are overwritten by sums below.
    std::uint64_t unblocked = 0;
    for (std::size_t y = 1; y <= interior.tilesY; ++y) {
        for (std::size_t x = 1; x < stride; ++x) {
            unblocked += interior.blocked[y * stride + x] == 0 ? 1 : 0;
        }
    }
    // Summed in place in ascending order, so the entries above and to the left already hold their
    // totals when they are read.
    for (std::size_t y = 1; y <= interior.tilesY; ++y) {
        for (std::size_t x = 1; x < stride; ++x) {
            interior.blocked[y * stride + x] += interior.blocked[(y - 1) * stride + x] +
                                                interior.blocked[y * stride + x - 1] -
                                                interior.blocked[(y - 1) * stride + x - 1];
        }
    }
    interior.valid = true;
    if (std::getenv("WEXOR_GRASS_DIAGNOSTICS") != nullptr) {
        std::fprintf(stderr,
                     "[grass-adaptive-mask] rule=%llu size=%ux%u tiles=%u/%u zero=%llu partial=%llu full=%llu\n",
                     static_cast<unsigned long long>(rule.RuleId), w, h, static_cast<unsigned>(unblocked),
                     interior.tilesX * interior.tilesY, static_cast<unsigned long long>(zero),
                     static_cast<unsigned long long>(partial), static_cast<unsigned long long>(full));
    }
    return interior;
}

namespace GrassMidrangeDetail {

void CheckArguments(std::uint64_t count, float cellExtent, std::uint32_t capacity) {
    // The capacity is checked even when adaptive is off.
    if (capacity < kGrassMidrangeMinimumCapacity || capacity > kGrassMidrangeMaximumCapacity) {
        throw std::invalid_argument("invalid Grass adaptive cluster capacity");
    }
    // The negated comparison also rejects NaN. The count limit keeps blade indices within 32 bits.
    if (!(cellExtent > 0.0f) || !std::isfinite(cellExtent) || count > std::numeric_limits<std::uint32_t>::max()) {
        throw std::invalid_argument("invalid Grass midrange cluster extent/count");
    }
}

GrassMidrangeClusters Build(std::span<const GrassMidrangeBlade> blades, float cellExtent, bool adaptive,
                            const RunTest& runTest, std::uint32_t capacity) {
    CheckArguments(blades.size(), cellExtent, capacity);
    std::vector<Entry> entries(blades.size());
    for (std::size_t i = 0; i < blades.size(); ++i) {
        Entry& entry = entries[i];
        for (int axis = 0; axis < 3; ++axis) {
            const std::int64_t cell = CellOf(blades[i].position[axis], cellExtent);
            if (adaptive) {
                // Four cells per axis share one coarse cell, and the two bits dropped go into the
                // code: the low bit at axis, the high bit at axis + 3. Cell -3 gives coarse cell
                // -1 with low bit 1 and high bit 0, since -3 = -1 * 4 + 1.
                entry.cell[axis] = cell >> 2;
                entry.code |= static_cast<std::uint8_t>((cell & 1) << axis);
                entry.code |= static_cast<std::uint8_t>(((cell >> 1) & 1) << (axis + 3));
            } else {
                entry.cell[axis] = cell;
            }
        }
        entry.triangle = blades[i].triangle;
        entry.seed = blades[i].seed;
        entry.index = static_cast<std::uint32_t>(i);
    }
    std::sort(entries.begin(), entries.end(), EntryBefore);

    MidrangeBuilder builder(blades, adaptive, runTest, capacity);
    builder.Out().instanceCluster.assign(blades.size(), 0);
    builder.Out().instanceOrder.reserve(blades.size());
    const int depth = adaptive ? 2 : 0;
    std::size_t from = 0;
    // Each run shares cell and triangle, so a cluster never mixes blades of different triangles.
    while (from < entries.size()) {
        std::size_t to = from + 1;
        while (to < entries.size() && entries[to].cell == entries[from].cell &&
               entries[to].triangle == entries[from].triangle) {
            ++to;
        }
        builder.Run(std::span<Entry>(entries).subspan(from, to - from), depth);
        from = to;
    }
    GrassMidrangeClusters out = builder.Take();
    if (!out.clusters.empty()) {
        BuildTree(out);
        ReorderIntoLeafOrder(out);
    }
    return out;
}

}  // namespace GrassMidrangeDetail
}  // namespace Frelk::Wexor
