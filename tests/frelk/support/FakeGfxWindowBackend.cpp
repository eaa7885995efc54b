// The window-backend fake: queued events dispatched to the installed callbacks.

#include "tests/frelk/support/FakeGfxWindowBackend.h"

#include <utility>

namespace wexor::test {

// The lock covers only the append; the text is already built by the caller. Mouse, window and
// event state isn't guarded by it.
void FakeGfxWindowBackend::Record(std::string call) {
    std::lock_guard lock(callsMutex_);
    calls.push_back(std::move(call));
}

void FakeGfxWindowBackend::Init(const char* gameName, const char* gfxApiName, bool startFullscreen, std::uint32_t width,
                                std::uint32_t height, std::int32_t posX, std::int32_t posY) {
    Record(CallText("Init", gameName, gfxApiName, startFullscreen, width, height, posX, posY));
    // The parameters hide the public fields of the same name, hence this->.
    this->width = width;
    this->height = height;
    pos_x = posX;
    pos_y = posY;
    fullscreen_ = startFullscreen;  // silently: no callback
    initialized_ = true;
    running_ = true;
}

// Ends only the running state. Queued events, callbacks and the destroyed flag stay as they were.
void FakeGfxWindowBackend::Close() {
    Record(CallText("Close"));
    running_ = false;
}

// Each call replaces all three callbacks, and null turns reporting off for that event.
// on_all_keys_up_ isn't called by Dispatch; a test gets at it through all_keys_up_callback().
void FakeGfxWindowBackend::SetKeyboardCallbacks(bool (*onKeyDown)(int), bool (*onKeyUp)(int), void (*onAllKeysUp)()) {
    on_key_down_ = onKeyDown;
    on_key_up_ = onKeyUp;
    on_all_keys_up_ = onAllKeysUp;
}

void FakeGfxWindowBackend::SetMouseCallbacks(bool (*onMouseButtonDown)(int), bool (*onMouseButtonUp)(int)) {
    on_mouse_button_down_ = onMouseButtonDown;
    on_mouse_button_up_ = onMouseButtonUp;
}

void FakeGfxWindowBackend::SetFullscreenChangedCallback(void (*onFullscreenChanged)(bool)) {
    on_fullscreen_changed_ = onFullscreenChanged;
}

// Skips the queue and dispatches at once, so the callback has run before this returns, ahead of
// events still waiting. Asking for the current state is recorded but triggers no callback.
void FakeGfxWindowBackend::SetFullscreen(bool enable) {
    Record(CallText("SetFullscreen", enable));
    Dispatch(FullscreenEvent{enable});
}

void FakeGfxWindowBackend::GetActiveWindowRefreshRate(std::uint32_t* refreshRate) {
    *refreshRate = refresh_rate;
}

void FakeGfxWindowBackend::SetCursorVisibility(bool visible) {
    Record(CallText("SetCursorVisibility", visible));
    cursor_visible_ = visible;
}

void FakeGfxWindowBackend::SetMousePos(int x, int y) {
    Record(CallText("SetMousePos", x, y));
    mouse_x = x;
    mouse_y = y;
}

void FakeGfxWindowBackend::GetMousePos(int* x, int* y) {
    *x = mouse_x;
    *y = mouse_y;
}

// Reading also resets: after a test sets mouse_dx to 5, the first call gives 5 and the next gives
// 0. GetMouseWheel works the same way.
void FakeGfxWindowBackend::GetMouseDelta(int* dx, int* dy) {
    *dx = std::exchange(mouse_dx, 0);
    *dy = std::exchange(mouse_dy, 0);
}

void FakeGfxWindowBackend::GetMouseWheel(float* x, float* y) {
    *x = std::exchange(wheel_x, 0.0f);
    *y = std::exchange(wheel_y, 0.0f);
}

// The range test must come first, because shifting a 32-bit value by 32 or more is undefined. With
// held_buttons at 5, buttons 0 and 2 are held.
bool FakeGfxWindowBackend::GetMouseState(std::uint32_t button) {
    return button < 32 && (held_buttons & (1u << button)) != 0;
}

void FakeGfxWindowBackend::SetMouseCapture(bool capture) {
    Record(CallText("SetMouseCapture", capture));
    mouse_captured_ = capture;
}

bool FakeGfxWindowBackend::IsMouseCaptured() {
    return mouse_captured_;
}

void FakeGfxWindowBackend::GetDimensions(std::uint32_t* width, std::uint32_t* height, std::int32_t* posX,
                                         std::int32_t* posY) {
    *width = this->width;
    *height = this->height;
    *posX = pos_x;
    *posY = pos_y;
}

// Takes effect immediately for GetDimensions and raises no event.
void FakeGfxWindowBackend::SetDimensions(std::uint32_t width, std::uint32_t height, std::int32_t posX,
                                         std::int32_t posY) {
    Record(CallText("SetDimensions", width, height, posX, posY));
    this->width = width;
    this->height = height;
    pos_x = posX;
    pos_y = posY;
}

Frelk::GfxWindowRect FakeGfxWindowBackend::GetPrimaryMonitorRect() {
    return monitor;
}

void FakeGfxWindowBackend::HandleEvents() {
    while (!events_.empty()) {
        // Copied and removed before dispatch, so a callback may push events or call HandleEvents
        // again without seeing this one twice. Events pushed by a callback are handled in the same
        // loop.
        const Event event = events_.front();
        events_.pop_front();
        Dispatch(event);
    }
}

// The bool that key and mouse callbacks return is ignored. An event without a callback is dropped,
// though its effect on the fake's state still happens.
void FakeGfxWindowBackend::Dispatch(const Event& event) {
    if (const auto* key = std::get_if<KeyEvent>(&event)) {
        auto* callback = key->down ? on_key_down_ : on_key_up_;
        if (callback != nullptr) {
            callback(key->key_code);
        }
    } else if (const auto* button = std::get_if<MouseButtonEvent>(&event)) {
        auto* callback = button->down ? on_mouse_button_down_ : on_mouse_button_up_;
        if (callback != nullptr) {
            callback(button->button);
        }
        // Runs after the callback, so a callback asking GetMouseState still sees the state before
        // the event. With button 0 held (1), pressing button 2 gives 5, and releasing button 0
        // then leaves 4.
        held_buttons = button->down ? held_buttons | (1u << button->button) : held_buttons & ~(1u << button->button);
    } else if (const auto* fullscreen = std::get_if<FullscreenEvent>(&event)) {
        // Compared before fullscreen_ is overwritten, so only a real change is reported. The new
        // state is stored before the callback, which therefore sees it through IsFullscreen.
        const bool changed = fullscreen->fullscreen != fullscreen_;
        fullscreen_ = fullscreen->fullscreen;
        if (changed && on_fullscreen_changed_ != nullptr) {
            on_fullscreen_changed_(fullscreen_);
        }
    } else {
        // Only QuitEvent is left here. Later events in the queue are still dispatched, and
        // running_ stays false until Init.
        running_ = false;
    }
}

void FakeGfxWindowBackend::RequestFocus() {
    Record(CallText("RequestFocus"));
}

bool FakeGfxWindowBackend::IsFrameReady() {
    return frame_ready;
}

void FakeGfxWindowBackend::SwapBuffersBegin() {
    Record(CallText("SwapBuffersBegin"));
}

void FakeGfxWindowBackend::SwapBuffersEnd() {
    Record(CallText("SwapBuffersEnd"));
}

// Time stands still, so code that waits for this clock to advance would never finish.
double FakeGfxWindowBackend::GetTime() {
    return 0.0;
}

int FakeGfxWindowBackend::GetTargetFps() {
    return target_fps_;
}

void FakeGfxWindowBackend::SetTargetFps(int fps) {
    Record(CallText("SetTargetFps", fps));
    target_fps_ = fps;
}

// Only recorded; no getter gives the value back.
void FakeGfxWindowBackend::SetMaxFrameLatency(int frames) {
    Record(CallText("SetMaxFrameLatency", frames));
}

// Unknown keys give an empty string, not null. A found name points into key_names, so it stays
// valid only until that entry is changed or removed. Using find avoids adding entries on lookup.
const char* FakeGfxWindowBackend::GetKeyName(int keyCode) {
    const auto found = key_names.find(keyCode);
    return found == key_names.end() ? "" : found->second.c_str();
}

bool FakeGfxWindowBackend::CanDisableVsync() {
    return can_disable_vsync;
}

bool FakeGfxWindowBackend::IsRunning() {
    return running_;
}

// destroyed_ is never cleared, not even by a later Init.
void FakeGfxWindowBackend::Destroy() {
    Record(CallText("Destroy"));
    destroyed_ = true;
    running_ = false;
}

bool FakeGfxWindowBackend::IsFullscreen() {
    return fullscreen_;
}

}  // namespace wexor::test
