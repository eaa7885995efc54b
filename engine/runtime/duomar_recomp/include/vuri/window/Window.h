#pragma once
// The engine window, implemented by the renderer host. The engine context stores it, opens it once
// through Init and, when it is destroyed, asks it to write its state into the configuration.
//
// The base owns the GUI host and the mouse-state manager; the slots below are what those two call on the
// concrete window (mouse capture, cursor visibility, mouse position and size).
#include <cstdint>
#include <memory>
#include <vector>

namespace Vuri {

class Gui;
class GuiWindow;
class MouseStateManager;

// A point in window pixels.
struct Coords {
    int32_t x = 0;
    int32_t y = 0;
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
    // Writes size, position and fullscreen state into the configuration without saving the file. The
    // context calls it when it is destroyed, while GetRawInstance() still returns it.
    virtual void SaveWindowToConfig() = 0;

    virtual void SetCursorVisibility(bool visible) = 0;
    virtual uint32_t GetWidth() = 0;
    virtual uint32_t GetHeight() = 0;
    virtual Coords GetMousePos() = 0;
    virtual void SetMouseCapture(bool capture) = 0;
    virtual bool IsMouseCaptured() = 0;

    std::shared_ptr<Gui> GetGui() const { return mGui; }
    std::shared_ptr<MouseStateManager> GetMouseStateManager() const { return mMouseStateManager; }

private:
    std::shared_ptr<Gui> mGui;
    std::shared_ptr<MouseStateManager> mMouseStateManager;
};

}  // namespace Vuri
