#pragma once
// A mouse button that deflects one stick direction fully while it is held ("P%d-S%d-D%d-MOUSE%d").
#include <cstdint>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseButtonToAnyMapping.h"

namespace Vuri {

class MouseButtonToAxisDirectionMapping final : public MouseButtonToAnyMapping, public ControllerAxisDirectionMapping {
public:
    MouseButtonToAxisDirectionMapping(uint8_t portIndex, StickIndex stickIndex, Direction direction, MouseBtn button);

    // kMaxAxisRange while the button is held and the mouse is not blocked for the game, else 0.
    float GetNormalizedAxisDirectionValue() override;
    std::string GetAxisDirectionMappingId() override;
    MappingType GetMappingType() override { return MappingType::Mouse; }
    void SaveToConfig() override;
    void EraseFromConfig() override;
};

}  // namespace Vuri
