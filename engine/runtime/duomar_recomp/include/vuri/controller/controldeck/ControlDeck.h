#pragma once
// The engine's control deck, implemented by the input layer; the engine context stores it and the
// engine window routes keyboard and mouse-button events to it. Until the input layer maps them, a deck
// uses no event (every Process* answers false); its device manager loads the gamepad database and keeps
// the attached gamepads open for the input poll.
#include <cstdint>
#include <memory>

#include "vuri/controller/controldevice/controller/mapping/ControllerInputTypes.h"
#include "vuri/controller/physicaldevice/ConnectedPhysicalDeviceManager.h"

namespace Vuri {

class ControlDeck {
public:
    ControlDeck();
    virtual ~ControlDeck() = 0;

    // True when a connected controller used the event.
    virtual bool ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode);
    virtual bool ProcessMouseButtonEvent(bool pressed, MouseBtn button);
    std::shared_ptr<ConnectedPhysicalDeviceManager> GetConnectedPhysicalDeviceManager() const {
        return mConnectedPhysicalDeviceManager;
    }

private:
    std::shared_ptr<ConnectedPhysicalDeviceManager> mConnectedPhysicalDeviceManager;
};

inline ControlDeck::~ControlDeck() = default;

}  // namespace Vuri
