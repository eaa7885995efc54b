/*
 * Converts the cursor timeout from seconds to frame ticks before the base class resets its timer:
 * 3 seconds at 60 fps become 180 ticks. A rate of zero or below gives 0, and without an
 * interpreter the previous tick count stays.
 */
#include "frelk/window/FrelkMouseStateManager.h"

#include "frelk/interpreter/Interpreter.h"

namespace Frelk {

void FrelkMouseStateManager::ResetCursorVisibilityTimer() {
    if (const auto interpreter = GfxGetInstance()) {
        const int fps = interpreter->GetTargetFps();
        SetCursorVisibilityTimeTicks(mCursorVisibilityTimeSeconds * static_cast<uint32_t>(fps > 0 ? fps : 0));
    }
    MouseStateManager::ResetCursorVisibilityTimer();
}

}  // namespace Frelk
