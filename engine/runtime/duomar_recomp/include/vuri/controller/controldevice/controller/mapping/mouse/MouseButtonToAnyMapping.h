#pragma once
// The source half of every mouse-button mapping: one button and whether it is held. The held flag
// follows the deck's button events even while game input is blocked; there is no all-buttons-up event.
#include <array>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerInputMapping.h"

namespace Vuri {

inline constexpr std::array<const char*, 7> mouseBtnNames = {
    "MouseLeft", "MouseMiddle", "MouseRight", "MouseBackward", "MouseForward", "MOUSE_BTN_COUNT", "MOUSE_BTN_UNKNOWN",
};

// The table's name; a button outside it is "MOUSE_BTN_UNKNOWN".
const char* MouseButtonName(MouseBtn button);

class MouseButtonToAnyMapping : virtual public ControllerInputMapping {
public:
    explicit MouseButtonToAnyMapping(MouseBtn button);
    ~MouseButtonToAnyMapping() override = default;

    std::string GetPhysicalDeviceName() override { return "Mouse"; }
    std::string GetPhysicalInputName() override { return MouseButtonName(mButton); }
    // True, with the held flag set to `isPressed`, when the event is for this mapping's button.
    bool ProcessMouseButtonEvent(bool isPressed, MouseBtn button);

protected:
    MouseBtn mButton;
    bool mButtonPressed = false;
};

}  // namespace Vuri
