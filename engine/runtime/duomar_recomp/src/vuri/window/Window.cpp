#include "vuri/window/Window.h"

#include <utility>

#include "vuri/window/MouseStateManager.h"
#include "vuri/window/gui/Gui.h"

namespace Vuri {

Window::Window(std::shared_ptr<Gui> gui, std::shared_ptr<MouseStateManager> mouseStateManager)
    : mGui(std::move(gui)), mMouseStateManager(std::move(mouseStateManager)) {}

Window::Window(std::shared_ptr<Gui> gui) : Window(std::move(gui), std::make_shared<MouseStateManager>()) {}

Window::Window(std::vector<std::shared_ptr<GuiWindow>> guiWindows)
    : Window(std::make_shared<Gui>(std::move(guiWindows))) {}

Window::Window() : Window(std::vector<std::shared_ptr<GuiWindow>>{}) {}

Window::~Window() = default;

}  // namespace Vuri
