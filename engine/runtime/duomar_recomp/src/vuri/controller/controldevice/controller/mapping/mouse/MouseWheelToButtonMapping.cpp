/*
 * Adds a pad button's bits when the wheel moves in the mapped direction. The directions come from
 * the shared WheelHandler as its last Update left them. The config record is keyed by port,
 * bitmask and wheel direction.
 */
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseWheelToButtonMapping.h"

#include "vuri/controller/controldevice/controller/mapping/MappingRecord.h"
#include "vuri/controller/controldevice/controller/mapping/MappingServices.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/WheelHandler.h"
#include "vuri/utils/StringHelper.h"

namespace Vuri {

MouseWheelToButtonMapping::MouseWheelToButtonMapping(uint8_t portIndex, uint32_t bitmask, WheelDirection wheelDirection)
    : ControllerInputMapping(PhysicalDeviceType::Mouse),
      MouseWheelToAnyMapping(wheelDirection),
      ControllerButtonMapping(PhysicalDeviceType::Mouse, portIndex, bitmask) {}

void MouseWheelToButtonMapping::UpdatePad(uint32_t& padButtons) {
    if (MouseInputBlockedForMappings()) {
        return;
    }
    // These are the unbuffered directions, so the press ends with the first Update that sees no
    // movement, while a stick mapping may stay pushed for longer.
    const WheelDirectionPair directions = WheelHandler::GetInstance()->GetDirections();
    // The wheel can move on both axes in one update, so the mapped direction is compared with
    // each.
    if (mWheelDirection == directions.x || mWheelDirection == directions.y) {
        padButtons |= mBitmask;
    }
}

std::string MouseWheelToButtonMapping::GetButtonMappingId() {
    return StringHelper::Sprintf("P%d-B%d-WHEEL%d", mPortIndex, static_cast<int>(mBitmask),
                                 static_cast<int>(mWheelDirection));
}

void MouseWheelToButtonMapping::SaveToConfig() {
    SaveMappingRecord(MappingRecordKind::Button, GetButtonMappingId(), "MouseWheelToButtonMapping",
                      {{MappingField::Bitmask, static_cast<int32_t>(mBitmask)},
                       {MappingField::WheelDirection, static_cast<int32_t>(mWheelDirection)}});
}

// Covers the two fields that SaveToConfig writes, under the same id.
void MouseWheelToButtonMapping::EraseFromConfig() {
    EraseMappingRecord(MappingRecordKind::Button, GetButtonMappingId(),
                       {MappingField::Bitmask, MappingField::WheelDirection});
}

}  // namespace Vuri
