#pragma once

// The operating-system window of the renderer host: it owns the native window and the graphics context
// a rendering API draws into, pumps the platform's events into the engine's key, mouse-button and
// fullscreen callbacks, answers mouse and geometry queries, and paces and presents frames. Every
// operation is pure and runs on the main thread.
//
// Lifecycle: created → Init (window exists, IsRunning true) → closed (IsRunning false after a quit
// request or Close) → Destroy. Calling order each host frame: HandleEvents; GetDimensions at frame
// start; at frame end the rendering API's EndFrame, SwapBuffersBegin, the API's FinishRender and
// SwapBuffersEnd.
//
// Key codes are PC scan code set 1 numbers, with kGfxExtendedKeyOffset added for keys the set sends
// with the E0 prefix; stored shortcut keys and control mappings depend on this space. Mouse buttons
// count from 0: left, middle, right, then the two extra buttons.

#include <cstdint>

namespace Frelk {

inline constexpr int kGfxExtendedKeyOffset = 0x100;

// The key code of a scan code that the keyboard sends with the E0 prefix.
constexpr int GfxExtendedKeyCode(int scan_code) {
    return scan_code + kGfxExtendedKeyOffset;
}

struct GfxWindowRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const GfxWindowRect&) const = default;
};

class GfxWindowBackend {
public:
    // Releases nothing beyond the object; Destroy does the teardown.
    virtual ~GfxWindowBackend() = default;

    // Creates the window titled after the game and the rendering API ("OpenGL", "Metal" or "Vulkan") and
    // prepares it for that API; a fullscreen start does not invoke the fullscreen callback. Throws
    // std::runtime_error when the platform gives no window.
    virtual void Init(const char* gameName, const char* gfxApiName, bool startFullscreen, std::uint32_t width,
                      std::uint32_t height, std::int32_t posX, std::int32_t posY) = 0;
    // IsRunning reports false from now on; the window stays open.
    virtual void Close() = 0;
    // Callback results tell whether the event was consumed; the backend ignores them.
    virtual void SetKeyboardCallbacks(bool (*onKeyDown)(int keyCode), bool (*onKeyUp)(int keyCode),
                                      void (*onAllKeysUp)()) = 0;
    virtual void SetMouseCallbacks(bool (*onMouseButtonDown)(int button), bool (*onMouseButtonUp)(int button)) = 0;
    // Invoked after every fullscreen change the backend did not start silently.
    virtual void SetFullscreenChangedCallback(void (*onFullscreenChanged)(bool isFullscreen)) = 0;
    virtual void SetFullscreen(bool enable) = 0;
    // Hertz of the display showing the window; 60 when it reports none.
    virtual void GetActiveWindowRefreshRate(std::uint32_t* refreshRate) = 0;
    virtual void SetCursorVisibility(bool visible) = 0;
    virtual void SetMousePos(int x, int y) = 0;
    virtual void GetMousePos(int* x, int* y) = 0;
    // Relative motion since the previous call; the query consumes it.
    virtual void GetMouseDelta(int* dx, int* dy) = 0;
    // Motion of the last wheel event since the previous call, then zero until the next event.
    virtual void GetMouseWheel(float* x, float* y) = 0;
    virtual bool GetMouseState(std::uint32_t button) = 0;
    virtual void SetMouseCapture(bool capture) = 0;
    virtual bool IsMouseCaptured() = 0;
    virtual void GetDimensions(std::uint32_t* width, std::uint32_t* height, std::int32_t* posX, std::int32_t* posY) = 0;
    // Records the size and, when the window exists, moves and resizes it.
    virtual void SetDimensions(std::uint32_t width, std::uint32_t height, std::int32_t posX, std::int32_t posY) = 0;
    // Origin 0, 0 and the desktop resolution of the display showing the window.
    virtual GfxWindowRect GetPrimaryMonitorRect() = 0;
    virtual void HandleEvents() = 0;
    virtual void RequestFocus() = 0;
    virtual bool IsFrameReady() = 0;
    // Applies vertical synchronisation, paces the frame and presents where the API does not present.
    virtual void SwapBuffersBegin() = 0;
    virtual void SwapBuffersEnd() = 0;
    virtual double GetTime() = 0;
    virtual int GetTargetFps() = 0;
    // 0 turns pacing off.
    virtual void SetTargetFps(int fps) = 0;
    virtual void SetMaxFrameLatency(int frames) = 0;
    // A name owned by the platform.
    virtual const char* GetKeyName(int keyCode) = 0;
    virtual bool CanDisableVsync() = 0;
    virtual bool IsRunning() = 0;
    // Destroys the graphics context, the window and the platform's video layer.
    virtual void Destroy() = 0;
    virtual bool IsFullscreen() = 0;
};

}  // namespace Frelk
