/*
 * Cuts a box out of an area and returns the rest as up to four rectangles that do not overlap. The
 * box is first clamped to the area; if nothing of it remains, the whole area comes back, or no
 * rectangle when the area is empty. Otherwise full-width strips cover the rows above and below,
 * and side pieces fill the rows between.
 */
#include "frelk/wexor/scene/ScissorExclusion.h"

#include <algorithm>

namespace Solvane {
namespace {

// Every value is in 64-bit signed arithmetic, so x + width never wraps; results fit back in the area's
// own ranges because they are clamped to it.
void Emit(ScissorExclusion& result, std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
    result.rects[result.count++] = {.x = static_cast<std::int32_t>(x),
                                    .y = static_cast<std::int32_t>(y),
                                    .width = static_cast<std::uint32_t>(width),
                                    .height = static_cast<std::uint32_t>(height)};
}

}  // namespace

ScissorExclusion ExcludeScissor(const ScissorRect& area, const ScissorRect& box) {
    ScissorExclusion result;
    const std::int64_t left = area.x;
    const std::int64_t top = area.y;
    const std::int64_t right = left + area.width;
    const std::int64_t bottom = top + area.height;
    const std::int64_t x0 = std::clamp<std::int64_t>(box.x, left, right);
    const std::int64_t x1 = std::clamp<std::int64_t>(std::int64_t{box.x} + box.width, left, right);
    std::int64_t y0 = 0;
    std::int64_t y1 = 0;
    // Without horizontal overlap both y values stay zero, which the next test also reads as no
    // overlap.
    if (x0 < x1) {
        y0 = std::clamp<std::int64_t>(box.y, top, bottom);
        y1 = std::clamp<std::int64_t>(std::int64_t{box.y} + box.height, top, bottom);
    }
    if (x0 >= x1 || y0 >= y1) {
        if (area.width != 0 && area.height != 0) Emit(result, left, top, area.width, area.height);
        return result;
    }
    // Area 100x50 at the origin with box 20x20 at (10, 10) gives 100x10 on top, 100x20 from y 30,
    // then 10x20 on the left and 70x20 from x 30.
    if (area.width != 0 && y0 > top) Emit(result, left, top, area.width, y0 - top);
    if (area.width != 0 && y1 < bottom) Emit(result, left, y1, area.width, bottom - y1);
    if (x0 > left) Emit(result, left, y0, x0 - left, y1 - y0);
    if (x1 < right) Emit(result, x1, y0, right - x1, y1 - y0);
    return result;
}

}  // namespace Solvane
