#include "frelk/wexor/passes/HiZPyramidLayout.h"

#include <algorithm>

namespace Frelk::Wexor {
namespace {

// Rounding down makes a side below 4 become 1 in one step: a reduction covers up to three source texels
// per axis.
std::uint32_t HalveSide(std::uint32_t side) {
    return std::max(side / 2, 1u);
}

}  // namespace

std::uint32_t ResolveHiZMipCount(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) {
        return 0;
    }
    std::uint32_t count = 1;
    while (width > 1 || height > 1) {
        const bool lastStep = width <= 3 && height <= 3;
        width = HalveSide(width);
        height = HalveSide(height);
        ++count;
        if (lastStep) {
            break;
        }
    }
    return count;
}

HiZPyramidLayout BuildHiZPyramidLayout(std::uint32_t width, std::uint32_t height) {
    HiZPyramidLayout layout;
    const std::uint32_t count = ResolveHiZMipCount(width, height);
    layout.mips.reserve(count);
    for (std::uint32_t mip = 0; mip < count; ++mip) {
        layout.mips.push_back({width, height});
        layout.totalTexels += std::uint64_t{width} * height;
        width = HalveSide(width);
        height = HalveSide(height);
    }
    return layout;
}

}  // namespace Frelk::Wexor
