#pragma once
// An SDL gamepad button that presses button bits while any gamepad of the port holds it
// ("P%d-B%d-SDLB%d").
#include <cstdint>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLButtonToAnyMapping.h"

namespace Vuri {

class SDLButtonToButtonMapping final : public SDLButtonToAnyMapping, public ControllerButtonMapping {
public:
    SDLButtonToButtonMapping(uint8_t portIndex, uint32_t bitmask, int sdlControllerButton);

    void UpdatePad(uint32_t& padButtons) override;
    MappingType GetMappingType() override { return MappingType::SDL; }
    std::string GetButtonMappingId() override;
    void SaveToConfig() override;
    void EraseFromConfig() override;
};

}  // namespace Vuri
