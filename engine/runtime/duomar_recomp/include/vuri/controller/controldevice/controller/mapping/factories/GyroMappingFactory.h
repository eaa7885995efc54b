#pragma once
// Gyro mappings from their configuration records and from a gamepad with a gyroscope that shows input
// when a binding is asked for.
#include <cstdint>
#include <memory>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerGyroMapping.h"

namespace Vuri {

class GyroMappingFactory {
public:
    // Refused, whatever the class: a sensitivity outside 0.0 to 1.0 (an absent one reads 2.0).
    static std::shared_ptr<ControllerGyroMapping> CreateGyroMappingFromConfig(uint8_t portIndex, const std::string& id);
    // Full sensitivity, calibrated at once on the gamepad at rest.
    static std::shared_ptr<ControllerGyroMapping> CreateGyroMappingFromSDLInput(uint8_t portIndex);
};

}  // namespace Vuri
