#pragma once
// A mouse button that presses button bits of a port's controller while it is held ("P%d-B%d-MOUSE%d").
#include <cstdint>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseButtonToAnyMapping.h"

namespace Vuri {

class MouseButtonToButtonMapping final : public MouseButtonToAnyMapping, public ControllerButtonMapping {
public:
    MouseButtonToButtonMapping(uint8_t portIndex, uint32_t bitmask, MouseBtn button);

    // ORs the bitmask in while the button is held and the mouse is not blocked for the game.
    void UpdatePad(uint32_t& padButtons) override;
    MappingType GetMappingType() override { return MappingType::Mouse; }
    std::string GetButtonMappingId() override;
    void SaveToConfig() override;
    void EraseFromConfig() override;
};

}  // namespace Vuri
