#pragma once
// SDL's button and axis reads for numbers taken from mapping records, which may lie outside SDL's
// enumerations: such a number reads as SDL reads an invalid one (released, 0) without forming an enum
// value it cannot hold.
#include <SDL_gamecontroller.h>

namespace Vuri {

inline bool SDLGamepadButtonDown(SDL_GameController* gamepad, int button) {
    if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) {
        return false;
    }
    return SDL_GameControllerGetButton(gamepad, static_cast<SDL_GameControllerButton>(button)) != 0;
}

inline Sint16 SDLGamepadAxisValue(SDL_GameController* gamepad, int axis) {
    if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) {
        return 0;
    }
    return SDL_GameControllerGetAxis(gamepad, static_cast<SDL_GameControllerAxis>(axis));
}

}  // namespace Vuri
