#pragma once
// A key that presses button bits of a port's controller while it is held ("P%d-B%d-KB%d").
#include <cstdint>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToAnyMapping.h"

namespace Vuri {

class KeyboardKeyToButtonMapping final : public KeyboardKeyToAnyMapping, public ControllerButtonMapping {
public:
    KeyboardKeyToButtonMapping(uint8_t portIndex, uint32_t bitmask, KbScancode scancode);

    // ORs the bitmask in while the key is held and the keyboard is not blocked for the game.
    void UpdatePad(uint32_t& padButtons) override;
    MappingType GetMappingType() override { return MappingType::Keyboard; }
    std::string GetButtonMappingId() override;
    void SaveToConfig() override;
    void EraseFromConfig() override;
};

}  // namespace Vuri
