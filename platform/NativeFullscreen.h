#pragma once
// The window system's own fullscreen, as a user reaches it with the title bar's controls or a system
// shortcut. On this platform it is SDL's desktop fullscreen, and the query reads the window's SDL
// flags, so it reports the real state whoever changed it. Both accept a null window: the toggle then
// does nothing and the query answers false.

struct SDL_Window;

// Switches the window into the window system's fullscreen, or out of it when it is there.
void toggleNativeMacOSFullscreen(SDL_Window* window);
// Whether the window is fullscreen now.
bool isNativeMacOSFullscreenActive(SDL_Window* window);
