/*
 * Ties one window backend and one rendering API to an interpreter and presents them to the engine
 * as a single window. Init reads the saved geometry, creates the backend pair and hands it to the
 * interpreter, so it must run before frames are drawn. Frame calls then go to the interpreter, and
 * window and mouse calls to the backend. Input arrives through static callbacks that look up the
 * active window in the context, which consumes its own shortcuts and passes the rest to the
 * control deck. The static set of pressed keys and the two mouse capture flags link those
 * handlers.
 */
#include "frelk/engine_window/RastelWindow.h"

#include <stdexcept>
#include <utility>

#include <spdlog/spdlog.h>

#include "frelk/backends/gfx_metal/GfxRenderingAPIMetal.h"
#include "frelk/backends/gfx_opengl/GfxRenderingAPIOGL.h"
#include "frelk/backends/gfx_sdl2/GfxWindowBackendSDL2.h"
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/gui/RastelGui.h"
#include "frelk/interfaces/GfxRenderingAPI.h"
#include "frelk/interfaces/GfxWindowBackend.h"
#include "frelk/interpreter/GfxDebugger.h"
#include "frelk/interpreter/Interpreter.h"
#include "frelk/interpreter/Microcode.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"
#include "frelk/window/FrelkMouseStateManager.h"
#include "vuri/Context.h"
#include "vuri/ShutdownRequest.h"
#include "vuri/config/Config.h"
#include "vuri/controller/controldeck/ControlDeck.h"
#include "vuri/cvar/ConsoleVariable.h"
#include "vuri/window/MouseStateManager.h"
#include "vuri/window/gui/Gui.h"

namespace Frelk {

namespace {

// Reserved in OnKeyDown for releasing the mouse, so neither its press nor its release reaches the
// control deck while a Rastel window is active.
constexpr int32_t kEscapeScancode = 1;
constexpr int32_t kNativePresentationScancode = 60;  // F2, whatever key the mouse capture is bound to
constexpr int kLeftButton = 0;
constexpr uint32_t kCursorVisibilitySeconds = 3;

std::shared_ptr<Vuri::MouseStateManager> MakeMouseStateManager() {
    auto manager = std::make_shared<FrelkMouseStateManager>();
    manager->SetCursorVisibilityTime(kCursorVisibilitySeconds);
    return manager;
}

// Returns a borrowed pointer that the context keeps alive. It is null when there is no context or
// no deck, which the helpers below check.
Vuri::ControlDeck* ContextControlDeck() {
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    return context != nullptr ? context->GetControlDeck().get() : nullptr;
}

// False means the event was not used, and that is also the answer when there is no deck to ask.
bool DeckKeyboardEvent(Vuri::KbEventType type, int32_t scancode) {
    Vuri::ControlDeck* deck = ContextControlDeck();
    return deck != nullptr && deck->ProcessKeyboardEvent(type, scancode);
}

bool DeckMouseButtonEvent(bool pressed, int button) {
    Vuri::ControlDeck* deck = ContextControlDeck();
    return deck != nullptr && deck->ProcessMouseButtonEvent(pressed, button);
}

// Falls back to the default when the context or its variables do not exist, so the window can be
// set up without them.
int32_t ContextCVarInteger(const char* name, int32_t defaultValue) {
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    if (context == nullptr || context->GetConsoleVariables() == nullptr) {
        return defaultValue;
    }
    return context->GetConsoleVariables()->GetInteger(name, defaultValue);
}

}  // namespace

// Static because the key callbacks are plain functions that may fire before any window is
// registered with the context. It holds raw scancodes, each once.
std::unordered_set<int32_t> RastelWindow::sPressedKeys;

// Also names DirectX 11, although InitWindowManager has no case for it and would take its error
// branch.
std::string WindowBackendName(int32_t backendId) {
    switch (backendId) {
        case kWindowBackendDirectX11:
            return "DirectX 11";
        case kWindowBackendOpenGl:
            return "OpenGL";
        case kWindowBackendMetal:
            return "Metal";
        case kWindowBackendWexorVulkan:
            return "Vulkan (WEXOR)";
        default:
            return "";
    }
}

// The other constructors all end up here. The interpreter is published as the global instance at
// once, and the destructor takes it back. No backend is created before Init; this only lists the
// ones that can be chosen.
RastelWindow::RastelWindow(std::shared_ptr<Vuri::Gui> gui, std::shared_ptr<Vuri::MouseStateManager> mouseStateManager)
    : Vuri::Window(std::move(gui), std::move(mouseStateManager)), mInterpreter(std::make_shared<Interpreter>()) {
    GfxSetInstance(mInterpreter);
    // Metal, where the system has a device, is offered ahead of OpenGL.
    if (Metal_IsSupported()) {
        AddAvailableWindowBackend(kWindowBackendMetal);
    }
    AddAvailableWindowBackend(kWindowBackendOpenGl);
}

RastelWindow::RastelWindow(std::shared_ptr<Vuri::Gui> gui) : RastelWindow(std::move(gui), MakeMouseStateManager()) {}

// Wraps the given GUI windows in a RastelGui, then goes through the constructor above, which adds
// the default mouse-state manager.
RastelWindow::RastelWindow(std::vector<std::shared_ptr<Vuri::GuiWindow>> guiWindows)
    : RastelWindow(std::make_shared<RastelGui>(std::move(guiWindows))) {}

RastelWindow::RastelWindow() : RastelWindow(std::vector<std::shared_ptr<Vuri::GuiWindow>>{}) {}

// Takes things down in reverse order of use: GUI, interpreter, rendering API, window backend. The
// interpreter was given both raw pointers, so it is destroyed before either is deleted.
RastelWindow::~RastelWindow() {
    spdlog::debug("destruct rastelwindow");
    sPressedKeys.clear();
    // The GUI's renderer lives on the rendering API's device and its platform half on the backend's
    // window: it is shut down while both still exist (the base would do it only after they are gone).
    if (const std::shared_ptr<Vuri::Gui> gui = GetGui()) {
        gui->ShutDownImGui(this);
    }
    if (mInterpreter != nullptr) {
        mInterpreter->Destroy();
    }
    // The API goes before the window backend because the Vulkan one was built with a pointer to
    // that backend.
    delete mRenderingApi;
    mRenderingApi = nullptr;
    delete mWindowBackend;
    mWindowBackend = nullptr;
    mGfxDebugger.reset();
    // Another window may have published its own interpreter since, so the global is cleared only
    // if it is still this one.
    if (GfxGetInstance() == mInterpreter) {
        GfxSetInstance(nullptr);
    }
    mInterpreter.reset();
}

// Reads the configuration, creates the backends, starts the interpreter on them and registers the
// callbacks, in that order. It throws if no backend pair could be made.
void RastelWindow::Init() {
    const std::shared_ptr<Vuri::Config> config = GetConfig();
    // Without a config every value takes its default, giving a 640x480 window at 100,100.
    auto read = [&config](const char* key, int32_t defaultValue) {
        return config != nullptr ? config->GetInt(key, defaultValue) : defaultValue;
    };
    const bool fullscreen = config != nullptr && config->GetBool("Window.Fullscreen.Enabled", false);
    const int32_t posX = read("Window.PositionX", 100);
    const int32_t posY = read("Window.PositionY", 100);
    // Fullscreen and windowed sizes are stored under separate keys, so each mode comes back with
    // its own size.
    const int32_t width = fullscreen ? read("Window.Fullscreen.Width", 1920) : read("Window.Width", 640);
    const int32_t height = fullscreen ? read("Window.Fullscreen.Height", 1080) : read("Window.Height", 480);
    SetFullscreenScancode(read("Shortcuts.Fullscreen", 87));
    // The default 60 is also kNativePresentationScancode. On the Vulkan backend that key is
    // consumed earlier in OnKeyUp, so with this default it does not toggle the capture there.
    SetMouseCaptureScancode(read("Shortcuts.MouseCapture", 60));

    InitWindowManager();
    // InitWindowManager reports failure only by leaving these pointers null; it logs and returns.
    if (mWindowBackend == nullptr || mRenderingApi == nullptr) {
        throw std::runtime_error("selected Rastel window or rendering backend is unavailable in this build");
    }
    mGfxDebugger = std::make_shared<GfxDebugger>();
    mInterpreter->SetGfxDebugger(mGfxDebugger);
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    const std::string name = context != nullptr ? context->GetName() : std::string();
    mInterpreter->Init(mWindowBackend, mRenderingApi, name.c_str(), fullscreen, static_cast<uint32_t>(width),
                       static_cast<uint32_t>(height), static_cast<uint32_t>(posX), static_cast<uint32_t>(posY));
    // The callbacks are static functions without a window argument; the input ones find the window
    // through ActiveWindow.
    mWindowBackend->SetFullscreenChangedCallback(OnFullscreenChanged);
    mWindowBackend->SetKeyboardCallbacks(KeyDown, KeyUp, AllKeysUp);
    mWindowBackend->SetMouseCallbacks(MouseButtonDown, MouseButtonUp);
    // Needs the interpreter's Init to have run, because the rendering API is fetched from the
    // interpreter and used without a null check.
    mInterpreter->GetCurrentRenderingAPI()->SetTextureFilter(
        static_cast<FilteringMode>(ContextCVarInteger(".TextureFilter", 0)));
}

// Creates the pair that matches the saved backend choice. Both pointers are owned by this window
// as raw pointers and deleted in the destructor. On an error path neither is set.
void RastelWindow::InitWindowManager() {
    SetWindowBackend(GetSavedWindowBackend());
    switch (GetWindowBackend()) {
        case kWindowBackendWexorVulkan:
            // EnableWexorVulkanBackend has to be called before Init. A saved Vulkan choice alone
            // is not enough and ends with no backend.
            if (!mWexorVulkanBackendEnabled) {
                spdlog::error("WEXOR Vulkan backend was selected without native-host opt-in");
                return;
            }
            {
                // The same object serves as window backend and as argument to the rendering API,
                // hence the local pointer.
                auto* sdl = new GfxWindowBackendSDL2();
                mWindowBackend = sdl;
                mRenderingApi = new GfxRenderingAPIVulkan(sdl);
            }
            return;
        case kWindowBackendOpenGl:
            // A test may hand in its own rendering API in place of the OpenGL one.
            mRenderingApi = mTestRenderingApi != nullptr ? mTestRenderingApi.release() : new GfxRenderingAPIOGL();
            mWindowBackend = mTestWindowBackend != nullptr ? mTestWindowBackend.release() : new GfxWindowBackendSDL2();
            return;
        case kWindowBackendMetal:
            // Both the support check and the device creation must succeed. If either fails,
            // control falls through to the error below and nothing has been allocated.
            if (Metal_IsSupported()) {
                if (std::unique_ptr<MetalDevice> device = MakeMetalDevice()) {
                    mRenderingApi = new GfxRenderingAPIMetal(std::move(device));
                    mWindowBackend = new GfxWindowBackendSDL2();
                    return;
                }
            }
            spdlog::error("Could not load the correct rendering backend");
            return;
        default:
            spdlog::error("Could not load the correct rendering backend");
            return;
    }
}

// The flag makes repeated calls harmless: the backend is added to the available list only once.
void RastelWindow::EnableWexorVulkanBackend() {
    if (mWexorVulkanBackendEnabled) {
        return;
    }
    mWexorVulkanBackendEnabled = true;
    AddAvailableWindowBackend(kWindowBackendWexorVulkan);
}

// Takes ownership of both objects until InitWindowManager picks them up, so it must come before
// Init. They are used only if the saved backend is OpenGL.
void RastelWindow::HandBackendsForTesting(std::unique_ptr<GfxRenderingAPI> openGlRenderingApi,
                                          std::unique_ptr<GfxWindowBackend> windowBackend) {
    mTestRenderingApi = std::move(openGlRenderingApi);
    mTestWindowBackend = std::move(windowBackend);
}

void RastelWindow::Close() {
    if (mWindowBackend != nullptr) {
        mWindowBackend->Close();
    }
}

void RastelWindow::RunGuiOnly() {
    mInterpreter->RunGuiOnly();
}

void RastelWindow::StartFrame() {
    mInterpreter->StartFrame();
}

void RastelWindow::EndFrame() {
    mInterpreter->EndFrame();
}

// Also false when there is no backend, so DrawAndRunGraphicsCommands does nothing before Init.
bool RastelWindow::IsFrameReady() {
    return mWindowBackend != nullptr && mWindowBackend->IsFrameReady();
}

void RastelWindow::HandleEvents() {
    if (mWindowBackend != nullptr) {
        mWindowBackend->HandleEvents();
    }
}

// After the user has released the mouse, a request to hide the cursor still shows it: false ||
// true is true. Hiding works again once a click re-arms the capture.
void RastelWindow::SetCursorVisibility(bool visible) {
    if (mWindowBackend != nullptr) {
        mWindowBackend->SetCursorVisibility(visible || mMouseCaptureReleasedByUser);
    }
}

uint32_t RastelWindow::GetWidth() {
    return static_cast<uint32_t>(BackendDimensions().width);
}

uint32_t RastelWindow::GetHeight() {
    return static_cast<uint32_t>(BackendDimensions().height);
}

// The backend reports size and position in one call, and the four getters each take their part
// from it. Without a backend width and height are 0.
Vuri::Rect RastelWindow::BackendDimensions() {
    uint32_t width = 0;
    uint32_t height = 0;
    Vuri::Rect rect;
    if (mWindowBackend != nullptr) {
        mWindowBackend->GetDimensions(&width, &height, &rect.x, &rect.y);
    }
    rect.width = static_cast<int32_t>(width);
    rect.height = static_cast<int32_t>(height);
    return rect;
}

float RastelWindow::GetAspectRatio() {
    return mInterpreter->CurrentDimensions().aspect_ratio;
}

int32_t RastelWindow::GetPosX() {
    return BackendDimensions().x;
}

int32_t RastelWindow::GetPosY() {
    return BackendDimensions().y;
}

void RastelWindow::SetMousePos(Vuri::Coords pos) {
    if (mWindowBackend != nullptr) {
        mWindowBackend->SetMousePos(pos.x, pos.y);
    }
}

Vuri::Coords RastelWindow::GetMousePos() {
    int x = 0;
    int y = 0;
    if (mWindowBackend != nullptr) {
        mWindowBackend->GetMousePos(&x, &y);
    }
    return {x, y};
}

Vuri::Coords RastelWindow::GetMouseDelta() {
    int x = 0;
    int y = 0;
    if (mWindowBackend != nullptr) {
        mWindowBackend->GetMouseDelta(&x, &y);
    }
    return {x, y};
}

Vuri::CoordsF RastelWindow::GetMouseWheel() {
    float x = 0.0f;
    float y = 0.0f;
    if (mWindowBackend != nullptr) {
        mWindowBackend->GetMouseWheel(&x, &y);
    }
    return {x, y};
}

// While the click that re-armed the capture is still held, the left button reads as up, so polling
// code does not see that click either.
bool RastelWindow::GetMouseState(Vuri::MouseBtn button) {
    if (button == kLeftButton && mSwallowNextLeftRelease) {
        return false;
    }
    // A negative button number names no button; the backend takes it unsigned.
    return button >= 0 && mWindowBackend != nullptr && mWindowBackend->GetMouseState(static_cast<uint32_t>(button));
}

// Keeps the request apart from what is in effect. With a request of true and the mouse released by
// the user, effective is false, yet the request is remembered for OnMouseButtonDown.
void RastelWindow::SetMouseCapture(bool capture) {
    mMouseCaptureRequested = capture;
    const bool effective = capture && !mMouseCaptureReleasedByUser;
    // The backend is called only on a change, so this may be called with the same value each
    // frame.
    if (mWindowBackend != nullptr && effective != mWindowBackend->IsMouseCaptured()) {
        mWindowBackend->SetMouseCapture(effective);
    }
}

bool RastelWindow::IsMouseCaptured() {
    return mWindowBackend != nullptr && mWindowBackend->IsMouseCaptured();
}

// 0 stands for unknown, when there is no backend or it writes no rate.
uint32_t RastelWindow::GetCurrentRefreshRate() {
    uint32_t refreshRate = 0;
    if (mWindowBackend != nullptr) {
        mWindowBackend->GetActiveWindowRefreshRate(&refreshRate);
    }
    return refreshRate;
}

bool RastelWindow::SupportsWindowedFullscreen() {
    return false;
}

bool RastelWindow::CanDisableVerticalSync() {
    return mWindowBackend != nullptr && mWindowBackend->CanDisableVsync();
}

void RastelWindow::SetResolutionMultiplier(float multiplier) {
    mInterpreter->SetResolutionMultiplier(multiplier);
}

void RastelWindow::SetMsaaLevel(uint32_t value) {
    mInterpreter->SetMsaaLevel(value);
}

// Takes one of two routes. Vulkan goes through the graphics settings, where fullscreen means
// borderless, and touches neither the config nor the backend here; the other backends are switched
// directly.
void RastelWindow::SetFullscreen(bool isFullscreen) {
    if (GetWindowBackend() == kWindowBackendWexorVulkan) {
        // On Vulkan the window mode is a graphics setting: the backend follows the applied settings.
        Wexor::GraphicsSettingsRuntime& runtime = Wexor::GraphicsSettingsRuntime::Instance();
        // A copy of the current settings is edited and applied whole, so the other settings keep
        // their values.
        Wexor::GraphicsSettings settings = runtime.Snapshot();
        settings.Window.Mode = isFullscreen ? Wexor::WindowMode::Borderless : Wexor::WindowMode::Windowed;
        runtime.Apply(settings, true);
        return;
    }
    // Record the geometry being left before the backend changes it.
    SaveWindowToConfig();
    if (mWindowBackend != nullptr) {
        mWindowBackend->SetFullscreen(isFullscreen);
    }
}

bool RastelWindow::IsFullscreen() {
    return mWindowBackend != nullptr && mWindowBackend->IsFullscreen();
}

// A shutdown request ends the run even while the window itself is still open.
bool RastelWindow::IsRunning() {
    if (Vuri::ShutdownRequest::sRequested != 0) {
        return false;
    }
    return mWindowBackend != nullptr && mWindowBackend->IsRunning();
}

const char* RastelWindow::GetKeyName(int32_t keyCode) {
    return mWindowBackend != nullptr ? mWindowBackend->GetKeyName(keyCode) : "";
}

uintptr_t RastelWindow::GetGfxFrameBuffer() {
    return static_cast<uintptr_t>(mInterpreter->GameFramebufferId());
}

// Changes the size alone by passing the present position back in.
void RastelWindow::SetCurrentDimensions(uint32_t width, uint32_t height) {
    SetCurrentDimensions(width, height, GetPosX(), GetPosY());
}

// The save comes after the backend call so that it follows the new geometry.
void RastelWindow::SetCurrentDimensions(uint32_t width, uint32_t height, int32_t posX, int32_t posY) {
    if (mWindowBackend != nullptr) {
        mWindowBackend->SetDimensions(width, height, posX, posY);
    }
    SaveWindowToConfig();
}

void RastelWindow::SetCurrentDimensions(bool isFullscreen, uint32_t width, uint32_t height) {
    SetCurrentDimensions(isFullscreen, width, height, GetPosX(), GetPosY());
}

// Stores the numbers under the keys of the requested mode first, then switches the backend. Going
// fullscreen at 1920x1080 leaves the windowed size and position keys untouched by this block.
void RastelWindow::SetCurrentDimensions(bool isFullscreen, uint32_t width, uint32_t height, int32_t posX,
                                        int32_t posY) {
    if (const std::shared_ptr<Vuri::Config> config = GetConfig()) {
        if (isFullscreen) {
            config->SetInt("Window.Fullscreen.Width", static_cast<int32_t>(width));
            config->SetInt("Window.Fullscreen.Height", static_cast<int32_t>(height));
        } else {
            config->SetInt("Window.Width", static_cast<int32_t>(width));
            config->SetInt("Window.Height", static_cast<int32_t>(height));
            config->SetInt("Window.PositionX", posX);
            config->SetInt("Window.PositionY", posY);
        }
    }
    if (mWindowBackend != nullptr) {
        // The mode is switched before the size is set, so the dimensions are applied to the mode
        // they were meant for.
        mWindowBackend->SetFullscreen(isFullscreen);
        mWindowBackend->SetDimensions(width, height, posX, posY);
    }
    SaveWindowToConfig();
}

Vuri::Rect RastelWindow::GetPrimaryMonitorRect() {
    if (mWindowBackend == nullptr) {
        return {};
    }
    const GfxWindowRect rect = mWindowBackend->GetPrimaryMonitorRect();
    return {rect.x, rect.y, rect.width, rect.height};
}

std::string RastelWindow::GetWindowBackendName() {
    return WindowBackendName(GetWindowBackend());
}

// Asks the interpreter first and falls back to the window's own pointer only when there is no
// interpreter.
GfxRenderingAPI* RastelWindow::GetCurrentRenderingAPI() {
    return mInterpreter != nullptr ? mInterpreter->GetCurrentRenderingAPI() : mRenderingApi;
}

// Does nothing while the interpreter has no rendering API, unlike Init, which sets the first
// filter once there is one.
void RastelWindow::SetTextureFilter(FilteringMode filteringMode) {
    if (GfxRenderingAPI* api = mInterpreter->GetCurrentRenderingAPI()) {
        api->SetTextureFilter(filteringMode);
    }
}

int RastelWindow::GetTargetFps() {
    return mInterpreter->GetTargetFps();
}

void RastelWindow::SetTargetFps(int fps) {
    mInterpreter->SetTargetFps(fps);
}

void RastelWindow::SetMaximumFrameLatency(int latency) {
    mInterpreter->SetMaxFrameLatency(latency);
}

void RastelWindow::GetPixelDepthPrepare(float x, float y) {
    mInterpreter->GetPixelDepthPrepare(x, y);
}

uint16_t RastelWindow::GetPixelDepth(float x, float y) {
    return mInterpreter->GetPixelDepth(x, y);
}

void RastelWindow::EnableSRGBMode() {
    if (GfxRenderingAPI* api = mInterpreter->GetCurrentRenderingAPI()) {
        api->SetSrgbMode();
    }
}

// The number is cast without a range check, so it must be a valid UcodeHandlers value. The setting
// is made through a free function, not on this window's interpreter.
void RastelWindow::SetRendererUCode(int32_t ucode) {
    gfx_set_target_ucode(static_cast<UcodeHandlers>(ucode));
}

// Draws one frame and returns true, or returns false without starting anything. The GUI's draw
// encloses the interpreter's start and run, and the interpreter's EndFrame comes after the GUI has
// ended its draw.
bool RastelWindow::DrawAndRunGraphicsCommands(Gfx* commands, const std::unordered_map<MtxS*, MtxF>& mtx_replacements) {
    // Tested before the first start call, so a skipped frame leaves no GUI or interpreter frame
    // open.
    if (!IsFrameReady()) {
        return false;
    }
    if (const auto mouse = GetMouseStateManager()) {
        mouse->StartFrame();
    }
    const auto gui = GetGui();
    if (gui != nullptr) {
        gui->StartDraw();
    }
    mInterpreter->StartFrame();
    mInterpreter->Run(commands, mtx_replacements);
    if (gui != nullptr) {
        gui->EndDraw();
    }
    mInterpreter->EndFrame();
    return true;
}

// Answers from the raw key events, so it also reports keys the window keeps from the deck, such as
// Escape.
bool RastelWindow::IsKeyDown(int32_t keyCode) {
    return sPressedKeys.contains(keyCode);
}

void RastelWindow::RequestFocus() {
    if (mWindowBackend != nullptr) {
        mWindowBackend->RequestFocus();
    }
}

// Acts on the backend directly and leaves mMouseCaptureRequested alone. The flag then holds off
// SetMouseCapture until a left click in OnMouseButtonDown clears it.
void RastelWindow::ReleaseMouseCapture() {
    mMouseCaptureReleasedByUser = true;
    if (mWindowBackend != nullptr) {
        mWindowBackend->SetMouseCapture(false);
        mWindowBackend->SetCursorVisibility(true);
    }
    DiscardMouseDelta();
}

void RastelWindow::DiscardMouseDelta() {
    // The motion gathered while captured must not reach the game as one jump.
    (void)GetMouseDelta();
}

// Null when there is no context, no window in it, or a window of another class. The input
// callbacks then go straight to the control deck.
RastelWindow* RastelWindow::ActiveWindow() {
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    return context != nullptr ? dynamic_cast<RastelWindow*>(context->GetWindow().get()) : nullptr;
}

bool RastelWindow::KeyDown(int32_t scancode) {
    // Insert reports false for a key already in the set, so key repeat is told apart from a first
    // press. The set is updated before the window lookup and so stays right without a window.
    const bool freshPress = sPressedKeys.insert(scancode).second;
    RastelWindow* window = ActiveWindow();
    return window != nullptr ? window->OnKeyDown(scancode, freshPress)
                             : DeckKeyboardEvent(Vuri::KbEventType::KeyDown, scancode);
}

bool RastelWindow::KeyUp(int32_t scancode) {
    sPressedKeys.erase(scancode);
    RastelWindow* window = ActiveWindow();
    return window != nullptr ? window->OnKeyUp(scancode) : DeckKeyboardEvent(Vuri::KbEventType::KeyUp, scancode);
}

// Bypasses the window's own key handling, so no release shortcut fires. A key still held
// afterwards counts as a fresh press at its next down event.
void RastelWindow::AllKeysUp() {
    sPressedKeys.clear();
    DeckKeyboardEvent(Vuri::KbEventType::AllKeysUp, 0);
}

bool RastelWindow::MouseButtonDown(int button) {
    RastelWindow* window = ActiveWindow();
    return window != nullptr ? window->OnMouseButtonDown(button) : DeckMouseButtonEvent(true, button);
}

bool RastelWindow::MouseButtonUp(int button) {
    RastelWindow* window = ActiveWindow();
    return window != nullptr ? window->OnMouseButtonUp(button) : DeckMouseButtonEvent(false, button);
}

// Writes the mode back to the config so that the next Init, which reads the same key, starts in
// it.
void RastelWindow::OnFullscreenChanged(bool isNowFullscreen) {
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    if (context != nullptr && context->GetConfig() != nullptr) {
        context->GetConfig()->SetBool("Window.Fullscreen.Enabled", isNowFullscreen);
    }
}

// Returns true when the key was consumed. The window's own keys are filtered first and do not
// become the last scancode.
bool RastelWindow::OnKeyDown(int32_t scancode, bool freshPress) {
    if (scancode == kEscapeScancode) {
        ReleaseMouseCapture();
        return true;
    }
    if (GetWindowBackend() == kWindowBackendWexorVulkan && scancode == kNativePresentationScancode) {
        // Holding the key sends repeats, and without this test each would toggle the presentation
        // again. Repeats are still consumed below.
        if (freshPress) {
            Wexor::ToggleGraphicsNativePresentation();
        }
        return true;
    }
    const bool used = DeckKeyboardEvent(Vuri::KbEventType::KeyDown, scancode);
    SetLastScancode(scancode);
    return used;
}

// Mirrors the filter in OnKeyDown, so the deck does not get a release for a press it never saw.
bool RastelWindow::OnKeyUp(int32_t scancode) {
    if (scancode == kEscapeScancode ||
        (GetWindowBackend() == kWindowBackendWexorVulkan && scancode == kNativePresentationScancode)) {
        return true;
    }
    // The shortcuts act on release, so a held key toggles once however often it repeats. The
    // release still goes on to the deck afterwards.
    if (scancode == GetFullscreenScancode()) {
        ToggleFullscreen();
    }
    if (scancode == GetMouseCaptureScancode()) {
        GetMouseStateManager()->ToggleMouseCaptureOverride();
    }
    // -1 means that no key is the last one any more, even if others are still held.
    SetLastScancode(-1);
    return DeckKeyboardEvent(Vuri::KbEventType::KeyUp, scancode);
}

// A left click re-arms the capture only if the game still wants it, the user had released it,
// Escape is up and no menu or GUI window is showing. In all other cases the click goes to the
// deck.
bool RastelWindow::OnMouseButtonDown(int button) {
    const std::shared_ptr<Vuri::Gui> gui = GetGui();
    const bool guiVisible = gui != nullptr && (gui->GetMenuOrMenubarVisible() || gui->GetAnyGuiWindowVisible());
    if (button == kLeftButton && !sPressedKeys.contains(kEscapeScancode) && mMouseCaptureReleasedByUser &&
        mMouseCaptureRequested && !guiVisible) {
        // The click only re-arms the capture; the mouse-state manager takes it on its next update.
        mMouseCaptureReleasedByUser = false;
        // The press is hidden from the deck, so its release must be hidden too. OnMouseButtonUp
        // clears the flag.
        mSwallowNextLeftRelease = true;
        DiscardMouseDelta();
        return true;
    }
    return DeckMouseButtonEvent(true, button);
}

// Swallows exactly one left release, the one that belongs to the re-arming click. Other buttons
// released in between pass through and leave the flag set.
bool RastelWindow::OnMouseButtonUp(int button) {
    if (button == kLeftButton && mSwallowNextLeftRelease) {
        mSwallowNextLeftRelease = false;
        return true;
    }
    return DeckMouseButtonEvent(false, button);
}

}  // namespace Frelk
