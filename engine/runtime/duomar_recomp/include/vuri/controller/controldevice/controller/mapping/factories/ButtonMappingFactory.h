#pragma once
// Button mappings from their configuration records, from the deck's default tables and from the input
// held when a binding is asked for. A record that fails its checks is refused (its record-key variable
// is cleared and saved); one of a class that is not a button class is ignored. Nothing here writes a
// mapping's record: the component that keeps the mapping does.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vuri/controller/controldevice/controller/mapping/ControllerButtonMapping.h"

namespace Vuri {

class ButtonMappingFactory {
public:
    // Refused: bitmask 0 whatever the class, an SDL button of -1, an SDL axis of -1 or an axis direction
    // other than -1 and 1, a wheel direction outside left, right, up and down.
    static std::shared_ptr<ControllerButtonMapping> CreateButtonMappingFromConfig(uint8_t portIndex, std::string id);

    static std::vector<std::shared_ptr<ControllerButtonMapping>> CreateDefaultKeyboardButtonMappings(uint8_t portIndex,
                                                                                                     uint32_t bitmask);
    // The SDL buttons of the bitmask's entry first, then its axis directions.
    static std::vector<std::shared_ptr<ControllerButtonMapping>> CreateDefaultSDLButtonMappings(uint8_t portIndex,
                                                                                                uint32_t bitmask);

    // A button held on any of the port's gamepads, else an axis beyond 0.7 of full range; none otherwise.
    static std::shared_ptr<ControllerButtonMapping> CreateButtonMappingFromSDLInput(uint8_t portIndex,
                                                                                    uint32_t bitmask);
    // The wheel's horizontal direction of the last poll, else its vertical one; none when it did not turn.
    static std::shared_ptr<ControllerButtonMapping> CreateButtonMappingFromMouseWheelInput(uint8_t portIndex,
                                                                                           uint32_t bitmask);
};

}  // namespace Vuri
