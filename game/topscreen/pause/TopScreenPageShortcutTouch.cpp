#include "game/topscreen/pause/TopScreenPageShortcutTouch.h"

#include <cstdint>

#include "game/input/NativeControlMapping.h"

namespace WexorNativeGame {

DuomarRecomp::Input::TouchPoint MapTopScreenPageShortcutToNativeTouch(NativeA32TopScreenPage page) {
    const auto index = static_cast<std::uint8_t>(page);
    if (index == 0) {
        return {};
    }
    // A value past the three pages keeps the shortcuts' row at its left edge, as a touch still.
    const std::uint16_t x = index < kNativeControlPageTouchX.size() ? kNativeControlPageTouchX[index] : 0;
    return {x, kNativeControlPageTouchY, true, true};
}

}  // namespace WexorNativeGame
