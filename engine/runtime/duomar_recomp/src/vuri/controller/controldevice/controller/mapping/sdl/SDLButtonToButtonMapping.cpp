/*
 * Passes a gamepad button on to a pad button. Each poll asks SDL for the button on the port's
 * gamepads and adds the bitmask if one of them holds it. The config record is keyed by port,
 * bitmask and button number.
 */
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLButtonToButtonMapping.h"

#include "vuri/controller/controldevice/controller/mapping/MappingRecord.h"
#include "vuri/controller/controldevice/controller/mapping/MappingServices.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLGamepadReads.h"
#include "vuri/utils/StringHelper.h"

namespace Vuri {

SDLButtonToButtonMapping::SDLButtonToButtonMapping(uint8_t portIndex, uint32_t bitmask, int sdlControllerButton)
    : ControllerInputMapping(PhysicalDeviceType::SDLGamepad),
      SDLButtonToAnyMapping(sdlControllerButton),
      ControllerButtonMapping(PhysicalDeviceType::SDLGamepad, portIndex, bitmask) {}

void SDLButtonToButtonMapping::UpdatePad(uint32_t& padButtons) {
    // Returning here leaves padButtons as the caller passed it, including bits from other
    // mappings.
    if (GamepadInputBlockedForMappings()) {
        return;
    }
    for (const auto& [instanceId, gamepad] : GamepadsOfPort(mPortIndex)) {
        if (SDLGamepadButtonDown(gamepad, mControllerButton)) {
            padButtons |= mBitmask;
            // The bits are already set, so the other gamepads need not be asked.
            return;
        }
    }
}

// Port 0, mask 32768 and button 0 give "P0-B32768-SDLB0".
std::string SDLButtonToButtonMapping::GetButtonMappingId() {
    return StringHelper::Sprintf("P%d-B%d-SDLB%d", mPortIndex, static_cast<int>(mBitmask), mControllerButton);
}

void SDLButtonToButtonMapping::SaveToConfig() {
    SaveMappingRecord(MappingRecordKind::Button, GetButtonMappingId(), "SDLButtonToButtonMapping",
                      {{MappingField::Bitmask, static_cast<int32_t>(mBitmask)},
                       {MappingField::SDLControllerButton, int32_t{mControllerButton}}});
}

void SDLButtonToButtonMapping::EraseFromConfig() {
    EraseMappingRecord(MappingRecordKind::Button, GetButtonMappingId(),
                       {MappingField::Bitmask, MappingField::SDLControllerButton});
}

}  // namespace Vuri
