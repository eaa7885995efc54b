#pragma once
// A wheel direction that deflects one stick direction fully while the wheel handler's buffer still
// holds motion that way ("P%d-S%d-D%d-WHEEL%d").
#include <cstdint>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseWheelToAnyMapping.h"

namespace Vuri {

class MouseWheelToAxisDirectionMapping final : public MouseWheelToAnyMapping, public ControllerAxisDirectionMapping {
public:
    MouseWheelToAxisDirectionMapping(uint8_t portIndex, StickIndex stickIndex, Direction direction,
                                     WheelDirection wheelDirection);

    float GetNormalizedAxisDirectionValue() override;
    std::string GetAxisDirectionMappingId() override;
    MappingType GetMappingType() override { return MappingType::Mouse; }
    void SaveToConfig() override;
    void EraseFromConfig() override;
};

}  // namespace Vuri
