// Page mapping across frames. Each preparation bins the casters into the cells of every level's window
// once (in caster order, with the exact overlap test), so the per-cell steps read short lists instead of
// testing every caster against every cell.
#include "frelk/wexor/shadows/virtual/VirtualShadowMapCache.h"

#include <algorithm>
#include <cmath>

namespace Frelk::RendererDuomar {

namespace {

constexpr std::uint32_t kNoPage = 0xFFFFFFFFu;
constexpr std::uint32_t kCellsPerLevel = kVirtualShadowWindowPages * kVirtualShadowWindowPages;

// The first two steps of the splitmix64 finaliser, its last step, and the whole finaliser.
std::uint64_t Mix(std::uint64_t x) {
    // Zero stays zero through both steps, so callers whose input may be 0, such as a level or a
    // caster index, add 1 before mixing.
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    return (x ^ (x >> 27)) * 0x94d049bb133111ebull;
}

std::uint64_t Fold(std::uint64_t s) {
    return s ^ (s >> 31);
}

std::uint64_t Finalize(std::uint64_t x) {
    return Fold(Mix(x));
}

constexpr int Distance(int a, int b) {
    return a > b ? a - b : b - a;
}

// Orders the cells of an 8 by 8 window by square rings around cell (4, 4), the cell that holds the
// focus because a window origin lies half a window below it. The first entry is 4 * 8 + 4 = 36.
// Rings 0 to 4 hold 1, 8, 16, 24 and 15 cells, which fills the 64 slots exactly; ring 4 exists
// only in row 0 and column 0.
constexpr std::array<std::uint8_t, 64> BuildCenterFirstPages() {
    std::array<std::uint8_t, 64> order{};
    std::size_t next = 0;
    for (int ring = 0; ring <= 4; ++ring) {
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                if (std::max(Distance(column, 4), Distance(row, 4)) == ring) {
                    order[next++] = static_cast<std::uint8_t>(row * 8 + column);
                }
            }
        }
    }
    return order;
}

// A level's page size, its three-texel margin and its window origin, in light-space units.
struct LevelFrame {
    double size = 0.0;
    double margin = 0.0;
    std::int64_t originX = 0;
    std::int64_t originY = 0;

    explicit LevelFrame(const VirtualShadowLevel& level)
        : size(level.pageSize),
          margin(3.0 * double{level.pageSize} / kVirtualShadowPageTexels),
          originX(level.originX),
          originY(level.originY) {}

    // Whether the bounds overlap cells [first, first + count) along one axis (x for axis 0), margins included.
    bool Overlaps(const ShadowBounds& bounds, int axis, std::int64_t first, std::int64_t count) const {
        const std::int64_t origin = axis == 0 ? originX : originY;
        const double low = size * static_cast<double>(origin + first) - margin;
        const double high = size * static_cast<double>(origin + first + count) + margin;
        // Both comparisons include equality, so a box that touches the edge between two cells
        // belongs to both. With the margin, a caster up to three texels outside a page is still
        // listed for it.
        return double{bounds.max[axis]} >= low && double{bounds.min[axis]} <= high;
    }

    bool OverlapsWindow(const ShadowBounds& bounds) const {
        return !bounds.valid ||
               (Overlaps(bounds, 0, 0, kVirtualShadowWindowPages) && Overlaps(bounds, 1, 0, kVirtualShadowWindowPages));
    }

    // The window cells (along one axis) the bounds may touch, widened by one so that rounding cannot drop a
    // cell; the exact test decides.
    std::pair<int, int> CellRange(const ShadowBounds& bounds, int axis) const {
        const std::int64_t origin = axis == 0 ? originX : originY;
        const double last = kVirtualShadowWindowPages - 1;
        // Example, leaving the margin aside: size 16, origin 10 and a box from 200 to 230 give
        // floor(12.5) - 10 - 1 = 1 and floor(14.375) - 10 + 1 = 5. The caller tests cells 1 to 5
        // and keeps 2 to 4.
        const double low = std::floor((double{bounds.min[axis]} - margin) / size) - static_cast<double>(origin) - 1.0;
        const double high = std::floor((double{bounds.max[axis]} + margin) / size) - static_cast<double>(origin) + 1.0;
        // Clamped in double first: far-away or NaN bounds must not reach the integer conversion.
        const auto first = static_cast<int>(std::isnan(low) ? 0.0 : std::clamp(low, 0.0, last + 1.0));
        const auto end = static_cast<int>(std::isnan(high) ? -1.0 : std::clamp(high, -1.0, last));
        // The range is inclusive and may be empty. A box wholly below the window gives {0, -1} and
        // one wholly above it gives {8, 7}, so the caller's loops run zero times without a
        // separate check.
        return {first, end};
    }
};

}  // namespace

const std::array<std::uint8_t, 64> kCenterFirstPages = BuildCenterFirstPages();

std::size_t VirtualShadowMapCache::KeyHash::operator()(const VirtualShadowPageKey& key) const {
    // The casts to 32 bits keep negative cells from sign-extending. Doubling cellY stops equal
    // coordinates from cancelling in the XOR: cell (5, 5) mixes 5 and 10, not 5 twice.
    const std::uint64_t s = Mix(static_cast<std::uint32_t>(key.cellX)) ^
                            Mix(2 * std::uint64_t{static_cast<std::uint32_t>(key.cellY)}) ^
                            Mix(std::uint64_t{key.level} + 1);
    return static_cast<std::size_t>(Fold(s));
}

// Runs the whole frame: drops tile contents that no longer fit the layout, rebins casters if
// needed, reserves tiles, then fills the page table and the request list. Requested pages count as
// valid only after Commit, so a frame whose requests are not committed asks for them again. A null
// budget selects full mode; a negative one counts as 0.
void VirtualShadowMapCache::Prepare(const VirtualShadowLayout& layout, std::span<const VirtualShadowCaster> casters,
                                    std::uint64_t frame, const VirtualShadowConstruction* budget) {
    // A table entry of 0 means no page, kVirtualShadowEmptyPage means no caster touches the cell,
    // and other values are the tile index plus 1, so that tile 0 differs from no page.
    pageTable_.fill(0);
    statistics_ = {};
    requests_.clear();
    staticCasters_.clear();
    dynamicCasters_.clear();
    budgetMode_ = budget != nullptr;
    const std::int64_t remainingBudget = budget != nullptr ? std::max<std::int64_t>(budget->pageBudget, 0) : 0;
    const std::uint32_t levelCount = std::min(layout.levelCount, kVirtualShadowMaxLevels);
    // BuildVirtualShadowLayout returns a layout without levels for input it rejects. Such a frame
    // ends with a zeroed table and no requests, while tiles and bins stay as they were for the
    // next one.
    if (frame == 0 || levelCount == 0) {
        return;
    }
    // Tile indices depend on the tiles per row, so a new resolution discards every tile together
    // with the map that points at them. The bins can stay, because windows do not depend on the
    // resolution.
    if (layout.resolution != resolution_) {
        resolution_ = layout.resolution;
        const std::size_t perRow = VirtualShadowTilesPerRow(resolution_);
        physicalPages_.assign(perRow * perRow, PhysicalPage{});
        pageMap_.clear();
        pageMap_.reserve(physicalPages_.size());
    }
    // Exact comparison is enough: the layout reuses the previous rounded direction for a nearly
    // equal one and moves its depth offset in whole steps, so a drifting focus usually leaves the
    // matrix identical. When it does change, tiles keep their keys but hold depths from the old
    // projection, hence both flags are cleared.
    const bool matrixChanged = layout.lightMatrix != lightMatrix_;
    if (matrixChanged) {
        lightMatrix_ = layout.lightMatrix;
        for (PhysicalPage& page : physicalPages_) {
            page.composedValid = false;
            page.staticValid = false;
        }
    }
    // The candidates and cell lists depend only on the matrix, the windows and the casters' boxes; a still
    // scene under a still light keeps last frame's.
    const bool sameWindows =
        levelCount == binnedLevelCount_ &&
        std::equal(layout.levels.begin(), layout.levels.begin() + levelCount, binnedLevels_.begin());
    // Only boxes are compared, in order, because the bins store caster indices. The dynamic flag
    // and contentIdentity are left out since BuildPages reads them from the current casters;
    // anything else that the binning starts to use must be added here.
    const bool sameBoxes = casters.size() == binnedBounds_.size() &&
                           std::equal(casters.begin(), casters.end(), binnedBounds_.begin(),
                                      [](const VirtualShadowCaster& caster, const ShadowBounds& bounds) {
                                          return caster.bounds == bounds;
                                      });
    if (!binsValid_ || matrixChanged || !sameWindows || !sameBoxes) {
        lightSpaceBounds_.resize(casters.size());
        binnedBounds_.resize(casters.size());
        for (std::size_t i = 0; i < casters.size(); ++i) {
            lightSpaceBounds_[i] = TransformShadowBounds(casters[i].bounds, lightMatrix_);
            binnedBounds_[i] = casters[i].bounds;
        }
        GatherCandidates(layout, levelCount);
        binnedLevels_ = layout.levels;
        binnedLevelCount_ = levelCount;
        binsValid_ = true;
    }
    FindNeededPages(layout, levelCount, frame);
    BuildPages(layout, casters, levelCount, frame, remainingBudget);
}

// Builds two flat lists from the light-space boxes: the casters that touch each level's window,
// and the casters of each cell, where cell e owns cellCasters_ from cellStart_[e] up to
// cellStart_[e + 1].
void VirtualShadowMapCache::GatherCandidates(const VirtualShadowLayout& layout, std::uint32_t levelCount) {
    levelCandidates_.clear();
    cellPairs_.clear();
    for (std::uint32_t level = 0; level < levelCount; ++level) {
        const LevelFrame frame(layout.levels[level]);
        levelCandidateStart_[level] = static_cast<std::uint32_t>(levelCandidates_.size());
        for (std::uint32_t caster = 0; caster < lightSpaceBounds_.size(); ++caster) {
            const ShadowBounds& bounds = lightSpaceBounds_[caster];
            if (!frame.OverlapsWindow(bounds)) {
                continue;
            }
            levelCandidates_.push_back(caster);
            // Invalid bounds count everywhere.
            const auto [firstColumn, lastColumn] = bounds.valid ? frame.CellRange(bounds, 0) : std::pair{0, 7};
            const auto [firstRow, lastRow] = bounds.valid ? frame.CellRange(bounds, 1) : std::pair{0, 7};
            for (int row = firstRow; row <= lastRow; ++row) {
                if (bounds.valid && !frame.Overlaps(bounds, 1, row, 1)) {
                    continue;
                }
                for (int column = firstColumn; column <= lastColumn; ++column) {
                    if (bounds.valid && !frame.Overlaps(bounds, 0, column, 1)) {
                        continue;
                    }
                    // The cell goes in the upper 32 bits and the caster in the lower 32. Level 1,
                    // row 2, column 3 is entry 64 + 16 + 3 = 83.
                    const std::uint64_t entry = level * kCellsPerLevel + row * kVirtualShadowWindowPages + column;
                    cellPairs_.push_back(entry << 32 | caster);
                }
            }
        }
    }
    // Levels not in use get the end of the list as their start, so their ranges are empty.
    std::fill(levelCandidateStart_.begin() + levelCount, levelCandidateStart_.end(),
              static_cast<std::uint32_t>(levelCandidates_.size()));
    // A stable counting sort by cell keeps each cell's casters in caster order.
    cellStart_.fill(0);
    // Counts are stored one slot late so that the running sum turns them into start offsets: cells
    // with 2, 0 and 3 casters give 0, 2, 2, 5. An empty cell therefore has equal neighbouring
    // offsets, which FindNeededPages tests.
    for (const std::uint64_t pair : cellPairs_) {
        ++cellStart_[(pair >> 32) + 1];
    }
    for (std::size_t entry = 1; entry < cellStart_.size(); ++entry) {
        cellStart_[entry] += cellStart_[entry - 1];
    }
    cellCasters_.resize(cellPairs_.size());
    // Write cursors are a copy, since advancing cellStart_ itself would destroy the offsets that
    // later steps read.
    std::array<std::uint32_t, kVirtualShadowPageTableSize> next{};
    std::copy(cellStart_.begin(), cellStart_.end() - 1, next.begin());
    for (const std::uint64_t pair : cellPairs_) {
        cellCasters_[next[pair >> 32]++] = static_cast<std::uint32_t>(pair);
    }
}

void VirtualShadowMapCache::FindNeededPages(const VirtualShadowLayout& layout, std::uint32_t levelCount,
                                            std::uint64_t frame) {
    // Class 0 the coarsest level, 1 the cells a receiver reads from their own level, 2 the inner cells a
    // finer level covers and the cells beyond three pages; lower classes keep tiles first.
    std::array<std::uint8_t, kVirtualShadowPageTableSize> cellClass{};
    for (std::uint32_t level = 0; level + 1 < levelCount; ++level) {
        const LevelFrame window(layout.levels[level]);
        const double focusX = layout.focusXy[0] / window.size;
        const double focusY = layout.focusXy[1] / window.size;
        for (std::uint32_t cell = 0; cell < kCellsPerLevel; ++cell) {
            const double lowX = static_cast<double>(window.originX + cell % 8);
            const double lowY = static_cast<double>(window.originY + cell / 8);
            // Distances are in pages, taken as the larger of the two axes, and nearest is negative
            // while the focus is inside the cell. With the focus at 12.3 on x and within the
            // cell's span on y, the cell starting at 15 is 2.7 away and passes the 3-page test,
            // while the one at 16 is 3.7 away and does not.
            const double nearest = std::max(std::max(lowX - focusX, focusX - (lowX + 1.0)),
                                            std::max(lowY - focusY, focusY - (lowY + 1.0)));
            const double farthest = std::max(std::max(std::fabs(focusX - lowX), std::fabs(focusX - (lowX + 1.0))),
                                             std::max(std::fabs(focusY - lowY), std::fabs(focusY - (lowY + 1.0))));
            // Page size doubles per level, so 1.375 pages here are 2.75 pages of the next finer
            // level, inside that level's own 3-page reach. Level 0 has nothing finer beneath it
            // and keeps its inner cells.
            const bool ownCell = nearest <= 3.0 && (level == 0 || farthest >= 1.375);
            cellClass[level * kCellsPerLevel + cell] = ownCell ? 1 : 2;
        }
    }
    needed_.fill(false);
    found_.fill(kNoPage);
    // This only reserves: at most as many cells are marked needed as there are tiles. Held tiles
    // are stamped with the frame before BuildPages starts evicting, so making room for a new cell
    // cannot take a tile another needed cell already holds.
    std::size_t tilesLeft = physicalPages_.size();
    for (std::uint8_t pass = 0; pass < 3; ++pass) {
        for (std::uint32_t level = 0; level < levelCount; ++level) {
            const VirtualShadowLevel& window = layout.levels[level];
            for (const std::uint8_t cell : kCenterFirstPages) {
                const std::uint32_t entry = level * kCellsPerLevel + cell;
                if (cellClass[entry] != pass) {
                    continue;
                }
                ++statistics_.considered;
                if (cellStart_[entry + 1] == cellStart_[entry]) {
                    pageTable_[entry] = kVirtualShadowEmptyPage;
                    ++statistics_.empty;
                    continue;
                }
                if (tilesLeft == 0) {
                    ++statistics_.unmapped;
                    continue;
                }
                --tilesLeft;
                needed_[entry] = true;
                // Keys use absolute cells, so a page keeps its tile while the window scrolls. With
                // originX 10, column 3 is cell 13; after a move to 11 the same cell is column 2.
                const VirtualShadowPageKey key{window.originX + cell % 8, window.originY + cell / 8, level};
                if (const auto held = pageMap_.find(key); held != pageMap_.end()) {
                    found_[entry] = held->second;
                    physicalPages_[held->second].lastFrame = frame;  // not to be evicted this frame
                }
            }
        }
    }
}

// Picks a free tile, or else the one unused for longest, with ties going to the lowest index.
// Tiles stamped with this frame are skipped, and kNoPage comes back if nothing else remains. It
// changes no state; the caller has to unmap the old key and claim the tile.
std::uint32_t VirtualShadowMapCache::TakePhysicalPage(std::uint64_t frame) {
    std::uint32_t oldest = kNoPage;
    for (std::uint32_t index = 0; index < physicalPages_.size(); ++index) {
        const PhysicalPage& page = physicalPages_[index];
        if (!page.occupied) {
            return index;
        }
        if (page.lastFrame != frame && (oldest == kNoPage || page.lastFrame < physicalPages_[oldest].lastFrame)) {
            oldest = index;
        }
    }
    return oldest;
}

void VirtualShadowMapCache::BuildPages(const VirtualShadowLayout& layout, std::span<const VirtualShadowCaster> casters,
                                       std::uint32_t levelCount, std::uint64_t frame, std::int64_t remainingBudget) {
    const std::uint64_t frameMix = Mix(frame);
    // Counts down from the coarsest level, so a limited budget is spent there first and, within a
    // level, from the centre outwards.
    for (std::uint32_t level = levelCount; level-- > 0;) {
        const VirtualShadowLevel& window = layout.levels[level];
        for (const std::uint8_t cell : kCenterFirstPages) {
            const std::uint32_t entry = level * kCellsPerLevel + cell;
            if (!needed_[entry]) {
                continue;
            }
            VirtualShadowPageRequest request;
            request.key = {window.originX + cell % 8, window.originY + cell / 8, level};
            // Each request refers to a range in the two shared index lists. The drop helpers below
            // truncate those lists, which works only while this cell's entries are the last ones,
            // so they must run before the next cell appends.
            request.firstStaticCaster = static_cast<std::uint32_t>(staticCasters_.size());
            request.firstDynamicCaster = static_cast<std::uint32_t>(dynamicCasters_.size());
            std::uint64_t staticSum = 0;
            std::uint64_t dynamicSum = 0;
            for (std::uint32_t at = cellStart_[entry]; at < cellStart_[entry + 1]; ++at) {
                const std::uint32_t index = cellCasters_[at];
                const VirtualShadowCaster& caster = casters[index];
                // A caster without an identity hashes differently every frame, so its pages always redraw.
                const std::uint64_t identity = caster.contentIdentity != 0
                                                   ? caster.contentIdentity
                                                   : Fold(Mix(std::uint64_t{index} + 1) ^ frameMix);
                // A static caster without an identity is listed as dynamic; otherwise its changing
                // hash would force the static part to redraw every frame.
                if (!caster.dynamic && caster.contentIdentity != 0) {
                    staticCasters_.push_back(index);
                    // A wrapping sum makes the hash independent of caster order, and unlike XOR it
                    // does not let two equal identities cancel. The count is mixed in afterwards.
                    staticSum += Finalize(identity);
                } else {
                    dynamicCasters_.push_back(index);
                    dynamicSum += Finalize(identity);
                }
            }
            request.staticCasterCount = static_cast<std::uint32_t>(staticCasters_.size()) - request.firstStaticCaster;
            request.dynamicCasterCount =
                static_cast<std::uint32_t>(dynamicCasters_.size()) - request.firstDynamicCaster;
            const auto dropStatic = [&] {
                staticCasters_.resize(request.firstStaticCaster);
                request.staticCasterCount = 0;
            };
            const auto dropDynamic = [&] {
                dynamicCasters_.resize(request.firstDynamicCaster);
                request.dynamicCasterCount = 0;
            };

            std::uint32_t physical = found_[entry];
            if (physical == kNoPage) {
                physical = TakePhysicalPage(frame);
                if (physical == kNoPage) {
                    ++statistics_.unmapped;
                    dropStatic();
                    dropDynamic();
                    continue;
                }
                PhysicalPage& taken = physicalPages_[physical];
                // The old key must leave the map before the record is overwritten, or a later
                // lookup of that cell would find a tile that now belongs to another.
                if (taken.occupied) {
                    pageMap_.erase(taken.key);
                    ++statistics_.evicted;
                }
                taken = PhysicalPage{};
                taken.key = request.key;
                taken.occupied = true;
                pageMap_[request.key] = physical;
            }
            request.physicalPage = physical;
            PhysicalPage& page = physicalPages_[physical];
            const std::uint64_t staticHash = Finalize(Finalize(request.staticCasterCount) ^ staticSum);
            const std::uint64_t contentHash =
                Finalize(staticHash) ^ Finalize(Finalize(request.dynamicCasterCount) ^ dynamicSum);
            // Hashes stay pending until Commit, so content that was requested but not drawn is
            // never taken for current.
            page.pendingStaticHash = staticHash;
            page.pendingContentHash = contentHash;
            page.lastFrame = frame;
            const bool staticUnchanged = page.staticValid && page.committedStaticHash == staticHash;

            if (budgetMode_) {
                // Budget mode leaves dynamic casters out of both the request and the hash.
                // Finalize(0) is 0, so this equals the full-mode hash of a page with no dynamic
                // casters, and such a page needs no redraw when full mode returns.
                page.pendingContentHash = Finalize(staticHash);
                dropDynamic();
                if (staticUnchanged) {
                    pageTable_[entry] = physical + 1;
                    ++statistics_.mapped;
                    ++statistics_.staticReused;
                    dropStatic();
                } else if (remainingBudget > 0) {
                    pageTable_[entry] = physical + 1;
                    ++statistics_.mapped;
                    ++statistics_.staticUpdated;
                    page.composedValid = false;
                    page.staticValid = false;
                    request.staticRedraw = true;
                    requests_.push_back(request);
                    --remainingBudget;
                } else {
                    ++statistics_.pending;
                    dropStatic();
                }
                continue;
            }
            pageTable_[entry] = physical + 1;
            ++statistics_.mapped;
            ++(staticUnchanged ? statistics_.staticReused : statistics_.staticUpdated);
            if (page.composedValid && page.committedContentHash == contentHash) {
                ++statistics_.upToDate;
                dropStatic();
                dropDynamic();
                continue;
            }
            // An unchanged static part leaves only the dynamic casters in the request, and
            // staticRedraw tells the two cases apart. Clearing the flags now keeps the tile stale
            // if the frame is abandoned before Commit.
            page.composedValid = false;
            if (staticUnchanged) {
                dropStatic();
            } else {
                page.staticValid = false;
                request.staticRedraw = true;
            }
            requests_.push_back(request);
        }
    }
}

// Call once the requests of the latest Prepare have been drawn. It sets validity flags again, so
// an invalidation meant to affect those pages has to come after it.
void VirtualShadowMapCache::Commit() {
    for (const VirtualShadowPageRequest& request : requests_) {
        if (request.physicalPage >= physicalPages_.size()) {
            continue;
        }
        PhysicalPage& page = physicalPages_[request.physicalPage];
        page.committedContentHash = page.pendingContentHash;
        // Without a static redraw, the committed static hash already equals the pending one, so
        // only the composed state moves forward.
        if (request.staticRedraw) {
            page.committedStaticHash = page.pendingStaticHash;
            page.staticValid = true;
        }
        page.composedValid = true;
    }
}

// Tiles keep their keys and places; the next full-mode Prepare finds them again and requests both
// parts of each needed page.
void VirtualShadowMapCache::Invalidate() {
    for (PhysicalPage& page : physicalPages_) {
        page.composedValid = false;
        page.staticValid = false;
    }
}

// Leaves the static parts valid, so a page whose static hash still matches is composed again
// without redrawing its static casters.
void VirtualShadowMapCache::InvalidateComposition() {
    for (PhysicalPage& page : physicalPages_) {
        page.composedValid = false;
    }
}

}  // namespace Frelk::RendererDuomar
