// The window system's own fullscreen as SDL desktop fullscreen, toggled and queried from the window's
// SDL flags.

#include "platform/NativeFullscreen.h"

#include <SDL.h>

void toggleNativeMacOSFullscreen(SDL_Window* window) {
    if (window == nullptr) {
        return;
    }
    const Uint32 mode = isNativeMacOSFullscreenActive(window) ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window, mode);
}

bool isNativeMacOSFullscreenActive(SDL_Window* window) {
    return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}
