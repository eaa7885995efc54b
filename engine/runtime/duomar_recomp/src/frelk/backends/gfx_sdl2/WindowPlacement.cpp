// Sanitising a remembered window position: kept while enough of the window overlaps a display, otherwise
// centred in display 0's work area.

#include "frelk/backends/gfx_sdl2/WindowPlacement.h"

#include <SDL_video.h>

#include <algorithm>
#include <cstdint>

namespace Frelk {

namespace {

constexpr WindowPosition kFallbackPosition{100, 100};

// One pixel of overlap in both directions is enough; edges that merely touch give a width or
// height of 0 and do not count.
bool OverlapsWithArea(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                      const GfxWindowRect& display) {
    // The sums are done in 64 bits, so a remembered x near the limit of int cannot overflow when
    // the width is added.
    const std::int64_t overlapWidth =
        std::min(x + width, std::int64_t{display.x} + display.width) - std::max(x, std::int64_t{display.x});
    const std::int64_t overlapHeight =
        std::min(y + height, std::int64_t{display.y} + display.height) - std::max(y, std::int64_t{display.y});
    return overlapWidth > 0 && overlapHeight > 0;
}

// An extent of 1920 and a size of 1280 give an offset of 320; a size of 2500 is cut to 1920 and
// starts at the origin.
int CentreOnAxis(int origin, int extent, int size) {
    return origin + std::max((extent - std::min(size, extent)) / 2, 0);
}

}  // namespace

bool IsSdlPositionMarker(int coordinate) {
    return SDL_WINDOWPOS_ISUNDEFINED(coordinate) || SDL_WINDOWPOS_ISCENTERED(coordinate);
}

WindowPosition SanitizeWindowPosition(int x, int y, int width, int height, std::span<const GfxWindowRect> displays,
                                      const std::optional<GfxWindowRect>& workArea) {
    // A marker is a request to SDL and not a coordinate, so the pair is passed on untouched.
    if (IsSdlPositionMarker(x) || IsSdlPositionMarker(y)) {
        return {x, y};
    }
    for (const GfxWindowRect& display : displays) {
        if (OverlapsWithArea(x, y, width, height, display)) {
            return {x, y};
        }
    }
    if (!workArea) {
        return kFallbackPosition;
    }
    return {CentreOnAxis(workArea->x, workArea->width, width), CentreOnAxis(workArea->y, workArea->height, height)};
}

}  // namespace Frelk
