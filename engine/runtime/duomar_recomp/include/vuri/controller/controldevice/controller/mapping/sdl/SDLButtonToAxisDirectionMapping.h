#pragma once
// An SDL gamepad button that deflects one stick direction fully while any gamepad of the port holds it
// ("P%d-S%d-D%d-SDLB%d").
#include <cstdint>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLButtonToAnyMapping.h"

namespace Vuri {

class SDLButtonToAxisDirectionMapping final : public ControllerAxisDirectionMapping, public SDLButtonToAnyMapping {
public:
    SDLButtonToAxisDirectionMapping(uint8_t portIndex, StickIndex stickIndex, Direction direction,
                                    int sdlControllerButton);

    float GetNormalizedAxisDirectionValue() override;
    MappingType GetMappingType() override { return MappingType::SDL; }
    std::string GetAxisDirectionMappingId() override;
    void SaveToConfig() override;
    void EraseFromConfig() override;
};

}  // namespace Vuri
