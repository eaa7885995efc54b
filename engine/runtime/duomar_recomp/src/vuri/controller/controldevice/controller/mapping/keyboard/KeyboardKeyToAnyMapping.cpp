#include "vuri/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToAnyMapping.h"

#include "vuri/window/Window.h"
#include "vuri/window/WindowLink.h"

namespace Vuri {

KeyboardKeyToAnyMapping::KeyboardKeyToAnyMapping(KbScancode scancode)
    : ControllerInputMapping(PhysicalDeviceType::Keyboard), mKeyboardScancode(scancode) {}

std::string KeyboardKeyToAnyMapping::GetPhysicalInputName() {
    const auto window = ContextWindow();
    const char* name = window != nullptr ? window->GetKeyName(mKeyboardScancode) : nullptr;
    return name != nullptr ? std::string(name) : ControllerInputMapping::GetPhysicalInputName();
}

bool KeyboardKeyToAnyMapping::ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode) {
    if (eventType == KbEventType::AllKeysUp) {
        mKeyPressed = false;
        return true;
    }
    if (scancode != mKeyboardScancode) {
        return false;
    }
    switch (eventType) {
        case KbEventType::KeyDown:
            mKeyPressed = true;
            return true;
        case KbEventType::KeyUp:
            mKeyPressed = false;
            return true;
        default:
            return false;
    }
}

}  // namespace Vuri
