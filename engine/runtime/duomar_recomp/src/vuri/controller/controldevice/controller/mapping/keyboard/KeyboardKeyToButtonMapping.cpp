/*
 * Sets a pad button's bits while one keyboard key is held, and stores that link in the config
 * under an id made of port, bitmask and scancode.
 */
#include "vuri/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToButtonMapping.h"

#include "vuri/controller/controldevice/controller/mapping/MappingRecord.h"
#include "vuri/controller/controldevice/controller/mapping/MappingServices.h"
#include "vuri/utils/StringHelper.h"

namespace Vuri {

KeyboardKeyToButtonMapping::KeyboardKeyToButtonMapping(uint8_t portIndex, uint32_t bitmask, KbScancode scancode)
    : ControllerInputMapping(PhysicalDeviceType::Keyboard),
      KeyboardKeyToAnyMapping(scancode),
      ControllerButtonMapping(PhysicalDeviceType::Keyboard, portIndex, bitmask) {}

// Bits are only ever added, so several mappings can write to the same padButtons in turn; clearing
// it between polls is up to the caller.
void KeyboardKeyToButtonMapping::UpdatePad(uint32_t& padButtons) {
    if (mKeyPressed && !KeyboardInputBlockedForMappings()) {
        padButtons |= mBitmask;
    }
}

// The mask is printed in decimal: port 0, mask 0x8000 and scancode 44 give "P0-B32768-KB44".
std::string KeyboardKeyToButtonMapping::GetButtonMappingId() {
    return StringHelper::Sprintf("P%d-B%d-KB%d", mPortIndex, static_cast<int>(mBitmask), mKeyboardScancode);
}

void KeyboardKeyToButtonMapping::SaveToConfig() {
    SaveMappingRecord(MappingRecordKind::Button, GetButtonMappingId(), "KeyboardKeyToButtonMapping",
                      {{MappingField::Bitmask, static_cast<int32_t>(mBitmask)},
                       {MappingField::KeyboardScancode, static_cast<int32_t>(mKeyboardScancode)}});
}

// The id is rebuilt from current members, so it matches the saved record only while they are
// unchanged.
void KeyboardKeyToButtonMapping::EraseFromConfig() {
    EraseMappingRecord(MappingRecordKind::Button, GetButtonMappingId(),
                       {MappingField::Bitmask, MappingField::KeyboardScancode});
}

}  // namespace Vuri
