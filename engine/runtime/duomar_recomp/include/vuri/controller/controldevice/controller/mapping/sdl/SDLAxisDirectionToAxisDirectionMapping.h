#pragma once
// One half of an SDL gamepad axis that deflects one stick direction in proportion
// ("P%d-S%d-D%d-SDLA%d-AD%s"): the largest magnitude among the port's gamepads, scaled so that 32767
// gives kMaxAxisRange (-32768 gives slightly more). The other half reads 0. Dead zone, sensitivity and
// notch snapping are the stick component's.
#include <cstdint>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLAxisDirectionToAnyMapping.h"

namespace Vuri {

class SDLAxisDirectionToAxisDirectionMapping final : public ControllerAxisDirectionMapping,
                                                     public SDLAxisDirectionToAnyMapping {
public:
    SDLAxisDirectionToAxisDirectionMapping(uint8_t portIndex, StickIndex stickIndex, Direction direction,
                                           int sdlControllerAxis, int axisDirection);

    float GetNormalizedAxisDirectionValue() override;
    MappingType GetMappingType() override { return MappingType::SDL; }
    std::string GetAxisDirectionMappingId() override;
    void SaveToConfig() override;
    void EraseFromConfig() override;
};

}  // namespace Vuri
