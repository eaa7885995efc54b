/*
 * Feeds one half of a gamepad axis into one direction of a port's stick, keeping the analog
 * amount. Every gamepad of the port is read and the strongest deflection wins, unless gamepad
 * input is blocked. The config record is keyed by port, stick, direction, SDL axis and axis sign.
 */
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLAxisDirectionToAxisDirectionMapping.h"

#include <cmath>

#include "vuri/controller/controldevice/controller/mapping/MappingRecord.h"
#include "vuri/controller/controldevice/controller/mapping/MappingServices.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLGamepadReads.h"
#include "vuri/utils/StringHelper.h"

namespace Vuri {

SDLAxisDirectionToAxisDirectionMapping::SDLAxisDirectionToAxisDirectionMapping(uint8_t portIndex, StickIndex stickIndex,
                                                                               Direction direction,
                                                                               int sdlControllerAxis, int axisDirection)
    : ControllerInputMapping(PhysicalDeviceType::SDLGamepad),
      ControllerAxisDirectionMapping(PhysicalDeviceType::SDLGamepad, portIndex, stickIndex, direction),
      SDLAxisDirectionToAnyMapping(sdlControllerAxis, axisDirection) {}

float SDLAxisDirectionToAxisDirectionMapping::GetNormalizedAxisDirectionValue() {
    if (GamepadInputBlockedForMappings()) {
        return 0.0f;
    }
    // Starting from 0 gives a neutral result when the port has no gamepad or all of them point the
    // other way.
    float largest = 0.0f;
    for (const auto& [instanceId, gamepad] : GamepadsOfPort(mPortIndex)) {
        const Sint16 value = SDLGamepadAxisValue(gamepad, mControllerAxis);
        // The sign has to be tested before fabs below removes it; otherwise pushing left would
        // also drive a mapping for right. A value of 0 passes and changes nothing.
        if ((mAxisDirection == 1 && value < 0) || (mAxisDirection == -1 && value > 0)) {
            continue;  // the other half of the axis
        }
        // Scales SDL's range so that 32767 becomes kMaxAxisRange; a value of -16384 on a negative
        // mapping gives about half of it. Taking the maximum keeps two gamepads from adding up
        // beyond full deflection.
        largest = std::fmax(largest, std::fabs(static_cast<float>(value) * kMaxAxisRange / 32767.0f));
    }
    return largest;
}

std::string SDLAxisDirectionToAxisDirectionMapping::GetAxisDirectionMappingId() {
    return StringHelper::Sprintf("P%d-S%d-D%d-SDLA%d-AD%s", mPortIndex, static_cast<int>(mStickIndex),
                                 static_cast<int>(mDirection), mControllerAxis, AxisDirectionIdMark(mAxisDirection));
}

void SDLAxisDirectionToAxisDirectionMapping::SaveToConfig() {
    SaveMappingRecord(MappingRecordKind::AxisDirection, GetAxisDirectionMappingId(),
                      "SDLAxisDirectionToAxisDirectionMapping",
                      {{MappingField::Stick, static_cast<int32_t>(mStickIndex)},
                       {MappingField::Direction, static_cast<int32_t>(mDirection)},
                       {MappingField::SDLControllerAxis, int32_t{mControllerAxis}},
                       {MappingField::AxisDirection, int32_t{mAxisDirection}}});
}

// All four fields written by SaveToConfig are named here, the axis and its sign being separate
// fields.
void SDLAxisDirectionToAxisDirectionMapping::EraseFromConfig() {
    EraseMappingRecord(
        MappingRecordKind::AxisDirection, GetAxisDirectionMappingId(),
        {MappingField::Stick, MappingField::Direction, MappingField::SDLControllerAxis, MappingField::AxisDirection});
}

}  // namespace Vuri
