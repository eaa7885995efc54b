#pragma once

// Where a pause page's shortcut touches the lower screen: the touch points of the input layer's page
// shortcuts, for the single-screen layout's page enumeration.

#include "game/input/model/InputFrames.h"
#include "game/topscreen/pause/NativeA32TopScreenPage.h"

namespace WexorNativeGame {

// Page 0: no touch (0, 0). Pages 1..3: their shortcut's point, inside and pressed. Any later value:
// (0, 221), inside and pressed.
DuomarRecomp::Input::TouchPoint MapTopScreenPageShortcutToNativeTouch(NativeA32TopScreenPage page);

}  // namespace WexorNativeGame
