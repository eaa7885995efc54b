#pragma once
// The LEDs of a port's gamepads ("P%d"): black for colour source 0, the saved colour for 1, the colour
// asked for otherwise. Gamepads without an LED are skipped; blocking does not apply.
#include <cstdint>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerLEDMapping.h"

namespace Vuri {

class SDLLEDMapping final : public ControllerLEDMapping {
public:
    SDLLEDMapping(uint8_t portIndex, uint8_t colorSource, Color_RGB8 savedColor);

    std::string GetPhysicalDeviceName() override { return "SDL Gamepad"; }
    void SetLEDColor(Color_RGB8 color) override;
    std::string GetLEDMappingId() override;
    void SaveToConfig() override;
    void EraseFromConfig() override;
};

}  // namespace Vuri
