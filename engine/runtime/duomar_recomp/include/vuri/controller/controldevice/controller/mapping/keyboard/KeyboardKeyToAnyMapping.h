#pragma once
// The source half of every keyboard mapping: one key, by engine scancode, and whether it is held. The
// key's name is the window's. The components pass the deck's key events in; the held flag follows them
// even while game input is blocked.
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerInputMapping.h"

namespace Vuri {

class KeyboardKeyToAnyMapping : virtual public ControllerInputMapping {
public:
    explicit KeyboardKeyToAnyMapping(KbScancode scancode);
    ~KeyboardKeyToAnyMapping() override = default;

    std::string GetPhysicalDeviceName() override { return "Keyboard"; }
    std::string GetPhysicalInputName() override;
    // True when the event concerned this key: its own key down or up, or all keys up (which releases
    // every key whatever scancode comes with it). Any other event kind changes nothing.
    bool ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode);

protected:
    KbScancode mKeyboardScancode;
    bool mKeyPressed = false;
};

}  // namespace Vuri
