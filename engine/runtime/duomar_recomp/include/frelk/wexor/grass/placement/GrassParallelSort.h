#pragma once
// A sort for large placement arrays: contiguous chunks of at least 4096 elements sorted on worker
// threads, then merged pairwise in place, one pass per doubling of the merged width. With a strict total
// order the result equals a plain sort whatever the worker count.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "frelk/wexor/grass/placement/GrassParallelWork.h"

namespace Frelk::Wexor {

inline constexpr std::size_t kGrassSortChunk = 4096;

template <typename T, typename Order>
void SortInParallel(std::vector<T>& entries, Order order, unsigned workerCount) {
    const std::size_t n = entries.size();
    const std::size_t chunks =
        workerCount == 0 ? 1 : std::min<std::size_t>(std::max(n, kGrassSortChunk) / kGrassSortChunk, workerCount);
    std::vector<std::size_t> bounds(chunks + 1);
    for (std::size_t k = 0; k <= chunks; ++k) {
        bounds[k] = k * n / chunks;
    }
    const auto at = [&](std::size_t k) { return entries.begin() + static_cast<std::ptrdiff_t>(bounds[k]); };
    RunGrassParallelWork(chunks, [&](std::size_t k) { std::sort(at(k), at(k + 1), order); });
    for (std::size_t width = 1; width < chunks; width *= 2) {
        std::vector<std::size_t> starts;
        for (std::size_t s = 0; s + width < chunks; s += 2 * width) {
            starts.push_back(s);
        }
        // std::inplace_merge takes a temporary buffer as long as the shorter range, halving its length
        // while the allocation fails, and merges without one when nothing can be had.
        RunGrassParallelWork(starts.size(), [&](std::size_t task) {
            const std::size_t s = starts[task];
            std::inplace_merge(at(s), at(s + width), at(std::min(s + 2 * width, chunks)), order);
        });
    }
}

}  // namespace Frelk::Wexor
