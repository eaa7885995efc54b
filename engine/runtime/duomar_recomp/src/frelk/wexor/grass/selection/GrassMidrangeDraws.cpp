// Mid-range draw ranges: packing selected roots by cluster, moving ranges the drawable-cluster selection
// made into the visible root list, and their order.
#include "frelk/wexor/grass/selection/GrassMidrangeDraws.h"

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>

namespace Frelk::Wexor {

// Rounds a draw count up to a power of two, capped at the capacity: 5 gives 8, and 0 gives 1
// because bit_ceil(0) is 1. The early return also keeps bit_ceil away from counts whose next power
// of two would not fit in 32 bits, which is undefined.
std::uint32_t GrassMidrangeDrawBucket(std::uint32_t count) {
    if (count >= kGrassMidrangeDrawCapacity) {
        return kGrassMidrangeDrawCapacity;
    }
    return std::min(std::bit_ceil(count), kGrassMidrangeDrawCapacity);
}

std::vector<GrassMidrangeDrawRange> PackGrassMidrangeDraws(std::span<std::uint32_t> roots,
                                                           std::span<const std::uint32_t> groups,
                                                           std::uint32_t groupBase, std::uint32_t drawBase,
                                                           bool sorted) {
    // All roots are checked before the sort, since the group lookup below indexes without a bounds
    // check. The first comparison keeps the unsigned subtraction from wrapping.
    for (const std::uint32_t root : roots) {
        if (root < groupBase || root - groupBase >= groups.size()) {
            throw std::invalid_argument("Grass group references an unrelated placement");
        }
    }
    const auto group = [&](std::uint32_t root) { return groups[root - groupBase]; };
    if (!sorted) {
        // Roots are reordered in place, because the ranges returned are positions in this span.
        // Breaking ties by root makes the order deterministic. With `sorted` set, the caller must
        // already have each group's roots adjacent, or one group yields several ranges.
        std::sort(roots.begin(), roots.end(), [&](std::uint32_t a, std::uint32_t b) {
            const std::uint32_t ga = group(a);
            const std::uint32_t gb = group(b);
            return ga != gb ? ga < gb : a < b;
        });
    }
    std::vector<GrassMidrangeDrawRange> ranges;
    std::size_t start = 0;
    while (start < roots.size()) {
        const std::uint32_t current = group(roots[start]);
        std::size_t end = start + 1;
        while (end < roots.size() && group(roots[end]) == current) {
            ++end;
        }
        if (end - start > kGrassMidrangeDrawCapacity) {
            throw std::invalid_argument("Grass draw group exceeds capacity");
        }
        // With drawBase 100 and groups 4, 4, 7 this gives {100, 2} and {102, 1}; the final sort
        // then puts {102, 1} first.
        ranges.push_back({drawBase + static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - start)});
        start = end;
    }
    SortGrassMidrangeDraws(ranges);
    return ranges;
}

std::vector<GrassMidrangeDrawRange> RebaseGrassMidrangeDraws(std::span<const GrassMidrangeDrawRange> ranges,
                                                             std::uint32_t rootCount, std::uint32_t base) {
    constexpr std::uint64_t kAddressEnd = std::uint64_t{1} << 32;
    std::array<std::uint32_t, kGrassMidrangeDrawCapacity + 1> starts{};
    std::uint64_t covered = 0;
    for (const GrassMidrangeDrawRange& range : ranges) {
        // Ranges must follow each other from 0 without gaps. `covered` never passes rootCount, so
        // the subtraction cannot wrap, and the 64-bit sum lets a range end exactly at 2^32.
        if (range.first != covered || range.count == 0 || range.count > kGrassMidrangeDrawCapacity ||
            range.count > rootCount - covered || std::uint64_t{base} + range.first + range.count > kAddressEnd) {
            throw std::invalid_argument("Grass selected ranges do not partition their prepared roots");
        }
        covered += range.count;
        ++starts[range.count];
    }
    if (covered < rootCount) {
        throw std::invalid_argument("Grass selected ranges omit prepared roots");
    }
    // Counting sort: stable, and linear in the ranges however many share a count.
    std::uint32_t offset = 0;
    // Turns the tally into first output slots: counts 2, 1, 2 give slot 0 to count 1 and slot 1 to
    // count 2.
    for (std::uint32_t& start : starts) {
        const std::uint32_t n = start;
        start = offset;
        offset += n;
    }
    std::vector<GrassMidrangeDrawRange> result(ranges.size());
    for (const GrassMidrangeDrawRange& range : ranges) {
        // Input ranges ascend by `first`, so stable placement gives the same order as
        // SortGrassMidrangeDraws.
        result[starts[range.count]++] = {base + range.first, range.count};
    }
    return result;
}

void SortGrassMidrangeDraws(std::span<GrassMidrangeDrawRange> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const GrassMidrangeDrawRange& a, const GrassMidrangeDrawRange& b) {
        return a.count != b.count ? a.count < b.count : a.first < b.first;
    });
}

}  // namespace Frelk::Wexor
