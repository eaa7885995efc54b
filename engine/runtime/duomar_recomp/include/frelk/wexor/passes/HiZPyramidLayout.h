#pragma once
// The shape of the Hi-Z depth pyramid: how many mips a depth image of a given size gets and the extent of
// each. A side halves (rounding down, never below 1) from mip to mip, and a side of 3 or less collapses to
// 1 at once, so that a reduction never reads more than three source texels per axis of one destination
// texel. The display graph sizes the pyramid's image with the same count. Pure; nothing here fails.
#include <cstdint>
#include <utility>
#include <vector>

namespace Frelk::Wexor {

struct HiZMipExtent {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const HiZMipExtent&, const HiZMipExtent&) = default;
};

// The extents of every mip, mip 0 first, and the texel count over all of them; empty for a zero side.
struct HiZPyramidLayout {
    std::vector<HiZMipExtent> mips;
    std::uint64_t totalTexels = 0;

    HiZPyramidLayout() = default;
    HiZPyramidLayout(const HiZPyramidLayout&) = default;
    HiZPyramidLayout& operator=(const HiZPyramidLayout&) = default;
    HiZPyramidLayout(HiZPyramidLayout&& other) noexcept
        : mips(std::move(other.mips)), totalTexels(std::exchange(other.totalTexels, 0)) {
        other.mips.clear();
    }
    // The target gives up its list and takes the source's; the source is left empty.
    HiZPyramidLayout& operator=(HiZPyramidLayout&& other) noexcept {
        if (this != &other) {
            mips = std::move(other.mips);
            other.mips.clear();
            totalTexels = std::exchange(other.totalTexels, 0);
        }
        return *this;
    }
};

// 0 when a side is 0, 1 for 1 × 1, else the number of halvings down to 1 × 1 plus one.
std::uint32_t ResolveHiZMipCount(std::uint32_t width, std::uint32_t height);
HiZPyramidLayout BuildHiZPyramidLayout(std::uint32_t width, std::uint32_t height);

}  // namespace Frelk::Wexor
