#pragma once
// Whether the process can reach a display server: DISPLAY or WAYLAND_DISPLAY names one (set and not
// empty). Without one no window can open, so a start runs headless or ends instead of waiting on a window
// nobody sees.

namespace wexor::platform {

bool DisplayAvailable();

}  // namespace wexor::platform
