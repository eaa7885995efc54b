#pragma once
// A port's controller. It holds no components yet, so it uses no event and reloading or adding
// defaults adds nothing; whether its port has stored mappings comes from ".Controllers.Port<n>.HasConfig".
#include <cstdint>

#include "vuri/controller/controldevice/ControlDevice.h"
#include "vuri/controller/controldevice/controller/mapping/ControllerInputTypes.h"

namespace Vuri {

class Controller : public ControlDevice {
public:
    explicit Controller(uint8_t portIndex) : ControlDevice(portIndex) {}
    ~Controller() override = default;

    bool HasConfig();
    void ReloadAllMappingsFromConfig() {}
    void AddDefaultMappings(PhysicalDeviceType /*type*/) {}
    bool ProcessKeyboardEvent(KbEventType /*eventType*/, KbScancode /*scancode*/) { return false; }
    bool ProcessMouseButtonEvent(bool /*isPressed*/, MouseBtn /*button*/) { return false; }
};

}  // namespace Vuri
