// Display modes, fullscreen, vertical synchronisation, pacing and the swap of the SDL2 window backend.
#include <SDL.h>
#include <spdlog/spdlog.h>

#include "frelk/backends/gfx_sdl2/FramePacing.h"
#include "frelk/backends/gfx_sdl2/GfxWindowBackendSDL2.h"
#include "frelk/host/EngineValues.h"

namespace Frelk {

// SDL_WINDOW_FULLSCREEN_DESKTOP contains the bit of SDL_WINDOW_FULLSCREEN, so the masked flags are
// compared with the whole value; a plain non-zero test would also accept exclusive fullscreen.
bool GfxWindowBackendSDL2::IsWindowedFullscreen() {
    return window_ != nullptr &&
           (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void GfxWindowBackendSDL2::SetWindowedFullscreen(bool enable) {
    SetEngineCVarInteger(".SdlWindowedFullscreen", enable ? 1 : 0);
}

// Picks the mode for the next switch to fullscreen but does not switch by itself. On failure it
// returns false and leaves exclusive_display_mode_chosen_ as it was.
bool GfxWindowBackendSDL2::SetExclusiveFullscreenDisplayMode(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0 || window_ == nullptr) {
        return false;
    }
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0) {
        display = 0;
    }
    // A zero format and refresh rate let SDL fall back to the desktop's values when it looks for
    // the closest mode.
    const SDL_DisplayMode wanted{0, static_cast<int>(width), static_cast<int>(height), 0, nullptr};
    SDL_DisplayMode closest;
    if (SDL_GetClosestDisplayMode(display, &wanted, &closest) == nullptr) {
        spdlog::error("No SDL exclusive fullscreen mode matches {}x{}: {}", width, height, SDL_GetError());
        return false;
    }
    if (SDL_SetWindowDisplayMode(window_, &closest) != 0) {
        spdlog::error("Failed to select SDL exclusive fullscreen mode {}x{}: {}", closest.w, closest.h, SDL_GetError());
        return false;
    }
    // SetFullscreenImpl reads this flag; without it the mode just selected would be replaced by
    // the desktop mode.
    exclusive_display_mode_chosen_ = true;
    return true;
}

// A call that asks for the current state returns at once, so a chosen exclusive mode stays pending
// until the state really changes.
void GfxWindowBackendSDL2::SetFullscreenImpl(bool on, bool callCallback) {
    if (on == fullscreen_) {
        return;
    }
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0) {
        spdlog::warn("Can't detect on which monitor we are. Probably out of display area?");
        spdlog::warn("{}", SDL_GetError());
    }
    if (on && (EngineCVarInteger(".SdlWindowedFullscreen", 0) != 0 || !exclusive_display_mode_chosen_)) {
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(display, &desktop) == 0) {
            SDL_SetWindowDisplayMode(window_, &desktop);
        } else {
            spdlog::error("{}", SDL_GetError());
        }
    }
    // The hook can only toggle, so the native state is compared first; toggling a window that is
    // already in the wanted state would turn it the wrong way.
    if (on != hooks_.is_native_fullscreen(window_)) {
        hooks_.toggle_native_fullscreen(window_);
    }
    fullscreen_ = on;
    // The choice holds for one transition: the next switch to fullscreen uses the desktop mode
    // unless a mode is selected again.
    exclusive_display_mode_chosen_ = false;
    if (!on) {
        // The window returns to the size and place the configuration remembers, not to the size it had.
        width_ = static_cast<std::uint32_t>(EngineConfigInt("Window.Width", 640));
        height_ = static_cast<std::uint32_t>(EngineConfigInt("Window.Height", 480));
        const int x = display < 0 ? 100 : EngineConfigInt("Window.PositionX", 100);
        const int y = display < 0 ? 100 : EngineConfigInt("Window.PositionY", 100);
        SDL_SetWindowPosition(window_, x, y);
        SDL_SetWindowSize(window_, static_cast<int>(width_), static_cast<int>(height_));
    }
    // Runs last, so that the callback finds the flag, size and position already updated.
    if (callCallback && on_fullscreen_changed_ != nullptr) {
        on_fullscreen_changed_(on);
    }
}

void GfxWindowBackendSDL2::SwapBuffersBegin() {
    const bool wanted = EngineCVarInteger(".VsyncEnabled", 1) != 0;
    // vsync_ remembers the last request, so SDL is called only when the variable changes, not on
    // each frame.
    if (wanted != vsync_) {
        vsync_ = wanted;
        // The Vulkan backend applies vertical synchronisation to its own swapchain.
        if (!uses_vulkan_) {
            SDL_GL_SetSwapInterval(wanted ? 1 : 0);
            if (renderer_ != nullptr) {
                SDL_RenderSetVSync(renderer_, wanted ? 1 : 0);
            }
        }
    }
    if (uses_vulkan_) {
        return;  // the Vulkan backend presents
    }
    // Pacing comes before the swap, so that the wait delays the moment the image is shown.
    if (target_fps_ != 0) {
        SyncFramerateWithTime();
    }
    SDL_GL_SwapWindow(window_);
}

void GfxWindowBackendSDL2::SyncFramerateWithTime() {
    if (target_fps_ == 0) {
        previous_time = hooks_.now();
        return;
    }
    const std::uint64_t target = previous_time + kPacingTicksPerSecond / target_fps_;
    // The unsigned difference wraps when the frame is late and the signed cast makes it negative:
    // with a target of 100, a margin of 5 and a clock at 200, left is -105 and the sleep is
    // skipped.
    const auto left = static_cast<std::int64_t>(target - kPacingWakeMargin - hooks_.now());
    if (left > 0) {
        hooks_.sleep(static_cast<std::uint64_t>(left));
    }
    const std::uint64_t after = hooks_.now();
    const auto pastTarget = static_cast<std::int64_t>(after - target);
    // A wake-up within the margin after the due time keeps an exact cadence, so that sleep jitter does
    // not add up; anything else (a late frame, an early wake-up) restarts the cadence from now.
    const bool onCadence = left > 0 && pastTarget >= 0 && pastTarget < static_cast<std::int64_t>(kPacingWakeMargin);
    previous_time = onCadence ? target : after;
}

}  // namespace Frelk
