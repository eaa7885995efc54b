#pragma once
// A wheel direction that presses button bits in the poll in which the wheel turned that way
// ("P%d-B%d-WHEEL%d"). The hold buffer plays no part. Direction none matches an idle wheel, so such a
// mapping presses in every poll without motion.
#include <cstdint>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseWheelToAnyMapping.h"

namespace Vuri {

class MouseWheelToButtonMapping final : public MouseWheelToAnyMapping, public ControllerButtonMapping {
public:
    MouseWheelToButtonMapping(uint8_t portIndex, uint32_t bitmask, WheelDirection wheelDirection);

    void UpdatePad(uint32_t& padButtons) override;
    MappingType GetMappingType() override { return MappingType::Mouse; }
    std::string GetButtonMappingId() override;
    void SaveToConfig() override;
    void EraseFromConfig() override;
};

}  // namespace Vuri
