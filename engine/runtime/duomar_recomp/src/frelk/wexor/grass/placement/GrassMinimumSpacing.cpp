// Minimum spacing: conflicts with earlier anchors found per stripe of cell columns, resolved in pending
// order so the survivors match a plain first-come pass whatever the stripes.

#include "frelk/wexor/grass/placement/GrassMinimumSpacing.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "frelk/wexor/grass/overlays/GrassOverlayVector.h"
#include "frelk/wexor/grass/placement/GrassBladeMath.h"
#include "frelk/wexor/grass/placement/GrassParallelWork.h"

namespace Frelk::Wexor {
namespace {

// Grid cell of an anchor, with edges one spacing long, so neighbours within the spacing are looked
// for at most one cell away on each axis.
struct Cell {
    std::int32_t x;
    std::int32_t y;
    std::int32_t z;
};

// Orders (x, z) as signed pairs when compared as one unsigned value.
std::uint64_t ColumnKey(std::int64_t x, std::int64_t z) {
    const auto ux = static_cast<std::uint32_t>(static_cast<std::int32_t>(x));
    const auto uz = static_cast<std::uint32_t>(static_cast<std::int32_t>(z));
    // Flipping both sign bits puts negatives first: -1 becomes 0x7FFFFFFF, just below 0 at
    // 0x80000000. Each argument must fit int32.
    return ((static_cast<std::uint64_t>(ux) << 32) | uz) ^ 0x8000000080000000ull;
}

using Conflict = std::pair<std::uint32_t, std::uint32_t>;  // (anchor, earlier anchor it is too close to)

// Reports the conflicts of anchors whose column lies in [stripeBegin, stripeEnd). It reads shared
// input and writes only its own list, so stripes can run in parallel.
void FindConflicts(std::span<const PendingAnchor> pending, const std::vector<Cell>& cells, float spacing,
                   std::int64_t stripeBegin, std::int64_t stripeEnd, std::vector<Conflict>& conflicts) {
    constexpr std::int64_t kMinimum = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kMaximum = std::numeric_limits<std::int32_t>::max();
    std::vector<std::pair<std::uint64_t, std::uint32_t>> entries;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::int64_t x = cells[i].x;
        // One more column on each side is taken in, because an anchor at the stripe's edge can
        // conflict with one in the next stripe.
        if (x >= stripeBegin - 1 && x <= stripeEnd) {
            entries.emplace_back(ColumnKey(x, cells[i].z), static_cast<std::uint32_t>(i));
        }
    }
    std::sort(entries.begin(), entries.end());
    const float limit = spacing * spacing;
    for (const auto& [key, i] : entries) {
        const Cell& cell = cells[i];
        // Border anchors serve only as partners, so no pair is reported by two stripes. At the z
        // limits, z - 1 or z + 1 would not fit the key.
        if (cell.x < stripeBegin || cell.x >= stripeEnd || cell.z == kMinimum || cell.z == kMaximum) {
            continue;
        }
        const std::array<float, 3>& p = pending[i].world_position;
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            const std::int64_t column = cell.x + dx;
            if (column < kMinimum || column > kMaximum) {
                continue;
            }
            const std::uint64_t last = ColumnKey(column, cell.z + 1);
            // Index 0 makes the search start at the first entry of z - 1. The three z cells are
            // consecutive keys, so one search per column covers them.
            auto it =
                std::lower_bound(entries.begin(), entries.end(), std::make_pair(ColumnKey(column, cell.z - 1), 0u));
            for (; it != entries.end() && it->first <= last; ++it) {
                const std::uint32_t j = it->second;
                // Skips the anchor itself and later ones; a pair is recorded only under its later
                // anchor.
                if (j >= i) {
                    continue;
                }
                // The key leaves out y, so it is filtered here, in 64 bits because the difference
                // of two int32 values can overflow.
                const std::int64_t dy = static_cast<std::int64_t>(cells[j].y) - cell.y;
                if (dy < -1 || dy > 1) {
                    continue;
                }
                const GrassOverlayMath::Vec3 d = GrassOverlayMath::Sub(p, pending[j].world_position);
                // Strict, so anchors exactly one spacing apart do not conflict.
                if (GrassOverlayMath::Dot(d, d) < limit) {
                    conflicts.emplace_back(i, j);
                }
            }
        }
    }
}

}  // namespace

// Returns one flag per anchor, 1 for kept. A spacing that is zero, negative or NaN keeps
// everything.
std::vector<std::uint8_t> ResolveMinimumSpacing(std::span<const PendingAnchor> pending, float spacing,
                                                unsigned workerCount) {
    std::vector<std::uint8_t> keep(pending.size(), 1);
    if (!(spacing > 0.0f) || pending.size() < 2) {
        return keep;
    }
    if (pending.size() >= (std::uint64_t{1} << 32)) {
        throw std::runtime_error("grass candidate count exceeds the spacing index");
    }
    std::vector<Cell> cells(pending.size());
    std::int64_t minX = std::numeric_limits<std::int64_t>::max();
    std::int64_t maxX = std::numeric_limits<std::int64_t>::min();
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const std::array<float, 3>& w = pending[i].world_position;
        cells[i] = {GrassFloorCell(w[0] / spacing), GrassFloorCell(w[1] / spacing), GrassFloorCell(w[2] / spacing)};
        minX = std::min<std::int64_t>(minX, cells[i].x);
        maxX = std::max<std::int64_t>(maxX, cells[i].x);
    }
    const unsigned workers = std::max(workerCount, 1u);
    // The extra 1 makes the stripes reach past maxX: columns -3 to 6 with 4 workers give width 3
    // and starts -3, 0, 3 and 6.
    const std::int64_t stripe = (maxX - minX) / workers + 1;
    std::vector<std::vector<Conflict>> perWorker(workers);
    RunGrassParallelWork(workers, [&](std::size_t w) {
        const std::int64_t begin = minX + static_cast<std::int64_t>(w) * stripe;
        FindConflicts(pending, cells, spacing, begin, begin + stripe, perWorker[w]);
    });
    std::vector<Conflict> conflicts;
    for (const std::vector<Conflict>& list : perWorker) {
        conflicts.insert(conflicts.end(), list.begin(), list.end());
    }
    perWorker.clear();
    // Sorting removes any trace of the stripe layout and puts anchors in ascending order. Each
    // partner has a lower index, so its keep flag is final when it is read.
    std::sort(conflicts.begin(), conflicts.end());
    for (std::size_t g = 0; g < conflicts.size();) {
        const std::uint32_t i = conflicts[g].first;
        bool blocked = false;
        for (; g < conflicts.size() && conflicts[g].first == i; ++g) {
            // Only a surviving earlier anchor blocks. If 1 conflicts with 0, and 2 only with 1,
            // then 1 is dropped and 2 stays.
            blocked = blocked || keep[conflicts[g].second] != 0;
        }
        if (blocked) {
            keep[i] = 0;
        }
    }
    return keep;
}

}  // namespace Frelk::Wexor
