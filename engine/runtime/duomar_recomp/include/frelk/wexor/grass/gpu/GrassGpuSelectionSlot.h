#pragma once
// The draw bins the GPU selection fills, each with the index range its blades are drawn with, and how they
// are laid out in the header the selection programs read.
#include <cstdint>
#include <span>
#include <vector>

#include "frelk/wexor/grass/gpu/GrassIndexedTopology.h"
#include "frelk/wexor/grass/selection/GrassLodPolicy.h"

namespace Frelk::Wexor {

struct GrassGpuSelectionSlot {
    std::uint32_t bin = 0;  // the CPU draw bin: (segments - 1) x 2 + (planes - 1), 24 for tufts
    std::uint32_t indexCount = 0;
    std::uint32_t firstIndex = 0;

    friend bool operator==(const GrassGpuSelectionSlot&, const GrassGpuSelectionSlot&) = default;
};

inline constexpr std::size_t kGrassGpuSelectionMaxSlots = 7;
inline constexpr std::uint32_t kGrassGpuSelectionNoSlot = 0xFF;
// Header words of the selection's source buffer: the bin -> slot map, then (index count, first index) per
// slot.
inline constexpr std::size_t kGrassSelectionBinMapWord = 4;
inline constexpr std::size_t kGrassSelectionSlotRangeWord = 32;
inline constexpr std::size_t kGrassSelectionHeaderWords = 64;

// The bins of the far, middle and near segment counts in one and two planes, plus the tuft bin with far
// tufts; ascending, without duplicates, at most seven.
std::vector<GrassGpuSelectionSlot> BuildGrassGpuSelectionSlots(const GrassLodPolicy& policy,
                                                               const GrassIndexedTopology& topology);

// Writes the bin map (0xFF for bins not drawn) and the slot ranges into the header. The programs look a
// root's slot up by its bin, so the slots must be distinct bins in ascending order; throws
// std::runtime_error otherwise.
void WriteGrassSelectionSlotHeader(std::span<const GrassGpuSelectionSlot> slots,
                                   std::span<std::uint32_t, kGrassSelectionHeaderWords> header);

}  // namespace Frelk::Wexor
