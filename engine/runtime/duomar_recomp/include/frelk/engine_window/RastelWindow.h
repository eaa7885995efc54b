#pragma once
// The engine window of the renderer host: it creates the interpreter that serves as frame host, picks the
// window backend and the rendering API from the saved backend id, routes the window backend's keyboard
// and mouse callbacks to the control deck (Escape releases the mouse capture, the shortcut keys act on
// release, F2 on the Vulkan backend toggles native presentation) and implements fullscreen and resizing.
//
// Backend ids: 2 OpenGL (offered always, but no OpenGL rendering API is built: choosing it ends Init with
// an error unless a test hands one in), 3 Metal (offered only when Metal_IsSupported answers true, never on this
// platform), 4 Vulkan (offered after EnableWexorVulkanBackend). Main thread only: the callbacks run inside HandleEvents
// and act on the engine context's window.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frelk/interfaces/GfxRenderingTypes.h"
#include "frelk/interpreter/DisplayList.h"
#include "vuri/window/Window.h"

namespace Frelk {

class GfxRenderingAPI;
class GfxWindowBackend;
class Interpreter;
class GfxDebugger;

inline constexpr int32_t kWindowBackendDirectX11 = 1;
inline constexpr int32_t kWindowBackendOpenGl = 2;
inline constexpr int32_t kWindowBackendMetal = 3;
inline constexpr int32_t kWindowBackendWexorVulkan = 4;

// The name of a window backend id; empty for an id that names none.
std::string WindowBackendName(int32_t backendId);

class RastelWindow : public Vuri::Window {
public:
    RastelWindow(std::shared_ptr<Vuri::Gui> gui, std::shared_ptr<Vuri::MouseStateManager> mouseStateManager);
    // With a mouse-state manager that hides the cursor after 3 seconds without movement.
    explicit RastelWindow(std::shared_ptr<Vuri::Gui> gui);
    // With a renderer GUI over these windows.
    explicit RastelWindow(std::vector<std::shared_ptr<Vuri::GuiWindow>> guiWindows);
    RastelWindow();
    ~RastelWindow() override;
    RastelWindow(const RastelWindow&) = delete;
    RastelWindow& operator=(const RastelWindow&) = delete;

    // Reads the geometry and the shortcut keys from the configuration, builds the backends and opens the
    // window through the frame host; throws std::runtime_error when the selected backend is unavailable.
    void Init() override;
    void Close() override;
    void RunGuiOnly() override;
    void StartFrame() override;
    void EndFrame() override;
    bool IsFrameReady() override;
    void HandleEvents() override;
    // The cursor stays visible while the user has released the capture with Escape.
    void SetCursorVisibility(bool visible) override;
    uint32_t GetWidth() override;
    uint32_t GetHeight() override;
    float GetAspectRatio() override;
    int32_t GetPosX() override;
    int32_t GetPosY() override;
    void SetMousePos(Vuri::Coords pos) override;
    Vuri::Coords GetMousePos() override;
    Vuri::Coords GetMouseDelta() override;
    Vuri::CoordsF GetMouseWheel() override;
    // The left button reads as up while a click that re-arms the capture is being swallowed.
    bool GetMouseState(Vuri::MouseBtn button) override;
    // Remembers the request; the capture is taken only while the user has not released it.
    void SetMouseCapture(bool capture) override;
    bool IsMouseCaptured() override;
    uint32_t GetCurrentRefreshRate() override;
    bool SupportsWindowedFullscreen() override;
    bool CanDisableVerticalSync() override;
    void SetResolutionMultiplier(float multiplier) override;
    void SetMsaaLevel(uint32_t value) override;
    // On Vulkan a graphics setting (borderless or windowed), else the backend's fullscreen.
    void SetFullscreen(bool isFullscreen) override;
    bool IsFullscreen() override;
    bool IsRunning() override;
    const char* GetKeyName(int32_t keyCode) override;
    uintptr_t GetGfxFrameBuffer() override;
    void SetCurrentDimensions(uint32_t width, uint32_t height) override;
    void SetCurrentDimensions(uint32_t width, uint32_t height, int32_t posX, int32_t posY) override;
    void SetCurrentDimensions(bool isFullscreen, uint32_t width, uint32_t height) override;
    void SetCurrentDimensions(bool isFullscreen, uint32_t width, uint32_t height, int32_t posX, int32_t posY) override;
    Vuri::Rect GetPrimaryMonitorRect() override;
    std::string GetWindowBackendName() override;

    // Selects the backend from the saved id and constructs it; constructs nothing for an id this build
    // cannot serve (logged).
    void InitWindowManager();
    // Offers backend 4; later calls do nothing.
    void EnableWexorVulkanBackend();
    // Test seam: the rendering API (and, when given, the window backend) that InitWindowManager uses for
    // the OpenGL id in place of the ones this build cannot make or that need a display.
    void HandBackendsForTesting(std::unique_ptr<GfxRenderingAPI> openGlRenderingApi,
                                std::unique_ptr<GfxWindowBackend> windowBackend);
    GfxRenderingAPI* GetCurrentRenderingAPI();
    void SetTextureFilter(FilteringMode filteringMode);
    int GetTargetFps();
    void SetTargetFps(int fps);
    void SetMaximumFrameLatency(int latency);
    void GetPixelDepthPrepare(float x, float y);
    uint16_t GetPixelDepth(float x, float y);
    void EnableSRGBMode();
    void SetRendererUCode(int32_t ucode);
    // One frame over a display list when the backend is ready for one: mouse state, GUI and frame host
    // frames around the interpreter's Run. Returns whether the frame was ready.
    bool DrawAndRunGraphicsCommands(Gfx* commands, const std::unordered_map<MtxS*, MtxF>& mtx_replacements);
    bool IsKeyDown(int32_t keyCode);
    void RequestFocus();
    bool IsMouseCaptureReleased() const { return mMouseCaptureReleasedByUser; }
    // What Escape does, without a key.
    void ReleaseMouseCapture();
    std::weak_ptr<Interpreter> GetInterpreterWeak() const { return mInterpreter; }
    std::shared_ptr<GfxDebugger> GetGfxDebugger() const { return mGfxDebugger; }

    // The window backend's callbacks; they act on the engine context's window.
    static bool KeyDown(int32_t scancode);
    static bool KeyUp(int32_t scancode);
    static void AllKeysUp();
    static bool MouseButtonDown(int button);
    static bool MouseButtonUp(int button);
    static void OnFullscreenChanged(bool isNowFullscreen);

private:
    static RastelWindow* ActiveWindow();
    bool OnKeyDown(int32_t scancode, bool freshPress);
    bool OnKeyUp(int32_t scancode);
    bool OnMouseButtonDown(int button);
    bool OnMouseButtonUp(int button);
    void DiscardMouseDelta();
    // Size and position from the backend; zero without one.
    Vuri::Rect BackendDimensions();

    GfxRenderingAPI* mRenderingApi = nullptr;
    GfxWindowBackend* mWindowBackend = nullptr;
    std::shared_ptr<Interpreter> mInterpreter;
    std::shared_ptr<GfxDebugger> mGfxDebugger;
    bool mWexorVulkanBackendEnabled = false;
    bool mMouseCaptureRequested = false;
    bool mMouseCaptureReleasedByUser = false;
    bool mSwallowNextLeftRelease = false;
    std::unique_ptr<GfxRenderingAPI> mTestRenderingApi;
    std::unique_ptr<GfxWindowBackend> mTestWindowBackend;

    static std::unordered_set<int32_t> sPressedKeys;
};

}  // namespace Frelk
