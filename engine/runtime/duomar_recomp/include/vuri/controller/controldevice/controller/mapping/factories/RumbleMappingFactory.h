#pragma once
// Rumble mappings from their configuration records, the default set and a gamepad with rumble that
// shows input when a binding is asked for.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vuri/controller/controldevice/controller/mapping/ControllerRumbleMapping.h"

namespace Vuri {

class RumbleMappingFactory {
public:
    // Refused, whatever the class: either intensity outside 0 to 100 (an absent one reads -1).
    static std::shared_ptr<ControllerRumbleMapping> CreateRumbleMappingFromConfig(uint8_t portIndex,
                                                                                  const std::string& id);
    // One SDL rumble mapping at 50 % on both motors, whatever the device type.
    static std::vector<std::shared_ptr<ControllerRumbleMapping>> CreateDefaultSDLRumbleMappings(
        PhysicalDeviceType physicalDeviceType, uint8_t portIndex);
    static std::shared_ptr<ControllerRumbleMapping> CreateRumbleMappingFromSDLInput(uint8_t portIndex);
};

}  // namespace Vuri
