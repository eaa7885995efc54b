#pragma once
// Stick-direction mappings from their configuration records, from the deck's default tables and from
// the input held when a binding is asked for. The stick always comes from the caller, never from the
// record. Refused records have their record-key variable cleared and saved; a class that is not a
// stick-direction class is ignored before any other field is read.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vuri/controller/controldevice/controller/mapping/ControllerAxisDirectionMapping.h"

namespace Vuri {

class AxisDirectionMappingFactory {
public:
    // Refused: a direction outside 0 to 3, an SDL button or axis of -1, an axis direction other than -1
    // and 1, a wheel direction outside left, right, up and down.
    static std::shared_ptr<ControllerAxisDirectionMapping> CreateAxisDirectionMappingFromConfig(uint8_t portIndex,
                                                                                                StickIndex stickIndex,
                                                                                                std::string id);

    static std::vector<std::shared_ptr<ControllerAxisDirectionMapping>> CreateDefaultKeyboardAxisDirectionMappings(
        uint8_t portIndex, StickIndex stickIndex);
    // The stick's SDL buttons first, then its SDL axis directions.
    static std::vector<std::shared_ptr<ControllerAxisDirectionMapping>> CreateDefaultSDLAxisDirectionMappings(
        uint8_t portIndex, StickIndex stickIndex);

    static std::shared_ptr<ControllerAxisDirectionMapping> CreateAxisDirectionMappingFromSDLInput(uint8_t portIndex,
                                                                                                  StickIndex stickIndex,
                                                                                                  Direction direction);
    static std::shared_ptr<ControllerAxisDirectionMapping> CreateAxisDirectionMappingFromMouseWheelInput(
        uint8_t portIndex, StickIndex stickIndex, Direction direction);
};

}  // namespace Vuri
