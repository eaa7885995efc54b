#pragma once
// The optional check of the GPU selection against the CPU one: a frame slot's read-back holds the GPU
// result of the frame that last used the slot, so it is compared with the CPU list that frame stored for
// the same slot and invocation (a second render target in the frame keeps its own list). The roots must
// agree as sets and, when they do, in the order they were produced. The lines go to standard error
// whenever the check runs; the comparison itself is a pure function.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frelk/wexor/grass/gpu/GrassGpuSelector.h"

namespace Frelk::Wexor {

struct GrassGpuSelectionComparison {
    std::size_t onlyCpu = 0;  // roots of the CPU list missing from the GPU one
    std::size_t onlyGpu = 0;
    std::uint32_t cpuFirst = 0;  // the smallest root of each difference, 0 when empty
    std::uint32_t gpuFirst = 0;
    std::size_t differing = 0;  // onlyCpu + onlyGpu; else 1 when the orders differ
    std::size_t first = 0;      // equal sets: the length of the common prefix in produced order
};

GrassGpuSelectionComparison CompareGrassGpuSelection(std::span<const std::uint32_t> cpu,
                                                     std::span<const std::uint32_t> gpu);

class GrassGpuSelectionCheck {
public:
    // With a valid read-back and a CPU list stored for (frameSlot parity, invocation): compares them,
    // counts the frame and prints "[grass-gpu-selection-roots]" when a set difference is non-empty and
    // "[grass-gpu-selection]" when anything differs or the frame id is a multiple of 60. Then stores
    // `cpuVisible` for (frameSlot parity, invocation). Returns the lines it printed.
    std::string Verify(std::uint64_t frameId, std::uint32_t frameSlot, std::uint64_t invocation,
                       const GrassGpuSelectionReadback& readback, std::span<const std::uint32_t> cpuVisible);
    // Forgets the stored lists; the counters run on for the pass's life.
    void Clear();

    std::uint64_t Frames() const { return frames_; }
    std::uint64_t MismatchFrames() const { return mismatchFrames_; }
    std::uint64_t MismatchRoots() const { return mismatchRoots_; }

private:
    struct StoredList {
        bool valid = false;
        std::vector<std::uint32_t> roots;
    };
    std::array<std::vector<StoredList>, 2> stored_;  // [slot parity][invocation]
    std::uint64_t frames_ = 0;
    std::uint64_t mismatchFrames_ = 0;
    std::uint64_t mismatchRoots_ = 0;
};

}  // namespace Frelk::Wexor
