#pragma once
// LED mappings from their configuration records and from a gamepad with an LED that shows input when
// a binding is asked for.
#include <cstdint>
#include <memory>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerLEDMapping.h"

namespace Vuri {

class LEDMappingFactory {
public:
    // Refused, whatever the class: a colour source outside 0 to 2 (an absent one reads -1).
    static std::shared_ptr<ControllerLEDMapping> CreateLEDMappingFromConfig(uint8_t portIndex, const std::string& id);
    // Off, with black as its saved colour.
    static std::shared_ptr<ControllerLEDMapping> CreateLEDMappingFromSDLInput(uint8_t portIndex);
};

}  // namespace Vuri
