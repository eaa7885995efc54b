/*
 * Answers held-button queries from live window and controller state, behind block flags fixed at
 * construction. It keeps no history, so presses and latches are the caller's work, and it owns
 * neither the window nor the controller, which must both outlive it.
 */
#include "app/input/NativeHostButtonSource.h"

#include <SDL.h>

#include "frelk/engine_window/RastelWindow.h"

namespace WexorA32Window {

using DuomarRecomp::Input::GamepadButton;
using DuomarRecomp::Input::KeyboardKey;
using DuomarRecomp::Input::MouseButton;

NativeHostButtonSource::NativeHostButtonSource(Frelk::RastelWindow& window, bool keyboardBlocked, bool mouseBlocked,
                                               DuomarRecomp::Input::SdlGameController* controller,
                                               std::int16_t triggerThreshold)
    : mWindow(&window),
      mKeyboardBlocked(keyboardBlocked),
      mMouseBlocked(mouseBlocked),
      mController(controller),
      mTriggerThreshold(triggerThreshold) {}

bool NativeHostButtonSource::IsKeyboardKeyHeld(KeyboardKey key) const {
    if (key == KeyboardKey::None || key == KeyboardKey::Escape || mKeyboardBlocked) {
        return false;
    }
    return mWindow->IsKeyDown(static_cast<std::int32_t>(key));
}

bool NativeHostButtonSource::IsMouseButtonHeld(MouseButton button) const {
    if (button == MouseButton::None || mMouseBlocked) {
        return false;
    }
    return mWindow->GetMouseState(static_cast<Vuri::MouseBtn>(button));
}

bool NativeHostButtonSource::IsGamepadButtonHeld(GamepadButton button) const {
    // A null controller is how a caller blocks the gamepad; the attachment check covers a pad
    // unplugged after it was chosen.
    if (mController == nullptr || SDL_GameControllerGetAttached(mController) != SDL_TRUE) {
        return false;
    }
    const auto number = static_cast<int>(button);
    // The number is cast straight to SDL's button enumeration, so these values must keep SDL's
    // order.
    if (number >= 0 && number <= 14) {
        return SDL_GameControllerGetButton(mController, static_cast<SDL_GameControllerButton>(number)) != 0;
    }
    if (button == GamepadButton::LeftTrigger) {
        // The comparison is strict: with a threshold of 8000, an axis at 8000 is not held and one
        // at 8001 is.
        return SDL_GameControllerGetAxis(mController, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > mTriggerThreshold;
    }
    if (button == GamepadButton::RightTrigger) {
        return SDL_GameControllerGetAxis(mController, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > mTriggerThreshold;
    }
    return false;
}

}  // namespace WexorA32Window
