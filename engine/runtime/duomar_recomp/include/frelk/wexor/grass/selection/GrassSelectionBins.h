#pragma once
// The 25 selection bins of a frame (global anchor indices, each bin ascending, no index in two bins) and
// the budget rule that trims them. Keeping the lowest indices keeps exactly the anchors one thread walking
// the clusters in order would have placed first, so the result does not depend on the number of jobs.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "frelk/wexor/grass/selection/GrassLodPolicy.h"

namespace Frelk::Wexor {

using GrassSelectionBins = std::array<std::vector<std::uint32_t>, kGrassSelectionBinCount>;

// Keeps the `limit` lowest anchor indices over all bins and returns how many are left. Bisects over the
// index range instead of sorting.
template <std::size_t N>
std::uint32_t LimitGrassSelectionBins(std::array<std::vector<std::uint32_t>, N>& bins, std::uint32_t limit) {
    std::uint64_t total = 0;
    for (const auto& bin : bins) {
        total += bin.size();
    }
    if (total <= limit) {
        return static_cast<std::uint32_t>(total);
    }
    if (limit == 0) {
        for (auto& bin : bins) {
            bin.clear();
        }
        return 0;
    }
    std::uint32_t lo = 0xFFFFFFFFu;
    std::uint32_t hi = 0;
    for (const auto& bin : bins) {
        if (!bin.empty()) {
            lo = std::min(lo, bin.front());
            hi = std::max(hi, bin.back());
        }
    }
    const auto atMost = [&](std::uint32_t value) {
        std::uint64_t n = 0;
        for (const auto& bin : bins) {
            n += static_cast<std::uint64_t>(std::upper_bound(bin.begin(), bin.end(), value) - bin.begin());
        }
        return n;
    };
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (atMost(mid) < limit) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    for (auto& bin : bins) {
        bin.erase(std::upper_bound(bin.begin(), bin.end(), lo), bin.end());
    }
    return limit;
}

// What one evaluation job produces; Clear keeps the lists' capacity.
struct GrassWorkerOutput {
    GrassSelectionBins bins;
    std::uint64_t evaluated = 0;  // culling anchors examined
    std::uint32_t emitted = 0;    // anchors placed; after merging, those within the budget

    void Clear() {
        for (auto& bin : bins) {
            bin.clear();
        }
        evaluated = 0;
        emitted = 0;
    }
};

// One job's duration in milliseconds, measured only while stage profiling is on.
struct GrassJobTiming {
    double milliseconds = 0.0;
};

}  // namespace Frelk::Wexor
