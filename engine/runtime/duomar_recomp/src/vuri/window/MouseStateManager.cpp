/*
 * Decides when the window captures the mouse and when a resting cursor is hidden.
 * UpdateMouseCapture picks the capture state from the two flags and the visible GUI, while
 * StartFrame runs one tick of the countdown that hides the cursor. Both reach the window through
 * ContextWindow and do nothing without one. They share the countdown, which counts calls of
 * StartFrame rather than time.
 */
#include "vuri/window/MouseStateManager.h"

#include <utility>

#include "vuri/window/Window.h"
#include "vuri/window/WindowLink.h"
#include "vuri/window/gui/Gui.h"

namespace Vuri {

namespace {

// The mouse position of the previous tick; shared by every manager, like the one window it watches.
std::pair<int, int> sPreviousMousePos{0, 0};

}  // namespace

void MouseStateManager::StartFrame() {
    CursorVisibilityTimeoutTick();
}

bool MouseStateManager::ShouldAutoCaptureMouse() {
    return mAutoCaptureMouse;
}

void MouseStateManager::SetAutoCaptureMouse(bool capture) {
    mAutoCaptureMouse = capture;
}

bool MouseStateManager::ShouldForceCursorVisibility() {
    return mForceCursorVisibility;
}

void MouseStateManager::SetForceCursorVisibility(bool visible) {
    mForceCursorVisibility = visible;
}

// Changes the window directly and stores nothing here, so the next UpdateMouseCapture decides the
// capture afresh.
void MouseStateManager::ToggleMouseCaptureOverride() {
    if (const auto window = ContextWindow()) {
        window->SetMouseCapture(!window->IsMouseCaptured());
    }
}

// Visible GUI or the force flag wins over auto-capture: the mouse is released and the countdown
// held at its start, so hiding begins to count once they are gone.
void MouseStateManager::UpdateMouseCapture() {
    const auto window = ContextWindow();
    if (window == nullptr) {
        return;
    }
    const auto gui = window->GetGui();
    const bool guiShown = gui != nullptr && (gui->GetMenuOrMenubarVisible() || gui->GetAnyGuiWindowVisible());
    if (!ShouldForceCursorVisibility() && !guiShown) {
        window->SetMouseCapture(ShouldAutoCaptureMouse());
        return;
    }
    window->SetMouseCapture(false);
    ResetCursorVisibilityTimer();
}

void MouseStateManager::ResetCursorVisibilityTimer() {
    mCursorCountdown = static_cast<int>(mCursorVisibilityTimeTicks);
}

// Movement shows the cursor and restarts the countdown. With a setting of 3, three still ticks
// count down to 0 and the fourth hides the cursor.
void MouseStateManager::CursorVisibilityTimeoutTick() {
    const auto window = ContextWindow();
    if (window == nullptr || mForceCursorVisibility || window->IsMouseCaptured()) {
        return;
    }
    const Coords pos = window->GetMousePos();
    const std::pair<int, int> current{pos.x, pos.y};
    const bool moved = current != sPreviousMousePos;
    sPreviousMousePos = current;
    if (moved) {
        window->SetCursorVisibility(true);
        ResetCursorVisibilityTimer();
        return;
    }
    if (mCursorCountdown != 0) {
        mCursorCountdown--;
        return;
    }
    window->SetCursorVisibility(false);
    // A value below zero marks the cursor as already hidden: later still ticks keep decrementing
    // it instead of hiding again.
    mCursorCountdown = -1;
}

void MouseStateManager::SetCursorVisibilityTimeTicks(uint32_t ticks) {
    mCursorVisibilityTimeTicks = ticks;
}

uint32_t MouseStateManager::GetCursorVisibilityTimeTicks() const {
    return mCursorVisibilityTimeTicks;
}

}  // namespace Vuri
