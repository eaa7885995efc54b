#pragma once
// What the mappings ask of the running engine context: the control deck's game-input blocking queries
// and the gamepads the deck's manager assigns to a port. Without a context or a deck nothing is blocked
// and no port has a gamepad.
#include <cstdint>
#include <memory>

#include "vuri/controller/physicaldevice/ConnectedPhysicalDeviceManager.h"

namespace Vuri {

class GlobalSDLDeviceSettings;

bool KeyboardInputBlockedForMappings();
bool MouseInputBlockedForMappings();
bool GamepadInputBlockedForMappings();
ConnectedPhysicalDeviceManager::GamepadMap GamepadsOfPort(uint8_t portIndex);
// Null without a deck.
std::shared_ptr<GlobalSDLDeviceSettings> ContextGlobalSDLDeviceSettings();

}  // namespace Vuri
