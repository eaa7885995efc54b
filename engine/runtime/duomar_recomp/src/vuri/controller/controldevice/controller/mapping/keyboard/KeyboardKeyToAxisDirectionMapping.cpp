/*
 * Turns one keyboard key into full or zero deflection of one direction of a port's stick. Reads
 * combine the pressed state kept by the key base class with a check for blocked keyboard input.
 * Saving and erasing meet through the same id, built from port, stick, direction and scancode.
 */
#include "vuri/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToAxisDirectionMapping.h"

#include "vuri/controller/controldevice/controller/mapping/MappingRecord.h"
#include "vuri/controller/controldevice/controller/mapping/MappingServices.h"
#include "vuri/utils/StringHelper.h"

namespace Vuri {

KeyboardKeyToAxisDirectionMapping::KeyboardKeyToAxisDirectionMapping(uint8_t portIndex, StickIndex stickIndex,
                                                                     Direction direction, KbScancode scancode)
    : ControllerInputMapping(PhysicalDeviceType::Keyboard),
      KeyboardKeyToAnyMapping(scancode),
      ControllerAxisDirectionMapping(PhysicalDeviceType::Keyboard, portIndex, stickIndex, direction) {}

float KeyboardKeyToAxisDirectionMapping::GetNormalizedAxisDirectionValue() {
    // The block is tested on each read and mKeyPressed is not cleared, so a key still marked
    // pressed counts again as soon as the block ends.
    if (KeyboardInputBlockedForMappings()) {
        return 0.0f;
    }
    return mKeyPressed ? kMaxAxisRange : 0.0f;
}

// Port 0, stick 1, direction 2 and scancode 30 give "P0-S1-D2-KB30".
std::string KeyboardKeyToAxisDirectionMapping::GetAxisDirectionMappingId() {
    return StringHelper::Sprintf("P%d-S%d-D%d-KB%d", mPortIndex, static_cast<int>(mStickIndex),
                                 static_cast<int>(mDirection), mKeyboardScancode);
}

void KeyboardKeyToAxisDirectionMapping::SaveToConfig() {
    SaveMappingRecord(MappingRecordKind::AxisDirection, GetAxisDirectionMappingId(),
                      "KeyboardKeyToAxisDirectionMapping",
                      {{MappingField::Stick, static_cast<int32_t>(mStickIndex)},
                       {MappingField::Direction, static_cast<int32_t>(mDirection)},
                       {MappingField::KeyboardScancode, static_cast<int32_t>(mKeyboardScancode)}});
}

// Lists the same three fields that SaveToConfig writes; change both lists together.
void KeyboardKeyToAxisDirectionMapping::EraseFromConfig() {
    EraseMappingRecord(MappingRecordKind::AxisDirection, GetAxisDirectionMappingId(),
                       {MappingField::Stick, MappingField::Direction, MappingField::KeyboardScancode});
}

}  // namespace Vuri
