#pragma once
// One half of an SDL gamepad axis that presses button bits once it passes a threshold
// ("P%d-B%d-SDLA%d-AD%s"): the global stick threshold for stick axes, the trigger threshold for
// trigger axes, 25 % for any other axis, each in percent of 32767 and compared strictly.
#include <cstdint>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLAxisDirectionToAnyMapping.h"

namespace Vuri {

class SDLAxisDirectionToButtonMapping final : public ControllerButtonMapping, public SDLAxisDirectionToAnyMapping {
public:
    SDLAxisDirectionToButtonMapping(uint8_t portIndex, uint32_t bitmask, int sdlControllerAxis, int axisDirection);

    std::string GetButtonMappingId() override;
    void UpdatePad(uint32_t& padButtons) override;
    MappingType GetMappingType() override { return MappingType::SDL; }
    void SaveToConfig() override;
    void EraseFromConfig() override;

private:
    float ThresholdValue() const;
};

}  // namespace Vuri
