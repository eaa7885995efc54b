/*
 * Looks up services through the raw context instance on each call, so callers hold no context
 * pointer and have to test every result for null.
 */
#include "vuri/window/WindowLink.h"

#include "vuri/Context.h"
#include "vuri/window/Window.h"

namespace Vuri {

std::shared_ptr<Window> ContextWindow() {
    Context* context = Context::GetRawInstance();
    return context == nullptr ? nullptr : context->GetWindow();
}

// Goes through the window, so a context without a window has no GUI either.
std::shared_ptr<Gui> ContextGui() {
    const std::shared_ptr<Window> window = ContextWindow();
    return window == nullptr ? nullptr : window->GetGui();
}

std::shared_ptr<ConsoleVariable> ContextConsoleVariables() {
    Context* context = Context::GetRawInstance();
    return context == nullptr ? nullptr : context->GetConsoleVariables();
}

std::shared_ptr<Console> ContextConsole() {
    Context* context = Context::GetRawInstance();
    return context == nullptr ? nullptr : context->GetConsole();
}

}  // namespace Vuri
