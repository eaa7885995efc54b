#pragma once
// A port's virtual controller: one button per bitmask, two sticks, a gyro, rumble and an LED. It hands
// the mapping lifecycle and the key and mouse-button events on to its components, and records in
// ".Controllers.Port<n>.HasConfig" that its port has a stored mapping set. The game's controller
// writes the state into its pad record.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "vuri/controller/controldevice/ControlDevice.h"
#include "vuri/controller/controldevice/controller/ControllerButton.h"
#include "vuri/controller/controldevice/controller/ControllerGyro.h"
#include "vuri/controller/controldevice/controller/ControllerLED.h"
#include "vuri/controller/controldevice/controller/ControllerRumble.h"
#include "vuri/controller/controldevice/controller/ControllerStick.h"
#include "vuri/controller/controldevice/controller/mapping/ControllerInputTypes.h"
#include "vuri/controller/controldevice/controller/mapping/ControllerMapping.h"

namespace Vuri {

class Controller : public ControlDevice {
public:
    using Buttons = std::unordered_map<uint32_t, std::shared_ptr<ControllerButton>>;

    // A bitmask listed twice keeps the later button.
    Controller(uint8_t portIndex, std::vector<uint32_t> bitmasks);
    ~Controller() override;

    Buttons GetAllButtons() { return mButtons; }
    std::shared_ptr<ControllerButton> GetButton(uint32_t bitmask);
    std::shared_ptr<ControllerButton> GetButtonByBitmask(uint32_t bitmask) { return GetButton(bitmask); }
    std::shared_ptr<ControllerStick> GetLeftStick() { return mLeftStick; }
    std::shared_ptr<ControllerStick> GetRightStick() { return mRightStick; }
    std::shared_ptr<ControllerGyro> GetGyro() { return mGyro; }
    std::shared_ptr<ControllerRumble> GetRumble() { return mRumble; }
    std::shared_ptr<ControllerLED> GetLED() { return mLED; }
    uint8_t GetPortIndex() const { return mPortIndex; }

    bool HasConfig();
    void ClearAllMappings();
    void ClearAllMappingsForDeviceType(PhysicalDeviceType physicalDeviceType);
    // Marks the port as configured afterwards, whatever the components added.
    void AddDefaultMappings(PhysicalDeviceType physicalDeviceType);
    void ReloadAllMappingsFromConfig();
    // Every button and both sticks see the event; true when any of them used it.
    bool ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode);
    bool ProcessMouseButtonEvent(bool isPressed, MouseBtn button);
    bool HasMappingsForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType);
    // Buttons, left then right stick directions, the gyro's mapping, rumble, then LED mappings.
    std::vector<std::shared_ptr<ControllerMapping>> GetAllMappings();

    virtual void ReadToPad(void* pad) = 0;

private:
    Buttons mButtons;
    std::shared_ptr<ControllerStick> mLeftStick;
    std::shared_ptr<ControllerStick> mRightStick;
    std::shared_ptr<ControllerGyro> mGyro;
    std::shared_ptr<ControllerRumble> mRumble;
    std::shared_ptr<ControllerLED> mLED;
};

}  // namespace Vuri
