/*
 * Holds the components of one controller, namely buttons keyed by bitmask, two sticks, gyro,
 * rumble and LED, and hands each operation on to them. The components keep their own mappings and
 * settings; the controller itself stores only the port's HasConfig flag. That flag decides whether
 * the deck reloads a port at start or may give it defaults.
 */
#include "vuri/controller/controldevice/controller/Controller.h"

#include <string>

#include <spdlog/spdlog.h>

#include "vuri/cvar/ConsoleVariable.h"
#include "vuri/window/WindowLink.h"

namespace Vuri {

namespace {

// The key counts ports from 1.
std::string HasConfigVariableName(uint8_t portIndex) {
    return ".Controllers.Port" + std::to_string(portIndex + 1) + ".HasConfig";
}

}  // namespace

// All components get the same port index, since button and gyro build their variable names from
// it. A bitmask listed twice replaces its first button, leaving one.
Controller::Controller(uint8_t portIndex, std::vector<uint32_t> bitmasks) : ControlDevice(portIndex) {
    for (const uint32_t bitmask : bitmasks) {
        mButtons[bitmask] = std::make_shared<ControllerButton>(portIndex, bitmask);
    }
    mLeftStick = std::make_shared<ControllerStick>(portIndex, StickIndex::LeftStick);
    mRightStick = std::make_shared<ControllerStick>(portIndex, StickIndex::RightStick);
    mGyro = std::make_shared<ControllerGyro>(portIndex);
    mRumble = std::make_shared<ControllerRumble>(portIndex);
    mLED = std::make_shared<ControllerLED>(portIndex);
}

Controller::~Controller() {
    SPDLOG_TRACE("destruct controller");
}

std::shared_ptr<ControllerButton> Controller::GetButton(uint32_t bitmask) {
    const auto button = mButtons.find(bitmask);
    return button != mButtons.end() ? button->second : nullptr;
}

// Without console variables the answer is false, so the deck treats the port as new and adds
// defaults.
bool Controller::HasConfig() {
    const auto variables = ContextConsoleVariables();
    return variables != nullptr && variables->GetInteger(HasConfigVariableName(mPortIndex).c_str(), 0) != 0;
}

// The HasConfig flag is not reset here, so a port emptied on purpose reloads as empty instead of
// getting defaults again.
void Controller::ClearAllMappings() {
    for (const auto& [bitmask, button] : GetAllButtons()) {
        button->ClearAllButtonMappings();
    }
    mLeftStick->ClearAllMappings();
    mRightStick->ClearAllMappings();
    mGyro->ClearGyroMapping();
    mRumble->ClearAllMappings();
    mLED->ClearAllMappings();
}

void Controller::ClearAllMappingsForDeviceType(PhysicalDeviceType physicalDeviceType) {
    for (const auto& [bitmask, button] : GetAllButtons()) {
        button->ClearAllButtonMappingsForDeviceType(physicalDeviceType);
    }
    mLeftStick->ClearAllMappingsForDeviceType(physicalDeviceType);
    mRightStick->ClearAllMappingsForDeviceType(physicalDeviceType);
    // The gyro holds a single mapping instead of a table, so its device type is compared here
    // before clearing.
    const auto gyroMapping = mGyro->GetGyroMapping();
    if (gyroMapping != nullptr && gyroMapping->GetPhysicalDeviceType() == physicalDeviceType) {
        mGyro->ClearGyroMapping();
    }
    mRumble->ClearAllMappingsForDeviceType(physicalDeviceType);
    mLED->ClearAllMappingsForDeviceType(physicalDeviceType);
}

// Adds to the present mappings without clearing them first. Gyro and LED take no part, so they
// stay unmapped until the user sets them.
void Controller::AddDefaultMappings(PhysicalDeviceType physicalDeviceType) {
    for (const auto& [bitmask, button] : GetAllButtons()) {
        button->AddDefaultMappings(physicalDeviceType);
    }
    mLeftStick->AddDefaultMappings(physicalDeviceType);
    mRightStick->AddDefaultMappings(physicalDeviceType);
    mRumble->AddDefaultMappings(physicalDeviceType);

    const auto variables = ContextConsoleVariables();
    if (variables != nullptr) {
        // Set for any device type, even one that brought no mapping. From then on the deck reloads
        // this port instead of adding defaults.
        variables->SetInteger(HasConfigVariableName(mPortIndex).c_str(), 1);
        variables->Save();
    }
}

// Buttons and gyro drop what they hold in memory first, so mappings that were not saved are lost.
void Controller::ReloadAllMappingsFromConfig() {
    for (const auto& [bitmask, button] : GetAllButtons()) {
        button->ReloadAllMappingsFromConfig();
    }
    mLeftStick->ReloadAllMappingsFromConfig();
    mRightStick->ReloadAllMappingsFromConfig();
    mGyro->ReloadGyroMappingFromConfig();
    mRumble->ReloadAllMappingsFromConfig();
    mLED->ReloadAllMappingsFromConfig();
}

bool Controller::ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode) {
    bool handled = false;
    for (const auto& [bitmask, button] : GetAllButtons()) {
        // One key may be bound to several buttons and a stick direction. Calling before the ||
        // lets each of them see the event, key releases included, even after another has used it.
        handled = button->ProcessKeyboardEvent(eventType, scancode) || handled;
    }
    handled = mLeftStick->ProcessKeyboardEvent(eventType, scancode) || handled;
    handled = mRightStick->ProcessKeyboardEvent(eventType, scancode) || handled;
    return handled;
}

bool Controller::ProcessMouseButtonEvent(bool isPressed, MouseBtn button) {
    bool handled = false;
    for (const auto& [bitmask, controllerButton] : GetAllButtons()) {
        // As with keys, no component is skipped once the event is handled.
        handled = controllerButton->ProcessMouseButtonEvent(isPressed, button) || handled;
    }
    handled = mLeftStick->ProcessMouseButtonEvent(isPressed, button) || handled;
    handled = mRightStick->ProcessMouseButtonEvent(isPressed, button) || handled;
    return handled;
}

bool Controller::HasMappingsForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType) {
    for (const auto& [bitmask, button] : GetAllButtons()) {
        if (button->HasMappingsForPhysicalDeviceType(physicalDeviceType)) {
            return true;
        }
    }
    // These are plain queries, so unlike in the event methods the || may stop at the first match.
    return mLeftStick->HasMappingsForPhysicalDeviceType(physicalDeviceType) ||
           mRightStick->HasMappingsForPhysicalDeviceType(physicalDeviceType) ||
           mGyro->HasMappingForPhysicalDeviceType(physicalDeviceType) ||
           mRumble->HasMappingsForPhysicalDeviceType(physicalDeviceType) ||
           mLED->HasMappingsForPhysicalDeviceType(physicalDeviceType);
}

// The order is buttons, left stick, right stick, gyro, rumble, LED. The list shares ownership, so
// its mappings stay alive even if a component is cleared while the caller walks it; removing
// entries from the list changes no component.
std::vector<std::shared_ptr<ControllerMapping>> Controller::GetAllMappings() {
    std::vector<std::shared_ptr<ControllerMapping>> mappings;
    for (const auto& [bitmask, button] : GetAllButtons()) {
        for (const auto& [id, mapping] : button->GetAllButtonMappings()) {
            mappings.push_back(mapping);
        }
    }
    for (const auto& stick : {mLeftStick, mRightStick}) {
        for (const auto& [direction, directionMappings] : stick->GetAllAxisDirectionMappings()) {
            for (const auto& [id, mapping] : directionMappings) {
                mappings.push_back(mapping);
            }
        }
    }
    // An unmapped gyro is left out, so it adds no null entry.
    if (const auto gyroMapping = mGyro->GetGyroMapping()) {
        mappings.push_back(gyroMapping);
    }
    for (const auto& [id, mapping] : mRumble->GetAllRumbleMappings()) {
        mappings.push_back(mapping);
    }
    for (const auto& [id, mapping] : mLED->GetAllLEDMappings()) {
        mappings.push_back(mapping);
    }
    return mappings;
}

}  // namespace Vuri
