#pragma once
// The engine window, implemented by the renderer host. The engine context stores it, opens it once
// through Init and, when it is destroyed, asks it to write its state into the configuration.
//
// The base owns the GUI host, the mouse-state manager, the two shortcut keys and the list of window
// backends this build offers with the chosen one; it writes the window's geometry into the configuration
// (only SetWindowBackend saves the file). Every slot but GetWindowBackendName is the concrete window's.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vuri/controller/controldeck/ControlDeck.h"

namespace Vuri {

class Config;
class Gui;
class GuiWindow;
class MouseStateManager;

// A point in window pixels.
struct Coords {
    int32_t x = 0;
    int32_t y = 0;
};

struct CoordsF {
    float x = 0.0f;
    float y = 0.0f;
};

struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class Window {
public:
    Window(std::shared_ptr<Gui> gui, std::shared_ptr<MouseStateManager> mouseStateManager);
    // With a plain mouse-state manager.
    explicit Window(std::shared_ptr<Gui> gui);
    // With a GUI host over these windows.
    explicit Window(std::vector<std::shared_ptr<GuiWindow>> guiWindows);
    Window();
    virtual ~Window();

    // Opens the window with its rendering backend and GUI from the configuration.
    virtual void Init() = 0;
    virtual void Close() = 0;
    virtual void RunGuiOnly() = 0;
    virtual void StartFrame() = 0;
    virtual void EndFrame() = 0;
    virtual bool IsFrameReady() = 0;
    virtual void HandleEvents() = 0;
    virtual void SetCursorVisibility(bool visible) = 0;
    virtual uint32_t GetWidth() = 0;
    virtual uint32_t GetHeight() = 0;
    virtual float GetAspectRatio() = 0;
    virtual int32_t GetPosX() = 0;
    virtual int32_t GetPosY() = 0;
    virtual void SetMousePos(Coords pos) = 0;
    virtual Coords GetMousePos() = 0;
    virtual Coords GetMouseDelta() = 0;
    virtual CoordsF GetMouseWheel() = 0;
    virtual bool GetMouseState(MouseBtn button) = 0;
    virtual void SetMouseCapture(bool capture) = 0;
    virtual bool IsMouseCaptured() = 0;
    virtual uint32_t GetCurrentRefreshRate() = 0;
    virtual bool SupportsWindowedFullscreen() = 0;
    virtual bool CanDisableVerticalSync() = 0;
    virtual void SetResolutionMultiplier(float multiplier) = 0;
    virtual void SetMsaaLevel(uint32_t value) = 0;
    virtual void SetFullscreen(bool isFullscreen) = 0;
    virtual bool IsFullscreen() = 0;
    virtual bool IsRunning() = 0;
    virtual const char* GetKeyName(int32_t keyCode) = 0;
    virtual uintptr_t GetGfxFrameBuffer() = 0;
    virtual void SetCurrentDimensions(uint32_t width, uint32_t height) = 0;
    virtual void SetCurrentDimensions(uint32_t width, uint32_t height, int32_t posX, int32_t posY) = 0;
    virtual void SetCurrentDimensions(bool isFullscreen, uint32_t width, uint32_t height) = 0;
    virtual void SetCurrentDimensions(bool isFullscreen, uint32_t width, uint32_t height, int32_t posX,
                                      int32_t posY) = 0;
    virtual Rect GetPrimaryMonitorRect() = 0;
    // The name of the selected backend; empty here.
    virtual std::string GetWindowBackendName();

    void ToggleFullscreen();
    float GetCurrentAspectRatio();
    int32_t GetLastScancode() const { return mLastScancode; }
    void SetLastScancode(int32_t scanCode) { mLastScancode = scanCode; }
    std::shared_ptr<Gui> GetGui() const { return mGui; }
    // Writes size, position and fullscreen state into the configuration without saving the file. The
    // context calls it when it is destroyed, while GetRawInstance() still returns it.
    void SaveWindowToConfig();
    int32_t GetWindowBackend() const { return mWindowBackend; }
    std::shared_ptr<std::vector<int32_t>> GetAvailableWindowBackends() const { return mAvailableWindowBackends; }
    bool IsAvailableWindowBackend(int32_t backendId) const;
    // Appends without a duplicate check.
    void AddAvailableWindowBackend(int32_t backendId);
    // Selects the backend and saves its id and name into the configuration file.
    void SetWindowBackend(int32_t backendId);
    // The saved id when this build offers it, else the first offered id (-1 when none is).
    int32_t GetSavedWindowBackend();
    bool ShouldAutoCaptureMouse();
    void SetAutoCaptureMouse(bool capture);
    bool ShouldForceCursorVisibility();
    void SetForceCursorVisibility(bool visible);
    int32_t GetFullscreenScancode() const { return mFullscreenScancode; }
    void SetFullscreenScancode(int32_t scanCode) { mFullscreenScancode = scanCode; }
    int32_t GetMouseCaptureScancode() const { return mMouseCaptureScancode; }
    void SetMouseCaptureScancode(int32_t scanCode) { mMouseCaptureScancode = scanCode; }
    std::shared_ptr<MouseStateManager> GetMouseStateManager() const { return mMouseStateManager; }

protected:
    // The engine context's configuration when the window was made; null without a context.
    std::shared_ptr<Config> GetConfig() const { return mConfig; }

private:
    std::shared_ptr<Gui> mGui;
    int32_t mLastScancode = -1;
    int32_t mWindowBackend = -1;
    std::shared_ptr<MouseStateManager> mMouseStateManager;
    std::shared_ptr<std::vector<int32_t>> mAvailableWindowBackends;
    std::shared_ptr<Config> mConfig;
    int32_t mFullscreenScancode = 0;
    int32_t mMouseCaptureScancode = 0;
};

}  // namespace Vuri
