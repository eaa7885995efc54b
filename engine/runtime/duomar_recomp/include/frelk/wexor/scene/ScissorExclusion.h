#pragma once

// The PICA scissor mode that draws only outside the box: the part of an area that lies outside a box,
// as at most four disjoint rectangles (band above, band below, left piece, right piece) that the draw is
// recorded once for each.

#include <array>
#include <cstdint>

namespace Solvane {

struct ScissorRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const ScissorRect&) const = default;
};

struct ScissorExclusion {
    std::array<ScissorRect, 4> rects{};
    std::uint32_t count = 0;  // 0..4
};

// The box is clamped to the area first; a box that misses the area leaves the whole area (or nothing
// when the area is empty).
ScissorExclusion ExcludeScissor(const ScissorRect& area, const ScissorRect& box);

}  // namespace Solvane
