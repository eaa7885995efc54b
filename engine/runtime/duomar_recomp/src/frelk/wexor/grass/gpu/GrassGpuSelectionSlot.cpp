/*
 * Chooses the index ranges a grass selection can draw and packs them into header words. The
 * builder turns an LOD policy into slots sorted by bin, and the writer stores a map from bin to
 * slot position along with each slot's index range. The writer throws unless the bins strictly
 * ascend, which is the order the builder produces.
 */
#include "frelk/wexor/grass/gpu/GrassGpuSelectionSlot.h"

#include <algorithm>
#include <stdexcept>

namespace Frelk::Wexor {

std::vector<GrassGpuSelectionSlot> BuildGrassGpuSelectionSlots(const GrassLodPolicy& policy,
                                                               const GrassIndexedTopology& topology) {
    const std::uint32_t near = policy.bladeSegments;
    const std::uint32_t far = policy.farBladeSegments;
    // Half of near, rounded up, but not below far: near 7 and far 2 give 4.
    const std::uint32_t middle = std::max((near + 1) / 2, far);
    std::vector<std::uint32_t> bins;
    for (const std::uint32_t count : {far, middle, near}) {
        const std::uint32_t segments = count == 0 ? 1 : std::min(count, 12u);
        // Each segment count owns an even and an odd bin, so 4 segments give bins 6 and 7.
        bins.push_back((segments - 1) * 2);
        bins.push_back((segments - 1) * 2 + 1);
    }
    if (policy.farTufts) {
        bins.push_back(kGrassSelectionBinCount - 1);
    }
    std::sort(bins.begin(), bins.end());
    // Equal counts would repeat bins; unique needs the sort before it.
    bins.erase(std::unique(bins.begin(), bins.end()), bins.end());

    std::vector<GrassGpuSelectionSlot> slots;
    slots.reserve(bins.size());
    for (const std::uint32_t bin : bins) {
        const GrassIndexRange range =
            bin == kGrassSelectionBinCount - 1 ? topology.tuftRange : topology.bladeRanges[bin / 2][bin % 2];
        slots.push_back({bin, range.indexCount, range.firstIndex});
    }
    return slots;
}

void WriteGrassSelectionSlotHeader(std::span<const GrassGpuSelectionSlot> slots,
                                   std::span<std::uint32_t, kGrassSelectionHeaderWords> header) {
    if (slots.size() > kGrassGpuSelectionMaxSlots) {
        throw std::runtime_error("grass selection has more than 7 slots");
    }
    // Bins without a slot must read as having none.
    std::fill_n(header.begin() + kGrassSelectionBinMapWord, kGrassSelectionBinCount, kGrassGpuSelectionNoSlot);
    for (std::size_t k = 0; k < slots.size(); ++k) {
        const GrassGpuSelectionSlot& slot = slots[k];
        if (slot.bin >= kGrassSelectionBinCount || (k > 0 && slot.bin <= slots[k - 1].bin)) {
            throw std::runtime_error("grass selection slots must be distinct bins in bin order");
        }
        header[kGrassSelectionBinMapWord + slot.bin] = static_cast<std::uint32_t>(k);
        header[kGrassSelectionSlotRangeWord + 2 * k] = slot.indexCount;
        header[kGrassSelectionSlotRangeWord + 2 * k + 1] = slot.firstIndex;
    }
}

}  // namespace Frelk::Wexor
