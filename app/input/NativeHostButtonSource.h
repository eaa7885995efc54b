#pragma once

// The input poll's answer to "is this host button down": keys and mouse buttons from the engine window,
// gamepad buttons from the chosen SDL controller. The poll builds two per host frame: the game's, which
// the GUI blocks while it has the input, and the binding capture's, which nothing blocks. Escape (key 1)
// is never held here: it releases the mouse and cancels a binding capture, and never drives an action.

#include <cstdint>

#include "app/input/SdlController.h"
#include "game/input/model/InputFrames.h"

namespace Frelk {
class RastelWindow;
}

namespace WexorA32Window {

class NativeHostButtonSource final : public DuomarRecomp::Input::HostButtonSource {
public:
    NativeHostButtonSource(Frelk::RastelWindow& window, bool keyboardBlocked, bool mouseBlocked,
                           DuomarRecomp::Input::SdlGameController* controller, std::int16_t triggerThreshold);

    bool IsKeyboardKeyHeld(DuomarRecomp::Input::KeyboardKey key) const override;
    bool IsMouseButtonHeld(DuomarRecomp::Input::MouseButton button) const override;
    // Buttons 0-14 as SDL reads them; 15 and 16 while the left or right trigger axis is strictly above the
    // threshold; false without an attached controller.
    bool IsGamepadButtonHeld(DuomarRecomp::Input::GamepadButton button) const override;

private:
    Frelk::RastelWindow* mWindow;
    bool mKeyboardBlocked;
    bool mMouseBlocked;
    DuomarRecomp::Input::SdlGameController* mController;
    std::int16_t mTriggerThreshold;
};

}  // namespace WexorA32Window
