/*
 * Lets a gamepad button push one direction of a port's stick all the way. The button is polled
 * straight from SDL on each read, so no pressed state is kept between calls. The config record is
 * keyed by port, stick, direction and button number.
 */
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLButtonToAxisDirectionMapping.h"

#include "vuri/controller/controldevice/controller/mapping/MappingRecord.h"
#include "vuri/controller/controldevice/controller/mapping/MappingServices.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLGamepadReads.h"
#include "vuri/utils/StringHelper.h"

namespace Vuri {

SDLButtonToAxisDirectionMapping::SDLButtonToAxisDirectionMapping(uint8_t portIndex, StickIndex stickIndex,
                                                                 Direction direction, int sdlControllerButton)
    : ControllerInputMapping(PhysicalDeviceType::SDLGamepad),
      ControllerAxisDirectionMapping(PhysicalDeviceType::SDLGamepad, portIndex, stickIndex, direction),
      SDLButtonToAnyMapping(sdlControllerButton) {}

float SDLButtonToAxisDirectionMapping::GetNormalizedAxisDirectionValue() {
    if (GamepadInputBlockedForMappings()) {
        return 0.0f;
    }
    // One gamepad holding the button is enough, and the loop stops there because further ones
    // could not raise the value. A port without gamepads falls through to 0.
    for (const auto& [instanceId, gamepad] : GamepadsOfPort(mPortIndex)) {
        // The helper reports a button number outside SDL's range as released, so a record with
        // such a number loads but does nothing.
        if (SDLGamepadButtonDown(gamepad, mControllerButton)) {
            return kMaxAxisRange;
        }
    }
    return 0.0f;
}

// Port 0, stick 1, direction 0 and button 11 give "P0-S1-D0-SDLB11".
std::string SDLButtonToAxisDirectionMapping::GetAxisDirectionMappingId() {
    return StringHelper::Sprintf("P%d-S%d-D%d-SDLB%d", mPortIndex, static_cast<int>(mStickIndex),
                                 static_cast<int>(mDirection), mControllerButton);
}

void SDLButtonToAxisDirectionMapping::SaveToConfig() {
    SaveMappingRecord(MappingRecordKind::AxisDirection, GetAxisDirectionMappingId(), "SDLButtonToAxisDirectionMapping",
                      {{MappingField::Stick, static_cast<int32_t>(mStickIndex)},
                       {MappingField::Direction, static_cast<int32_t>(mDirection)},
                       {MappingField::SDLControllerButton, int32_t{mControllerButton}}});
}

// Keep these fields equal to the ones SaveToConfig writes.
void SDLButtonToAxisDirectionMapping::EraseFromConfig() {
    EraseMappingRecord(MappingRecordKind::AxisDirection, GetAxisDirectionMappingId(),
                       {MappingField::Stick, MappingField::Direction, MappingField::SDLControllerButton});
}

}  // namespace Vuri
