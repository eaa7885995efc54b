#pragma once
// The engine window, implemented by the renderer host. The engine context stores it, opens it once
// through Init and, when it is destroyed, asks it to write its state into the configuration.
namespace Vuri {

class Window {
public:
    virtual ~Window() = default;
    // Opens the window with its rendering backend and GUI from the configuration.
    virtual void Init() = 0;
    // Writes size, position and fullscreen state into the configuration without saving the file. The
    // context calls it when it is destroyed, while GetRawInstance() still returns it.
    virtual void SaveWindowToConfig() = 0;
};

}  // namespace Vuri
