#pragma once
// The draw ranges of mid-range blades: runs of consecutive visible roots that belong to one mid-range
// cluster, drawn as the children of one instance so that a far cluster costs one instance instead of one
// per blade. Ranges are ordered by child count, because a grouped draw covers consecutive ranges of one
// bucket (the child count rounded up to a power of two, at most the capacity) and sorting keeps the ranges
// of a bucket together. Pure functions; invalid input throws std::invalid_argument.
#include <cstdint>
#include <span>
#include <vector>

namespace Frelk::Wexor {

// `count` consecutive entries of the visible root list from `first`. Uploaded as it is (binding 3).
struct GrassMidrangeDrawRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;

    friend bool operator==(const GrassMidrangeDrawRange&, const GrassMidrangeDrawRange&) = default;
};
static_assert(sizeof(GrassMidrangeDrawRange) == 8);

// The most children one range (and one grouped instance) may hold.
inline constexpr std::uint32_t kGrassMidrangeDrawCapacity = 10000;

// The smallest power of two not below `count`, at most the capacity (10,000 stays 10,000).
std::uint32_t GrassMidrangeDrawBucket(std::uint32_t count);

// Groups the roots (global root indices) by their cluster, groups[root - groupBase], and cuts them into one
// range per run of equal cluster; a range's first is `drawBase` + its position in `roots`. Unless `sorted`,
// the roots are first sorted in place by (cluster, root). The ranges come ordered by count, then first.
// Throws "Grass group references an unrelated placement" for a root outside [groupBase, groupBase +
// groups.size()) and "Grass draw group exceeds capacity" for a run of more than 10,000 roots.
std::vector<GrassMidrangeDrawRange> PackGrassMidrangeDraws(std::span<std::uint32_t> roots,
                                                           std::span<const std::uint32_t> groups,
                                                           std::uint32_t groupBase, std::uint32_t drawBase,
                                                           bool sorted);

// Moves ranges that partition [0, rootCount) in order to start at `base`, ordered by count and, for equal
// counts, in input order. Throws "Grass selected ranges do not partition their prepared roots" for a range
// that does not start where the previous one ended, is empty, holds more than 10,000, runs past rootCount
// or past 2^32 once moved, and "Grass selected ranges omit prepared roots" when the ranges end before
// rootCount.
std::vector<GrassMidrangeDrawRange> RebaseGrassMidrangeDraws(std::span<const GrassMidrangeDrawRange> ranges,
                                                             std::uint32_t rootCount, std::uint32_t base);

// Orders ranges by count ascending, then by first ascending.
void SortGrassMidrangeDraws(std::span<GrassMidrangeDrawRange> ranges);

}  // namespace Frelk::Wexor
