#pragma once
// Decides when the engine window holds the mouse and hides the cursor after a period without mouse
// movement, counted in host frames. It acts on the engine context's window (and its GUI host); without
// one every operation does nothing. Main thread only.
#include <cstdint>

namespace Vuri {

class MouseStateManager {
public:
    virtual ~MouseStateManager() = default;

    // Once per host frame: CursorVisibilityTimeoutTick.
    virtual void StartFrame();
    virtual bool ShouldAutoCaptureMouse();
    virtual void SetAutoCaptureMouse(bool capture);
    virtual bool ShouldForceCursorVisibility();
    virtual void SetForceCursorVisibility(bool visible);
    // Flips the window's mouse capture.
    virtual void ToggleMouseCaptureOverride();
    // With no GUI shown and no forced cursor, the capture follows auto-capture; otherwise the mouse is
    // released and the cursor timer restarts.
    virtual void UpdateMouseCapture();
    // Countdown := the ticks.
    virtual void ResetCursorVisibilityTimer();

    // Shows the cursor when the mouse moved; hides it once when the countdown reaches 0 after the mouse
    // stayed still. Nothing while the cursor is forced visible or the mouse is captured.
    void CursorVisibilityTimeoutTick();
    // Changes the period; the running countdown is not touched.
    void SetCursorVisibilityTimeTicks(uint32_t ticks);
    uint32_t GetCursorVisibilityTimeTicks() const;
    // Frames left before the cursor hides; negative once hidden.
    int GetCursorCountdown() const { return mCursorCountdown; }

private:
    bool mAutoCaptureMouse = false;
    bool mForceCursorVisibility = false;
    uint32_t mCursorVisibilityTimeTicks = 180;
    int mCursorCountdown = 180;
};

}  // namespace Vuri
