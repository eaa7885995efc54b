/*
 * Adds a pad button's bits while a mouse button is held and mouse input is not blocked, and keeps
 * the link in the config by port, bitmask and button.
 */
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseButtonToButtonMapping.h"

#include "vuri/controller/controldevice/controller/mapping/MappingRecord.h"
#include "vuri/controller/controldevice/controller/mapping/MappingServices.h"
#include "vuri/utils/StringHelper.h"

namespace Vuri {

MouseButtonToButtonMapping::MouseButtonToButtonMapping(uint8_t portIndex, uint32_t bitmask, MouseBtn button)
    : ControllerInputMapping(PhysicalDeviceType::Mouse),
      MouseButtonToAnyMapping(button),
      ControllerButtonMapping(PhysicalDeviceType::Mouse, portIndex, bitmask) {}

// A released or blocked button leaves padButtons untouched, so bits set by another mapping
// survive.
void MouseButtonToButtonMapping::UpdatePad(uint32_t& padButtons) {
    if (mButtonPressed && !MouseInputBlockedForMappings()) {
        padButtons |= mBitmask;
    }
}

// Port 0, mask 16 and button 1 give "P0-B16-MOUSE1".
std::string MouseButtonToButtonMapping::GetButtonMappingId() {
    return StringHelper::Sprintf("P%d-B%d-MOUSE%d", mPortIndex, static_cast<int>(mBitmask), mButton);
}

// The braces around mButton allow no narrowing, so a button type too wide for int32_t would fail
// to compile.
void MouseButtonToButtonMapping::SaveToConfig() {
    SaveMappingRecord(
        MappingRecordKind::Button, GetButtonMappingId(), "MouseButtonToButtonMapping",
        {{MappingField::Bitmask, static_cast<int32_t>(mBitmask)}, {MappingField::MouseButton, int32_t{mButton}}});
}

void MouseButtonToButtonMapping::EraseFromConfig() {
    EraseMappingRecord(MappingRecordKind::Button, GetButtonMappingId(),
                       {MappingField::Bitmask, MappingField::MouseButton});
}

}  // namespace Vuri
