#pragma once
// The renderer host's mouse-state manager: the cursor hides after a time in seconds, turned into frames
// with the frame host's target frame rate (through its instance slot) each time the timer restarts.
#include <cstdint>

#include "vuri/window/MouseStateManager.h"

namespace Frelk {

class FrelkMouseStateManager : public Vuri::MouseStateManager {
public:
    // Ticks := seconds × the target frame rate; without a frame host the ticks stay as they are.
    void ResetCursorVisibilityTimer() override;
    void SetCursorVisibilityTime(uint32_t seconds) { mCursorVisibilityTimeSeconds = seconds; }
    uint32_t GetCursorVisibilityTime() const { return mCursorVisibilityTimeSeconds; }

private:
    uint32_t mCursorVisibilityTimeSeconds = 3;
};

}  // namespace Frelk
