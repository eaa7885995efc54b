#pragma once
// The window-side services of the running engine context, or empty pointers when there is no context or
// it lacks the service: the GUI windows, the overlay, the mouse-state manager and the file-drop manager
// reach each other through these.
#include <memory>

namespace Vuri {

class Console;
class ConsoleVariable;
class Gui;
class Window;

std::shared_ptr<Window> ContextWindow();
std::shared_ptr<Gui> ContextGui();
std::shared_ptr<ConsoleVariable> ContextConsoleVariables();
std::shared_ptr<Console> ContextConsole();

}  // namespace Vuri
