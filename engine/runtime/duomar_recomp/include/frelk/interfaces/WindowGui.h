#pragma once
// What the window backend hands the renderer GUI: the new window with its graphics context once it
// exists, and every platform event before the engine sees it. The window backend finds the GUI as the
// engine window's GUI host and reaches it through this interface, so the window layer needs no GUI
// types; a GUI host that does not implement it gets nothing.
//
// Main thread only.
#include <cstdint>

struct SDL_Window;
union SDL_Event;

namespace Frelk {

// Engine window backend ids the GUI selects its ImGui backends by; any other id selects none.
enum class GuiBackendId : std::int32_t { OpenGl = 2, Metal = 3, Vulkan = 4 };

struct GuiWindowInitData {
    SDL_Window* window = nullptr;
    // The OpenGL context for OpenGL, the SDL renderer for Metal, null for Vulkan.
    void* graphicsContext = nullptr;
    std::int32_t backendId = 0;
};

struct WindowEvent {
    const SDL_Event* event = nullptr;
};

class WindowGui {
public:
    virtual ~WindowGui() = default;
    // Right after the window and its graphics context were created, before the first frame.
    virtual void Init(GuiWindowInitData data) = 0;
    virtual void HandleWindowEvents(WindowEvent event) = 0;
};

}  // namespace Frelk
