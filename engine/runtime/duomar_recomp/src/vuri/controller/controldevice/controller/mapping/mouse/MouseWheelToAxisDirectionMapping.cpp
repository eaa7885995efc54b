/*
 * Makes scrolling the mouse wheel one way push a port's stick fully in one direction. The value
 * comes from the buffer of the shared WheelHandler, whose Update must run for scrolling to appear
 * here and to fade again. The config record is keyed by port, stick, direction and wheel
 * direction.
 */
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseWheelToAxisDirectionMapping.h"

#include "vuri/controller/controldevice/controller/mapping/MappingRecord.h"
#include "vuri/controller/controldevice/controller/mapping/MappingServices.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/WheelHandler.h"
#include "vuri/utils/StringHelper.h"

namespace Vuri {

MouseWheelToAxisDirectionMapping::MouseWheelToAxisDirectionMapping(uint8_t portIndex, StickIndex stickIndex,
                                                                   Direction direction, WheelDirection wheelDirection)
    : ControllerInputMapping(PhysicalDeviceType::Mouse),
      MouseWheelToAnyMapping(wheelDirection),
      ControllerAxisDirectionMapping(PhysicalDeviceType::Mouse, portIndex, stickIndex, direction) {}

// Any positive buffered amount counts as full deflection, so the buffer sets how long the push
// lasts, not how strong it is. One update with a wheel step of 3 gives a buffer of 3, then 2, 1
// and 0 on idle updates, so the stick is held through three updates.
float MouseWheelToAxisDirectionMapping::GetNormalizedAxisDirectionValue() {
    if (MouseInputBlockedForMappings()) {
        return 0.0f;
    }
    return WheelHandler::GetInstance()->GetBufferedDirectionValue(mWheelDirection) > 0.0f ? kMaxAxisRange : 0.0f;
}

// Port 0, stick 0, direction 1 and wheel direction 2 give "P0-S0-D1-WHEEL2".
std::string MouseWheelToAxisDirectionMapping::GetAxisDirectionMappingId() {
    return StringHelper::Sprintf("P%d-S%d-D%d-WHEEL%d", mPortIndex, static_cast<int>(mStickIndex),
                                 static_cast<int>(mDirection), static_cast<int>(mWheelDirection));
}

void MouseWheelToAxisDirectionMapping::SaveToConfig() {
    SaveMappingRecord(MappingRecordKind::AxisDirection, GetAxisDirectionMappingId(), "MouseWheelToAxisDirectionMapping",
                      {{MappingField::Stick, static_cast<int32_t>(mStickIndex)},
                       {MappingField::Direction, static_cast<int32_t>(mDirection)},
                       {MappingField::WheelDirection, static_cast<int32_t>(mWheelDirection)}});
}

void MouseWheelToAxisDirectionMapping::EraseFromConfig() {
    EraseMappingRecord(MappingRecordKind::AxisDirection, GetAxisDirectionMappingId(),
                       {MappingField::Stick, MappingField::Direction, MappingField::WheelDirection});
}

}  // namespace Vuri
