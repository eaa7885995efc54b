#pragma once
// Where a new window opens: a remembered position is kept only while the window would still show on
// some display; otherwise the window is centred in display 0's work area, so that a display that was
// unplugged since the last run cannot leave it off screen.

#include <optional>
#include <span>

#include "frelk/interfaces/GfxWindowBackend.h"

namespace Frelk {

struct WindowPosition {
    int x = 0;
    int y = 0;

    bool operator==(const WindowPosition&) const = default;
};

// SDL's "undefined" and "centred" position markers: the window system places the window itself.
bool IsSdlPositionMarker(int coordinate);

// displays: the bounds of every display. workArea: display 0's usable bounds, or else its full bounds,
// or nothing when neither can be read (the window then opens at 100, 100).
WindowPosition SanitizeWindowPosition(int x, int y, int width, int height, std::span<const GfxWindowRect> displays,
                                      const std::optional<GfxWindowRect>& workArea);

}  // namespace Frelk
