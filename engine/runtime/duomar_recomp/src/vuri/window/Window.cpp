/*
 * Holds the parts of a window that do not depend on a backend: its GUI, its mouse-state manager,
 * the list of usable backends and the saving of its state. The constructors all end in the first
 * one, which fetches the configuration from the context once. Without a configuration the window
 * still works, but nothing is saved or restored. Mouse settings are passed on to the mouse-state
 * manager, which therefore must not be null.
 */
#include "vuri/window/Window.h"

#include <algorithm>
#include <utility>

#include <spdlog/spdlog.h>

#include "vuri/Context.h"
#include "vuri/config/Config.h"
#include "vuri/window/MouseStateManager.h"
#include "vuri/window/gui/Gui.h"

namespace Vuri {

namespace {

// Null when there is no context yet; the window keeps that null for its lifetime as far as this
// code goes, so the context needs its configuration before the window is built.
std::shared_ptr<Config> ContextConfig() {
    Context* context = Context::GetRawInstance();
    return context != nullptr ? context->GetConfig() : nullptr;
}

}  // namespace

Window::Window(std::shared_ptr<Gui> gui, std::shared_ptr<MouseStateManager> mouseStateManager)
    : mGui(std::move(gui)),
      mMouseStateManager(std::move(mouseStateManager)),
      mAvailableWindowBackends(std::make_shared<std::vector<int32_t>>()),
      mConfig(ContextConfig()) {}

Window::Window(std::shared_ptr<Gui> gui) : Window(std::move(gui), std::make_shared<MouseStateManager>()) {}

Window::Window(std::vector<std::shared_ptr<GuiWindow>> guiWindows)
    : Window(std::make_shared<Gui>(std::move(guiWindows))) {}

Window::Window() : Window(std::vector<std::shared_ptr<GuiWindow>>{}) {}

// The GUI is shut down in the body, while the window's own members still exist.
Window::~Window() {
    if (mGui != nullptr) {
        mGui->ShutDownImGui(this);
    }
    spdlog::debug("destruct window");
}

std::string Window::GetWindowBackendName() {
    return "";
}

void Window::ToggleFullscreen() {
    SetFullscreen(!IsFullscreen());
}

// Both sides are converted before dividing, so 1920 by 1080 gives about 1.78 and not the integer
// 1.
float Window::GetCurrentAspectRatio() {
    return static_cast<float>(GetWidth()) / static_cast<float>(GetHeight());
}

// Fullscreen and windowed sizes go under separate keys, so saving in fullscreen leaves the last
// windowed size and position alone. The values are only set; unlike SetWindowBackend, this does
// not call Save.
void Window::SaveWindowToConfig() {
    if (mConfig == nullptr) {
        return;
    }
    const bool fullscreen = IsFullscreen();
    mConfig->SetBool("Window.Fullscreen.Enabled", fullscreen);
    if (fullscreen) {
        mConfig->SetInt("Window.Fullscreen.Width", static_cast<int32_t>(GetWidth()));
        mConfig->SetInt("Window.Fullscreen.Height", static_cast<int32_t>(GetHeight()));
        return;
    }
    mConfig->SetInt("Window.Width", static_cast<int32_t>(GetWidth()));
    mConfig->SetInt("Window.Height", static_cast<int32_t>(GetHeight()));
    mConfig->SetInt("Window.PositionX", GetPosX());
    mConfig->SetInt("Window.PositionY", GetPosY());
}

// Negative ids are refused before the search, so the -1 used for "nothing saved" can never count
// as available.
bool Window::IsAvailableWindowBackend(int32_t backendId) const {
    return backendId >= 0 && std::find(mAvailableWindowBackends->begin(), mAvailableWindowBackends->end(), backendId) !=
                                 mAvailableWindowBackends->end();
}

// The first id added is the default of GetSavedWindowBackend, so the order of calls matters.
void Window::AddAvailableWindowBackend(int32_t backendId) {
    mAvailableWindowBackends->push_back(backendId);
}

// The id takes effect even without a configuration; with one, id and name are written out at once.
void Window::SetWindowBackend(int32_t backendId) {
    mWindowBackend = backendId;
    if (mConfig == nullptr) {
        return;
    }
    mConfig->SetInt("Window.Backend.Id", backendId);
    mConfig->SetString("Window.Backend.Name", GetWindowBackendName());
    mConfig->Save();
}

// A saved id counts only if it is in the list now, so backends must be added before this is
// called. Otherwise the first one added is returned, or -1 for an empty list.
int32_t Window::GetSavedWindowBackend() {
    const int32_t saved = mConfig != nullptr ? mConfig->GetInt("Window.Backend.Id", -1) : -1;
    if (IsAvailableWindowBackend(saved)) {
        return saved;
    }
    spdlog::trace(
        "Could not find available WindowBackend matching id from config file ({}). Returning default "
        "WindowBackend.",
        saved);
    return mAvailableWindowBackends->empty() ? -1 : mAvailableWindowBackends->front();
}

bool Window::ShouldAutoCaptureMouse() {
    return mMouseStateManager->ShouldAutoCaptureMouse();
}

void Window::SetAutoCaptureMouse(bool capture) {
    mMouseStateManager->SetAutoCaptureMouse(capture);
}

bool Window::ShouldForceCursorVisibility() {
    return mMouseStateManager->ShouldForceCursorVisibility();
}

void Window::SetForceCursorVisibility(bool visible) {
    mMouseStateManager->SetForceCursorVisibility(visible);
}

}  // namespace Vuri
