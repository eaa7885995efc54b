/*
 * Lets a mouse button push one direction of a port's stick all the way. Button events handled by
 * the base class set mButtonPressed, and polling turns that flag into an axis value unless mouse
 * input is blocked. The config record is keyed by port, stick, direction and button.
 */
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseButtonToAxisDirectionMapping.h"

#include "vuri/controller/controldevice/controller/mapping/MappingRecord.h"
#include "vuri/controller/controldevice/controller/mapping/MappingServices.h"
#include "vuri/utils/StringHelper.h"

namespace Vuri {

MouseButtonToAxisDirectionMapping::MouseButtonToAxisDirectionMapping(uint8_t portIndex, StickIndex stickIndex,
                                                                     Direction direction, MouseBtn button)
    : ControllerInputMapping(PhysicalDeviceType::Mouse),
      MouseButtonToAnyMapping(button),
      ControllerAxisDirectionMapping(PhysicalDeviceType::Mouse, portIndex, stickIndex, direction) {}

// There is no partial value: the result is either 0 or kMaxAxisRange.
float MouseButtonToAxisDirectionMapping::GetNormalizedAxisDirectionValue() {
    if (MouseInputBlockedForMappings()) {
        return 0.0f;
    }
    return mButtonPressed ? kMaxAxisRange : 0.0f;
}

// Port 1, stick 0, direction 3 and button 2 give "P1-S0-D3-MOUSE2"; the MOUSE part keeps it apart
// from a keyboard id with the same numbers.
std::string MouseButtonToAxisDirectionMapping::GetAxisDirectionMappingId() {
    return StringHelper::Sprintf("P%d-S%d-D%d-MOUSE%d", mPortIndex, static_cast<int>(mStickIndex),
                                 static_cast<int>(mDirection), mButton);
}

void MouseButtonToAxisDirectionMapping::SaveToConfig() {
    SaveMappingRecord(MappingRecordKind::AxisDirection, GetAxisDirectionMappingId(),
                      "MouseButtonToAxisDirectionMapping",
                      {{MappingField::Stick, static_cast<int32_t>(mStickIndex)},
                       {MappingField::Direction, static_cast<int32_t>(mDirection)},
                       {MappingField::MouseButton, int32_t{mButton}}});
}

// The fields must stay the same as those in SaveToConfig, or the two no longer cover the same
// record.
void MouseButtonToAxisDirectionMapping::EraseFromConfig() {
    EraseMappingRecord(MappingRecordKind::AxisDirection, GetAxisDirectionMappingId(),
                       {MappingField::Stick, MappingField::Direction, MappingField::MouseButton});
}

}  // namespace Vuri
