/*
 * Holds the mouse button a mapping listens to and its last reported state, and looks up button
 * names with a fallback for numbers outside the table.
 */
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseButtonToAnyMapping.h"

#include <cstddef>

namespace Vuri {

const char* MouseButtonName(MouseBtn button) {
    if (button < 0 || static_cast<std::size_t>(button) >= mouseBtnNames.size()) {
        return "MOUSE_BTN_UNKNOWN";
    }
    return mouseBtnNames[static_cast<std::size_t>(button)];
}

MouseButtonToAnyMapping::MouseButtonToAnyMapping(MouseBtn button)
    : ControllerInputMapping(PhysicalDeviceType::Mouse), mButton(button) {}

// Returns true for a release too, since the result means "this was my button".
bool MouseButtonToAnyMapping::ProcessMouseButtonEvent(bool isPressed, MouseBtn button) {
    if (button != mButton) {
        return false;
    }
    mButtonPressed = isPressed;
    return true;
}

}  // namespace Vuri
