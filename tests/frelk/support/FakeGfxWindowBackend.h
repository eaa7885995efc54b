#pragma once

// A window backend without a platform: dimensions, mouse state, refresh rate and key names come from
// public fields; events queued with Push* are dispatched by HandleEvents to the callbacks installed at
// that time (events handled before a callback is installed are not reported, as on a real window).
// Calls that change state are recorded as text (see RecordedCalls.h). A window's frame calls may come
// from a render thread while the main thread handles events and the cursor, so recording is serialised;
// `calls` is read once both have settled.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "frelk/interfaces/GfxWindowBackend.h"
#include "tests/frelk/support/RecordedCalls.h"

namespace wexor::test {

class FakeGfxWindowBackend : public Frelk::GfxWindowBackend {
public:
    struct KeyEvent {
        int key_code = 0;
        bool down = true;
    };
    struct MouseButtonEvent {
        int button = 0;
        bool down = true;
    };
    struct FullscreenEvent {
        bool fullscreen = false;  // a change the platform made, e.g. the user's fullscreen shortcut
    };
    struct QuitEvent {};
    using Event = std::variant<KeyEvent, MouseButtonEvent, FullscreenEvent, QuitEvent>;

    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    std::int32_t pos_x = 0;
    std::int32_t pos_y = 0;
    Frelk::GfxWindowRect monitor{0, 0, 1920, 1080};
    std::uint32_t refresh_rate = 60;
    int mouse_x = 0;
    int mouse_y = 0;
    int mouse_dx = 0;  // consumed by GetMouseDelta
    int mouse_dy = 0;
    float wheel_x = 0.0f;  // consumed by GetMouseWheel
    float wheel_y = 0.0f;
    std::uint32_t held_buttons = 0;  // bit n: button n held
    bool frame_ready = true;
    bool can_disable_vsync = true;
    std::map<int, std::string> key_names;
    std::vector<std::string> calls;

    void PushKey(int key_code, bool down) { events_.push_back(KeyEvent{key_code, down}); }
    void PushMouseButton(int button, bool down) { events_.push_back(MouseButtonEvent{button, down}); }
    void PushFullscreen(bool fullscreen) { events_.push_back(FullscreenEvent{fullscreen}); }
    void PushQuit() { events_.push_back(QuitEvent{}); }

    bool initialized() const { return initialized_; }
    bool destroyed() const { return destroyed_; }
    bool cursor_visible() const { return cursor_visible_; }
    int target_fps() const { return target_fps_; }
    void (*all_keys_up_callback() const)() { return on_all_keys_up_; }

    void Init(const char* gameName, const char* gfxApiName, bool startFullscreen, std::uint32_t width,
              std::uint32_t height, std::int32_t posX, std::int32_t posY) override;
    void Close() override;
    void SetKeyboardCallbacks(bool (*onKeyDown)(int), bool (*onKeyUp)(int), void (*onAllKeysUp)()) override;
    void SetMouseCallbacks(bool (*onMouseButtonDown)(int), bool (*onMouseButtonUp)(int)) override;
    void SetFullscreenChangedCallback(void (*onFullscreenChanged)(bool)) override;
    void SetFullscreen(bool enable) override;
    void GetActiveWindowRefreshRate(std::uint32_t* refreshRate) override;
    void SetCursorVisibility(bool visible) override;
    void SetMousePos(int x, int y) override;
    void GetMousePos(int* x, int* y) override;
    void GetMouseDelta(int* dx, int* dy) override;
    void GetMouseWheel(float* x, float* y) override;
    bool GetMouseState(std::uint32_t button) override;
    void SetMouseCapture(bool capture) override;
    bool IsMouseCaptured() override;
    void GetDimensions(std::uint32_t* width, std::uint32_t* height, std::int32_t* posX, std::int32_t* posY) override;
    void SetDimensions(std::uint32_t width, std::uint32_t height, std::int32_t posX, std::int32_t posY) override;
    Frelk::GfxWindowRect GetPrimaryMonitorRect() override;
    void HandleEvents() override;
    void RequestFocus() override;
    bool IsFrameReady() override;
    void SwapBuffersBegin() override;
    void SwapBuffersEnd() override;
    double GetTime() override;
    int GetTargetFps() override;
    void SetTargetFps(int fps) override;
    void SetMaxFrameLatency(int frames) override;
    const char* GetKeyName(int keyCode) override;
    bool CanDisableVsync() override;
    bool IsRunning() override;
    void Destroy() override;
    bool IsFullscreen() override;

private:
    void Dispatch(const Event& event);
    void Record(std::string call);

    std::mutex callsMutex_;
    std::deque<Event> events_;
    bool initialized_ = false;
    bool destroyed_ = false;
    bool running_ = false;
    bool fullscreen_ = false;
    bool mouse_captured_ = false;
    bool cursor_visible_ = true;
    int target_fps_ = 0;
    bool (*on_key_down_)(int) = nullptr;
    bool (*on_key_up_)(int) = nullptr;
    void (*on_all_keys_up_)() = nullptr;
    bool (*on_mouse_button_down_)(int) = nullptr;
    bool (*on_mouse_button_up_)(int) = nullptr;
    void (*on_fullscreen_changed_)(bool) = nullptr;
};

}  // namespace wexor::test
