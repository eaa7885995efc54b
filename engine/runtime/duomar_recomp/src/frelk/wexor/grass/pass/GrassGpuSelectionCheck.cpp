/*
 * Compares the root list the CPU selected with the one read back from the GPU and reports
 * differences on stderr. Verify keeps one CPU list per frame slot parity and invocation, checks
 * the incoming readback against the list stored there earlier, and then stores the current list
 * for the next visit. CompareGrassGpuSelection separates a difference in content from a difference
 * in order alone.
 */
#include "frelk/wexor/grass/pass/GrassGpuSelectionCheck.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace Frelk::Wexor {

GrassGpuSelectionComparison CompareGrassGpuSelection(std::span<const std::uint32_t> cpu,
                                                     std::span<const std::uint32_t> gpu) {
    std::vector<std::uint32_t> sortedCpu(cpu.begin(), cpu.end());
    std::vector<std::uint32_t> sortedGpu(gpu.begin(), gpu.end());
    std::sort(sortedCpu.begin(), sortedCpu.end());
    std::sort(sortedGpu.begin(), sortedGpu.end());
    std::vector<std::uint32_t> onlyCpu;
    std::vector<std::uint32_t> onlyGpu;
    // Duplicates count: if the CPU lists root 7 twice and the GPU once, one 7 remains in onlyCpu.
    // Both inputs have to be sorted for this.
    std::set_difference(sortedCpu.begin(), sortedCpu.end(), sortedGpu.begin(), sortedGpu.end(),
                        std::back_inserter(onlyCpu));
    std::set_difference(sortedGpu.begin(), sortedGpu.end(), sortedCpu.begin(), sortedCpu.end(),
                        std::back_inserter(onlyGpu));
    GrassGpuSelectionComparison result;
    result.onlyCpu = onlyCpu.size();
    result.onlyGpu = onlyGpu.size();
    // Zero also stands for an empty difference, so read it together with the count.
    result.cpuFirst = onlyCpu.empty() ? 0 : onlyCpu.front();
    result.gpuFirst = onlyGpu.empty() ? 0 : onlyGpu.front();
    result.differing = result.onlyCpu + result.onlyGpu;
    if (result.differing == 0) {
        // Same contents, so only the order can differ. CPU 1,2,3 against GPU 1,3,2 stops at index
        // 1 and counts as a single difference.
        const auto mismatch = std::mismatch(cpu.begin(), cpu.end(), gpu.begin(), gpu.end());
        result.first = static_cast<std::size_t>(mismatch.first - cpu.begin());
        if (cpu.size() != gpu.size() || result.first < cpu.size()) {
            result.differing = 1;
        }
    }
    return result;
}

std::string GrassGpuSelectionCheck::Verify(std::uint64_t frameId, std::uint32_t frameSlot, std::uint64_t invocation,
                                           const GrassGpuSelectionReadback& readback,
                                           std::span<const std::uint32_t> cpuVisible) {
    std::vector<StoredList>& lists = stored_[frameSlot & 1u];
    if (lists.size() <= invocation) {
        lists.resize(invocation + 1);
    }
    StoredList& list = lists[invocation];
    std::string lines;
    // The first visit to an entry only stores its list, as there is nothing to compare yet.
    if (readback.valid && list.valid) {
        const GrassGpuSelectionComparison c = CompareGrassGpuSelection(list.roots, readback.visibleRoots);
        char line[256];
        if (c.onlyCpu != 0 || c.onlyGpu != 0) {
            std::snprintf(line, sizeof line,
                          "[grass-gpu-selection-roots] frame=%llu only_cpu=%zu only_gpu=%zu cpu_first=%u "
                          "gpu_first=%u\n",
                          static_cast<unsigned long long>(frameId), c.onlyCpu, c.onlyGpu, c.cpuFirst, c.gpuFirst);
            lines += line;
        }
        ++frames_;
        if (c.differing > 0) {
            ++mismatchFrames_;
            mismatchRoots_ += c.differing;
        }
        // Matching frames are still logged when the frame id is a multiple of 60, which shows that
        // the check is running.
        if (c.differing > 0 || frameId % 60 == 0) {
            std::snprintf(line, sizeof line,
                          "[grass-gpu-selection] frame=%llu cpu=%zu gpu=%zu differing=%zu first=%zu frames=%llu "
                          "mismatch_frames=%llu mismatch_roots=%llu\n",
                          static_cast<unsigned long long>(frameId), list.roots.size(), readback.visibleRoots.size(),
                          c.differing, c.first, static_cast<unsigned long long>(frames_),
                          static_cast<unsigned long long>(mismatchFrames_),
                          static_cast<unsigned long long>(mismatchRoots_));
            lines += line;
        }
        std::fputs(lines.c_str(), stderr);
    }
    // Has to follow the comparison, which needs the older list.
    list.roots.assign(cpuVisible.begin(), cpuVisible.end());
    list.valid = true;
    return lines;
}

// Drops the stored lists but keeps the running totals.
void GrassGpuSelectionCheck::Clear() {
    for (std::vector<StoredList>& lists : stored_) {
        lists.clear();
    }
}

}  // namespace Frelk::Wexor
