#include "vuri/controller/controldeck/ControlDeck.h"

namespace Vuri {

ControlDeck::ControlDeck() : mConnectedPhysicalDeviceManager(std::make_shared<ConnectedPhysicalDeviceManager>()) {}

bool ControlDeck::ProcessKeyboardEvent(KbEventType /*eventType*/, KbScancode /*scancode*/) {
    return false;
}

bool ControlDeck::ProcessMouseButtonEvent(bool /*pressed*/, MouseBtn /*button*/) {
    return false;
}

}  // namespace Vuri
