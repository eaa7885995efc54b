#pragma once

// The input layer's SDL side of the gamepad: which of port 0's open game controllers the poll uses, with
// the descriptors of all of them for the control configuration, and sampling the chosen one into the
// physical input state (buttons, triggers, sticks, motion sensors, touchpad). Main thread only.

#include <cstdint>
#include <string_view>
#include <vector>

#include "game/input/model/DeviceMatching.h"
#include "game/input/model/InputFrames.h"
#include "vuri/controller/controldeck/ControlDeck.h"

namespace DuomarRecomp::Input {

using SdlGameController = _SDL_GameController;

struct SdlControllerSelection {
    SdlGameController* controller = nullptr;  // null for none
    std::int32_t id = -1;                     // -1 for none
    std::vector<DeviceDescriptor> devices;    // every attached gamepad, ascending id; the chosen one selected
};

// The gamepad in use: the previous one while it stays attached and matches the configured GUID and
// serial, else the lowest matching id, else none. Entries that are null or detached are left out.
SdlControllerSelection ResolveSdlController(const Vuri::ConnectedPhysicalDeviceManager::GamepadMap& gamepads,
                                            std::string_view configuredGuid, std::string_view configuredSerial,
                                            std::int32_t previousId);

// floor(p x 32767 / 100) with p clamped to 0..95: the trigger axis value a trigger must exceed to count
// as held.
std::int16_t TriggerThresholdForPercent(std::int32_t percent);

// Clears the gamepad parts of the state, then fills them from an attached controller: buttons, triggers
// and sticks only when `sampleButtons`; the motion sensors always; the first finger on touchpad
// `touchpadIndex` (-1: none) that maps onto the lower screen when `sampleButtons`.
void SampleSdlController(SdlGameController* controller, PhysicalInputState& state, bool sampleButtons,
                         std::int32_t touchpadIndex, std::int16_t triggerThreshold);

}  // namespace DuomarRecomp::Input
