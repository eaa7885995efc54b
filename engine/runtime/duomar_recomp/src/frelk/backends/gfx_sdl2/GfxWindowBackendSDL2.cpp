// The SDL2 window backend: making the window for the chosen rendering API, its title, size and position,
// SDL events turned into the engine's callbacks, fullscreen, mouse capture and the frame cycle with vsync
// and pacing.

#include "frelk/backends/gfx_sdl2/GfxWindowBackendSDL2.h"

#include <SDL.h>
#include <SDL_vulkan.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frelk/backends/gfx_sdl2/FramePacing.h"
#include "frelk/backends/gfx_sdl2/WindowPlacement.h"
#include "frelk/host/EngineValues.h"
#include "frelk/interfaces/WindowGui.h"
#include "platform/NativeFullscreen.h"
#include "vuri/Context.h"
#include "vuri/window/Window.h"
#include "vuri/window/gui/Gui.h"

namespace Frelk {

std::uint64_t previous_time = 0;

namespace {

// A window title holds at most this many characters; longer game names are cut.
constexpr std::size_t kTitleCapacity = 512;

std::vector<GfxWindowRect> DisplayBounds() {
    std::vector<GfxWindowRect> displays;
    const int count = SDL_GetNumVideoDisplays();
    // SDL reports a failed count as a negative number, which leaves the list empty. A display
    // whose bounds cannot be read is skipped, so a position in the list need not equal the SDL
    // display index.
    for (int index = 0; index < count; ++index) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(index, &bounds) == 0) {
            displays.push_back({bounds.x, bounds.y, bounds.w, bounds.h});
        }
    }
    return displays;
}

std::optional<GfxWindowRect> FirstDisplayWorkArea() {
    SDL_Rect area;
    // The usable bounds, without docks and menu bars, are preferred; the full bounds are asked for
    // only when that call fails.
    if (SDL_GetDisplayUsableBounds(0, &area) == 0 || SDL_GetDisplayBounds(0, &area) == 0) {
        return GfxWindowRect{area.x, area.y, area.w, area.h};
    }
    return std::nullopt;
}

void SleepForPacingTicks(std::uint64_t ticks) {
    // One tick is 100 nanoseconds, so 25,000,000 ticks become 2 seconds and 500,000,000
    // nanoseconds. The split keeps the nanosecond field below one second, as nanosleep demands.
    timespec remaining{static_cast<std::time_t>(ticks / kPacingTicksPerSecond),
                       static_cast<long>((ticks % kPacingTicksPerSecond) * 100)};
    // When a signal interrupts the sleep, nanosleep writes the unslept time back into remaining,
    // so the next round sleeps just the rest. Any other error ends the loop.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

// The renderer GUI: the engine window's GUI host, when the engine has a window and its GUI takes window
// hand-offs.
WindowGui* RendererGui() {
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    const auto window = context != nullptr ? context->GetWindow() : nullptr;
    const auto gui = window != nullptr ? window->GetGui() : nullptr;
    // Casting a null pointer gives null, so a missing context, window or GUI and a GUI of another
    // type all end in the same null result. The caller borrows the pointer and must not delete it.
    return dynamic_cast<WindowGui*>(gui.get());
}

// Every event goes to the renderer GUI before the engine sees it.
void DispatchToGui(const SDL_Event& event) {
    if (WindowGui* gui = RendererGui()) {
        gui->HandleWindowEvents(WindowEvent{&event});
        return;
    }
    // Logged once per process, since otherwise each event would repeat the message.
    static bool reported = false;
    if (!reported) {
        reported = true;
        spdlog::error("gfx_sdl2: Gui is not a RastelGui; cannot dispatch window event");
    }
}

}  // namespace

GfxSdl2SystemHooks GfxSdl2SystemHooks::Default() {
    GfxSdl2SystemHooks hooks;
    hooks.now = [] {
        // The clock has to use the same 100-nanosecond ticks that the sleep hook takes.
        return PerformanceCounterToPacingTicks(SDL_GetPerformanceCounter(), SDL_GetPerformanceFrequency());
    };
    hooks.sleep = SleepForPacingTicks;
    hooks.is_native_fullscreen = isNativeMacOSFullscreenActive;
    hooks.toggle_native_fullscreen = toggleNativeMacOSFullscreen;
    return hooks;
}

GfxWindowBackendSDL2::GfxWindowBackendSDL2(GfxSdl2SystemHooks hooks) : hooks_(std::move(hooks)) {}

GfxWindowBackendSDL2::~GfxWindowBackendSDL2() = default;

void GfxWindowBackendSDL2::Init(const char* gameName, const char* gfxApiName, bool startFullscreen, std::uint32_t width,
                                std::uint32_t height, std::int32_t posX, std::int32_t posY) {
    width_ = width;
    height_ = height;
    uses_vulkan_ = std::strcmp(gfxApiName, "Vulkan") == 0;
    // Any name other than Vulkan or OpenGL, compared case-sensitively, takes the Metal path below.
    const bool opengl = std::strcmp(gfxApiName, "OpenGL") == 0;

    // The DPI hint is read while the video subsystem starts, so it must come before SDL_Init.
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        throw std::runtime_error(std::string("SDL video initialization failed: ") + SDL_GetError());
    }
    spdlog::info("SDL video driver: {}", SDL_GetCurrentVideoDriver());

    // Displays can be queried only once SDL video is up. The requested position is checked against
    // them before it is used to make the window.
    const std::vector<GfxWindowRect> displays = DisplayBounds();
    const WindowPosition position = SanitizeWindowPosition(posX, posY, static_cast<int>(width_),
                                                           static_cast<int>(height_), displays, FirstDisplayWorkArea());

    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    if (!uses_vulkan_ && !opengl) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "metal");
    }
    // SDL applies the GL attributes when it creates the window and the context, so all of them
    // must be set before SDL_CreateWindow.
    if (opengl) {
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // Version 4.1 core matches the "#version 410 core" line that the shader generator puts into
    // its templates.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);

    char title[kTitleCapacity];
    std::snprintf(title, sizeof(title), "%s (%s)", gameName, gfxApiName);
    const Uint32 apiFlag = uses_vulkan_ ? SDL_WINDOW_VULKAN : (opengl ? SDL_WINDOW_OPENGL : SDL_WINDOW_METAL);
    window_ = SDL_CreateWindow(title, position.x, position.y, static_cast<int>(width_), static_cast<int>(height_),
                               SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | apiFlag);
    if (window_ == nullptr) {
        throw std::runtime_error(std::string("SDL window creation failed for ") + gfxApiName + ": " + SDL_GetError());
    }
    // A negative index means SDL cannot tell which display the window is on; it is then moved to a
    // fixed position.
    if (SDL_GetWindowDisplayIndex(window_) < 0) {
        SDL_SetWindowPosition(window_, 100, 100);
    }

    if (!PrepareForRenderingApi(opengl, startFullscreen)) {
        return;
    }
    if (WindowGui* gui = RendererGui()) {
        const GuiBackendId backend =
            uses_vulkan_ ? GuiBackendId::Vulkan : (opengl ? GuiBackendId::OpenGl : GuiBackendId::Metal);
        // OpenGL hands the GUI its context and Metal the SDL renderer. The Vulkan path creates
        // neither of the two.
        void* graphicsContext = opengl ? gl_context_ : static_cast<void*>(renderer_);
        gui->Init(GuiWindowInitData{window_, graphicsContext, static_cast<std::int32_t>(backend)});
    }
    key_codes_ = BuildSdlKeyCodeTable();
}

// Returns false only when the SDL renderer cannot be created, which ends Init before the GUI
// hand-off and the key table; a failed OpenGL context throws instead.
bool GfxWindowBackendSDL2::PrepareForRenderingApi(bool opengl, bool startFullscreen) {
    int width = 0;
    int height = 0;
    if (uses_vulkan_) {
        SDL_Vulkan_GetDrawableSize(window_, &width, &height);
    } else if (opengl) {
        SDL_GL_GetDrawableSize(window_, &width, &height);
    } else {
        // The renderer takes vsync as a creation flag, whereas OpenGL sets it below as a swap
        // interval.
        const Uint32 vsyncFlag = vsync_ ? SDL_RENDERER_PRESENTVSYNC : 0;
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | vsyncFlag);
        if (renderer_ == nullptr) {
            spdlog::error("Error creating renderer: {}", SDL_GetError());
            return false;
        }
    }
    if (startFullscreen) {
        SetFullscreenImpl(true, false);
    }
    if (opengl) {
        gl_context_ = SDL_GL_CreateContext(window_);
        if (gl_context_ == nullptr) {
            throw std::runtime_error(std::string("SDL OpenGL context creation failed: ") + SDL_GetError());
        }
        // The swap interval applies to the current context, so the context must be made current
        // first.
        SDL_GL_MakeCurrent(window_, gl_context_);
        SDL_GL_SetSwapInterval(vsync_ ? 1 : 0);
    }
    if (renderer_ != nullptr) {
        SDL_GetRendererOutputSize(renderer_, &width, &height);
    }
    // The requested window size is replaced by the drawable size in pixels. On a high-DPI display
    // a window of 1280 by 720 can give 2560 by 1440 here.
    width_ = static_cast<std::uint32_t>(width);
    height_ = static_cast<std::uint32_t>(height);
    return true;
}

void GfxWindowBackendSDL2::Close() {
    // Only ends the running state that IsRunning reports; the window and SDL stay alive until
    // Destroy.
    running_ = false;
}

void GfxWindowBackendSDL2::SetKeyboardCallbacks(bool (*onKeyDown)(int), bool (*onKeyUp)(int), void (*onAllKeysUp)()) {
    // Each of these may be null: the handlers test the pointer before calling it, and a null one
    // just drops the event.
    on_key_down_ = onKeyDown;
    on_key_up_ = onKeyUp;
    on_all_keys_up_ = onAllKeysUp;
}

void GfxWindowBackendSDL2::SetMouseCallbacks(bool (*onMouseButtonDown)(int), bool (*onMouseButtonUp)(int)) {
    on_mouse_button_down_ = onMouseButtonDown;
    on_mouse_button_up_ = onMouseButtonUp;
}

void GfxWindowBackendSDL2::SetFullscreenChangedCallback(void (*onFullscreenChanged)(bool)) {
    on_fullscreen_changed_ = onFullscreenChanged;
}

void GfxWindowBackendSDL2::SetFullscreen(bool enable) {
    SetFullscreenImpl(enable, true);
}

void GfxWindowBackendSDL2::GetActiveWindowRefreshRate(std::uint32_t* refreshRate) {
    SDL_DisplayMode mode;
    // SDL gives a refresh rate of 0 when it does not know it; that case and a failed query both
    // fall back to 60.
    const bool known = SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) == 0;
    *refreshRate = known && mode.refresh_rate != 0 ? static_cast<std::uint32_t>(mode.refresh_rate) : 60;
}

void GfxWindowBackendSDL2::SetCursorVisibility(bool visible) {
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void GfxWindowBackendSDL2::SetMousePos(int x, int y) {
    SDL_WarpMouseInWindow(window_, x, y);
}

void GfxWindowBackendSDL2::GetMousePos(int* x, int* y) {
    SDL_GetMouseState(x, y);
}

void GfxWindowBackendSDL2::GetMouseDelta(int* dx, int* dy) {
    // SDL measures the movement since the previous call, so a second reader in the same frame
    // would take motion away from the first.
    SDL_GetRelativeMouseState(dx, dy);
}

void GfxWindowBackendSDL2::GetMouseWheel(float* x, float* y) {
    *x = wheel_x_;
    *y = wheel_y_;
    // Reading consumes the wheel movement. Without the reset one wheel event would be reported
    // again on every later call.
    wheel_x_ = 0.0f;
    wheel_y_ = 0.0f;
}

bool GfxWindowBackendSDL2::GetMouseState(std::uint32_t button) {
    // Buttons count from 0 here, matching the bits of SDL's mask: 0 is left, 1 middle, 2 right.
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
    return button < 32 && ((SDL_GetMouseState(nullptr, nullptr) >> button) & 1u) != 0;
}

void GfxWindowBackendSDL2::SetMouseCapture(bool capture) {
    SDL_SetRelativeMouseMode(capture ? SDL_TRUE : SDL_FALSE);
    if (!capture) {
        // A null rectangle lifts the confinement that capturing put on the pointer.
        SDL_SetWindowMouseRect(window_, nullptr);
        return;
    }
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    // Confines the pointer to 2 by 2 units in the middle of the window: for 1280 by 720 the
    // rectangle starts at 639, 359. It is computed once per capture and does not follow a later
    // resize.
    const SDL_Rect centre{width / 2 - 1, height / 2 - 1, 2, 2};
    SDL_SetWindowMouseRect(window_, &centre);
}

bool GfxWindowBackendSDL2::IsMouseCaptured() {
    return SDL_GetRelativeMouseMode() == SDL_TRUE;
}

void GfxWindowBackendSDL2::GetDimensions(std::uint32_t* width, std::uint32_t* height, std::int32_t* posX,
                                         std::int32_t* posY) {
    // Without a window, before Init or after Destroy, the stored size is returned with position 0,
    // 0.
    int w = static_cast<int>(width_);
    int h = static_cast<int>(height_);
    int x = 0;
    int y = 0;
    if (window_ != nullptr) {
        SDL_GetWindowSize(window_, &w, &h);
        SDL_GetWindowPosition(window_, &x, &y);
    }
    *width = static_cast<std::uint32_t>(w);
    *height = static_cast<std::uint32_t>(h);
    *posX = x;
    *posY = y;
}

void GfxWindowBackendSDL2::SetDimensions(std::uint32_t width, std::uint32_t height, std::int32_t posX,
                                         std::int32_t posY) {
    // Stored even without a window, so that GetDimensions can report the size.
    width_ = width;
    height_ = height;
    if (window_ != nullptr) {
        SDL_SetWindowPosition(window_, posX, posY);
        SDL_SetWindowSize(window_, static_cast<int>(width), static_cast<int>(height));
    }
}

GfxWindowRect GfxWindowBackendSDL2::GetPrimaryMonitorRect() {
    int display = 0;
    if (window_ != nullptr) {
        // The display that holds the window is used, with display 0 as the fallback when there is
        // no window or SDL cannot place it.
        display = SDL_GetWindowDisplayIndex(window_);
        if (display < 0) {
            spdlog::warn("Can't detect on which monitor we are. Probably out of display area? ({})", SDL_GetError());
            display = 0;
        }
    }
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(display, &mode) != 0) {
        spdlog::error("Failed to get SDL Desktop Display Mode: ({})", SDL_GetError());
        return {};
    }
    // The origin is reported as 0, 0 whatever the display's place on the desktop; only the size
    // comes from the display mode.
    return {0, 0, mode.w, mode.h};
}

void GfxWindowBackendSDL2::HandleEvents() {
    // Game controllers being added or removed stay queued: the control deck takes them.
    constexpr Uint32 kLastBeforeControllerDevices = SDL_CONTROLLERDEVICEADDED - 1;
    // The added and removed types are neighbours, so the two ranges leave out exactly these two.
    // Events of the lower range are all handled before those of the upper one, even if they
    // arrived later.
    constexpr Uint32 kFirstAfterControllerDevices = SDL_CONTROLLERDEVICEREMOVED + 1;
    // SDL_PeepEvents does not collect new input itself, so the queue has to be filled first.
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, kLastBeforeControllerDevices) > 0) {
        HandleEvent(event);
    }
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, kFirstAfterControllerDevices, SDL_LASTEVENT) > 0) {
        HandleEvent(event);
    }
    // Fullscreen can also change through the window system's own controls.
    const bool nativeFullscreen = hooks_.is_native_fullscreen(window_);
    if (nativeFullscreen != fullscreen_) {
        // Updated before the callback runs, so a callback that asks IsFullscreen gets the new
        // state.
        fullscreen_ = nativeFullscreen;
        if (on_fullscreen_changed_ != nullptr) {
            on_fullscreen_changed_(nativeFullscreen);
        }
    }
}

void GfxWindowBackendSDL2::HandleEvent(const SDL_Event& event) {
    DispatchToGui(event);
    switch (event.type) {
        case SDL_QUIT:
            running_ = false;
            break;
        case SDL_WINDOWEVENT:
            HandleWindowEvent(event);
            break;
        case SDL_KEYDOWN:
            OnKeydown(event.key.keysym.scancode);
            break;
        case SDL_KEYUP:
            OnKeyup(event.key.keysym.scancode);
            break;
        case SDL_MOUSEBUTTONDOWN:
            OnMouseButtonDown(event.button.button);
            break;
        case SDL_MOUSEBUTTONUP:
            OnMouseButtonUp(event.button.button);
            break;
        case SDL_MOUSEWHEEL:
            // Only the last wheel event of a frame counts.
            wheel_x_ = static_cast<float>(event.wheel.x);
            wheel_y_ = static_cast<float>(event.wheel.y);
            break;
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
            // The event owns its text.
            if (event.type == SDL_DROPFILE && event.drop.file != nullptr) {
                DeliverDroppedFile(event.drop.file);
            }
            // Dropped text arrives in the same pointer and is freed too, although it is not
            // delivered. DeliverDroppedFile must be done with the path when it returns.
            SDL_free(event.drop.file);
            break;
        default:
            break;
    }
}

void GfxWindowBackendSDL2::HandleWindowEvent(const SDL_Event& event) {
    const bool thisWindow = window_ != nullptr && event.window.windowID == SDL_GetWindowID(window_);
    if (event.window.event == SDL_WINDOWEVENT_CLOSE && thisWindow) {
        running_ = false;
    } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && thisWindow) {
        // The key-up of a key held while the user switches window goes to the other window: without this
        // the key would stay pressed in the game.
        if (on_all_keys_up_ != nullptr) {
            on_all_keys_up_();
        }
    } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        // SDL sends this event for resizes by the user and by the program alike, so a
        // SetDimensions call also ends up here and the stored size follows what the window really
        // got.
        int width = static_cast<int>(width_);
        int height = static_cast<int>(height_);
        SDL_GetWindowSize(window_, &width, &height);
        width_ = static_cast<std::uint32_t>(width);
        height_ = static_cast<std::uint32_t>(height);
    }
}

void GfxWindowBackendSDL2::OnKeydown(int scancode) {
    if (on_key_down_ != nullptr) {
        on_key_down_(TranslateScancode(scancode));
    }
}

void GfxWindowBackendSDL2::OnKeyup(int scancode) {
    if (on_key_up_ != nullptr) {
        on_key_up_(TranslateScancode(scancode));
    }
}

void GfxWindowBackendSDL2::OnMouseButtonDown(int sdlButton) {
    const int button = sdlButton - 1;
    // SDL counts buttons from 1 and the engine from 0: left, 1, becomes 0 and the second extra
    // button, 5, becomes 4. Presses of higher buttons are dropped.
    if (button >= 0 && button <= 4 && on_mouse_button_down_ != nullptr) {
        on_mouse_button_down_(button);
    }
}

void GfxWindowBackendSDL2::OnMouseButtonUp(int sdlButton) {
    // Releases of every button are reported, so that no button the engine saw go down stays held.
    if (on_mouse_button_up_ != nullptr) {
        on_mouse_button_up_(sdlButton - 1);
    }
}

int GfxWindowBackendSDL2::TranslateScancode(int scancode) const {
    // The bounds test protects the table lookup; a scancode outside the table gives key code 0.
    return scancode >= 0 && scancode < kSdlScancodeCount ? key_codes_[scancode] : 0;
}

int GfxWindowBackendSDL2::UntranslateScancode(int keyCode) const {
    // The table maps only from scancode to key code, so the way back is a search. If several
    // scancodes share a key code, the lowest wins.
    for (int scancode = 0; scancode < kSdlScancodeCount; ++scancode) {
        if (key_codes_[scancode] == keyCode) {
            return scancode;
        }
    }
    // 0 is SDL_SCANCODE_UNKNOWN, for which GetKeyName returns SDL's empty name.
    return 0;
}

const char* GfxWindowBackendSDL2::GetKeyName(int keyCode) {
    return SDL_GetScancodeName(static_cast<SDL_Scancode>(UntranslateScancode(keyCode)));
}

void GfxWindowBackendSDL2::RequestFocus() {
    if (window_ != nullptr) {
        SDL_RaiseWindow(window_);
        SDL_SetWindowInputFocus(window_);
    }
}

bool GfxWindowBackendSDL2::IsFrameReady() {
    return true;
}

void GfxWindowBackendSDL2::SwapBuffersEnd() {}

double GfxWindowBackendSDL2::GetTime() {
    return 0.0;
}

int GfxWindowBackendSDL2::GetTargetFps() {
    return static_cast<int>(target_fps_);
}

void GfxWindowBackendSDL2::SetTargetFps(int fps) {
    target_fps_ = static_cast<std::uint32_t>(fps);
}

void GfxWindowBackendSDL2::SetMaxFrameLatency(int /*frames*/) {}

bool GfxWindowBackendSDL2::CanDisableVsync() {
    return true;
}

bool GfxWindowBackendSDL2::IsRunning() {
    return running_;
}

bool GfxWindowBackendSDL2::IsFullscreen() {
    // The cached state, which HandleEvents brings into line with the window system once per call.
    return fullscreen_;
}

void GfxWindowBackendSDL2::Destroy() {
    // The context and the renderer belong to the window, so they go before it, and SDL_Quit comes
    // last. Clearing each pointer lets a second call skip the deletions. The defaulted destructor
    // does not call Destroy, so it has to be called explicitly.
    if (gl_context_ != nullptr) {
        SDL_GL_DeleteContext(gl_context_);
        gl_context_ = nullptr;
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    SDL_Quit();
}

}  // namespace Frelk
