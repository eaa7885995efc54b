#pragma once
// The SDL2 window backend: one SDL window for the rendering API the engine window chose. "OpenGL" gets
// a 4.1 core window with its context (depth 24, stencil 8, double-buffered, swap interval 1), "Vulkan" a
// Vulkan-capable window whose surface the Vulkan backend creates itself, and any other name a Metal
// window with an SDL renderer (only the macOS build of SDL can make one). It turns SDL's events into the
// engine's callbacks and key codes (see SdlKeyCodes.h), hands dropped files to the engine's file-drop
// manager, keeps its fullscreen state in step with the window system's, and, for OpenGL and Metal,
// applies ".VsyncEnabled", paces to the target frame rate and swaps.
//
// Init throws std::runtime_error when SDL's video, the window or the OpenGL context cannot be had; no
// other operation fails. Events of game controllers being added or removed stay in SDL's queue for the
// control deck. Main thread only: SDL's video calls must come from the thread that made the window.

#include <array>
#include <cstdint>
#include <functional>

#include "frelk/backends/gfx_sdl2/SdlKeyCodes.h"
#include "frelk/interfaces/GfxWindowBackend.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace Frelk {

// The pacing clock, in 100-nanosecond units: the time the previous frame was due (or began, when the
// cadence restarted). Process-wide, as one process has one window.
extern std::uint64_t previous_time;

// What the backend asks of the system beyond SDL: the pacing clock and sleep, and the window system's
// own fullscreen. Default() gives the real ones; tests replace them.
struct GfxSdl2SystemHooks {
    std::function<std::uint64_t()> now;  // 100-nanosecond units
    std::function<void(std::uint64_t ticks)> sleep;
    std::function<bool(SDL_Window*)> is_native_fullscreen;
    std::function<void(SDL_Window*)> toggle_native_fullscreen;

    static GfxSdl2SystemHooks Default();
};

class GfxWindowBackendSDL2 : public GfxWindowBackend {
public:
    explicit GfxWindowBackendSDL2(GfxSdl2SystemHooks hooks = GfxSdl2SystemHooks::Default());
    ~GfxWindowBackendSDL2() override;

    void Init(const char* gameName, const char* gfxApiName, bool startFullscreen, std::uint32_t width,
              std::uint32_t height, std::int32_t posX, std::int32_t posY) override;
    void Close() override;
    void SetKeyboardCallbacks(bool (*onKeyDown)(int keyCode), bool (*onKeyUp)(int keyCode),
                              void (*onAllKeysUp)()) override;
    void SetMouseCallbacks(bool (*onMouseButtonDown)(int button), bool (*onMouseButtonUp)(int button)) override;
    void SetFullscreenChangedCallback(void (*onFullscreenChanged)(bool isFullscreen)) override;
    void SetFullscreen(bool enable) override;
    void GetActiveWindowRefreshRate(std::uint32_t* refreshRate) override;
    void SetCursorVisibility(bool visible) override;
    void SetMousePos(int x, int y) override;
    void GetMousePos(int* x, int* y) override;
    void GetMouseDelta(int* dx, int* dy) override;
    void GetMouseWheel(float* x, float* y) override;
    bool GetMouseState(std::uint32_t button) override;
    // Relative mouse mode; while captured the pointer is confined to the 2 x 2 pixels at the window's
    // centre, so that it cannot leave the window on any platform.
    void SetMouseCapture(bool capture) override;
    bool IsMouseCaptured() override;
    // Screen coordinates, not drawable pixels.
    void GetDimensions(std::uint32_t* width, std::uint32_t* height, std::int32_t* posX, std::int32_t* posY) override;
    void SetDimensions(std::uint32_t width, std::uint32_t height, std::int32_t posX, std::int32_t posY) override;
    GfxWindowRect GetPrimaryMonitorRect() override;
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

    // Operations the Vulkan rendering backend uses beyond the interface.
    SDL_Window* GetNativeWindow() const { return window_; }
    bool UsesVulkan() const { return uses_vulkan_; }
    // Whether the window is in SDL's desktop fullscreen.
    bool IsWindowedFullscreen();
    // Stores the choice in ".SdlWindowedFullscreen" for the next fullscreen change; nothing else.
    void SetWindowedFullscreen(bool enable);
    // Selects the display mode of that size for the next fullscreen change; false (with a logged error)
    // when a size is 0, there is no window, or SDL has or takes no such mode.
    bool SetExclusiveFullscreenDisplayMode(std::uint32_t width, std::uint32_t height);
    int TranslateScancode(int scancode) const;
    // The lowest SDL scancode with the key code, 0 when none has it.
    int UntranslateScancode(int keyCode) const;
    void OnKeydown(int scancode);
    void OnKeyup(int scancode);
    void OnMouseButtonDown(int sdlButton);
    void OnMouseButtonUp(int sdlButton);
    // Changes fullscreen unless it is already as asked; leaving it restores the configured window size
    // and position. The callback is invoked only when callCallback is set.
    void SetFullscreenImpl(bool on, bool callCallback);
    // Sleeps until the next frame of the target frame rate is due (see previous_time).
    void SyncFramerateWithTime();

private:
    // Size, fullscreen start and context or renderer per API; false when no Metal renderer can be had.
    bool PrepareForRenderingApi(bool opengl, bool startFullscreen);
    void HandleEvent(const SDL_Event& event);
    void HandleWindowEvent(const SDL_Event& event);

    GfxSdl2SystemHooks hooks_;
    bool (*on_key_down_)(int) = nullptr;
    bool (*on_key_up_)(int) = nullptr;
    void (*on_all_keys_up_)() = nullptr;
    bool (*on_mouse_button_down_)(int) = nullptr;
    bool (*on_mouse_button_up_)(int) = nullptr;
    void (*on_fullscreen_changed_)(bool) = nullptr;
    std::uint32_t target_fps_ = 60;
    bool fullscreen_ = false;
    bool running_ = true;
    bool vsync_ = true;
    SDL_Window* window_ = nullptr;
    void* gl_context_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool uses_vulkan_ = false;
    SdlKeyCodeTable key_codes_{};
    float wheel_x_ = 0.0f;
    float wheel_y_ = 0.0f;
    std::uint32_t width_ = 640;
    std::uint32_t height_ = 480;
    bool exclusive_display_mode_chosen_ = false;
};

}  // namespace Frelk
