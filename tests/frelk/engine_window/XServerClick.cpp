/*
 * Sends a synthetic button event to the SDL window through Xlib, using the X display and window
 * handle SDL reports for it. A step that fails returns early with a text, so the caller must
 * compare the result with the empty string.
 */
#include "tests/frelk/engine_window/XServerClick.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace wexor::test {

namespace {

SDL_Window* TheOnlyWindow() {
    // SDL ids start at 1, so 1 to 15 are tried and the lowest live window is taken.
    for (Uint32 id = 1; id < 16; ++id) {
        if (SDL_Window* window = SDL_GetWindowFromID(id)) {
            return window;
        }
    }
    return nullptr;
}

}  // namespace

std::string SendLeftButtonThroughX(bool down) {
    SDL_Window* window = TheOnlyWindow();
    if (window == nullptr) {
        return "no SDL window";
    }
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo reads the version already in the struct, so it must be filled in first.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) {
        return SDL_GetError();
    }
    if (info.subsystem != SDL_SYSWM_X11) {
        return "the window is not an X window";
    }
    Display* display = info.info.x11.display;
    XEvent event{};
    event.xbutton.type = down ? ButtonPress : ButtonRelease;
    event.xbutton.display = display;
    event.xbutton.window = info.info.x11.window;
    event.xbutton.root = DefaultRootWindow(display);
    event.xbutton.time = CurrentTime;
    event.xbutton.x = 20;
    event.xbutton.y = 20;
    event.xbutton.state = down ? 0 : Button1Mask;
    event.xbutton.button = Button1;
    event.xbutton.same_screen = True;
    if (XSendEvent(display, info.info.x11.window, True, down ? ButtonPressMask : ButtonReleaseMask, &event) == 0) {
        return "XSendEvent failed";
    }
    // The round trip brings the event back into SDL's connection before the next pump.
    XSync(display, False);
    return "";
}

}  // namespace wexor::test
