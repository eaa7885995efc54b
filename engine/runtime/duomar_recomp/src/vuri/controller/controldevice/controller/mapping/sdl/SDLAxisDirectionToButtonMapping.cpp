/*
 * Presses a pad button when one half of a gamepad axis passes a threshold. The threshold is a
 * percentage of full deflection, taken from the global SDL settings for sticks and triggers and
 * from a constant for other axes. The config record is keyed by port, bitmask, SDL axis and axis
 * sign.
 */
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLAxisDirectionToButtonMapping.h"

#include "vuri/controller/controldevice/controller/mapping/MappingRecord.h"
#include "vuri/controller/controldevice/controller/mapping/MappingServices.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLGamepadReads.h"
#include "vuri/controller/physicaldevice/GlobalSDLDeviceSettings.h"
#include "vuri/utils/StringHelper.h"

namespace Vuri {
namespace {

// Also serves sticks and triggers when the global settings are not available.
constexpr int32_t kOtherAxisThresholdPercentage = 25;

}  // namespace

SDLAxisDirectionToButtonMapping::SDLAxisDirectionToButtonMapping(uint8_t portIndex, uint32_t bitmask,
                                                                 int sdlControllerAxis, int axisDirection)
    : ControllerInputMapping(PhysicalDeviceType::SDLGamepad),
      ControllerButtonMapping(PhysicalDeviceType::SDLGamepad, portIndex, bitmask),
      SDLAxisDirectionToAnyMapping(sdlControllerAxis, axisDirection) {}

// Returns a positive amount in SDL's axis units, and UpdatePad negates it for the negative half.
// At 25 percent it is 0.25 * 32767 = 8191.75, so 8192 presses the button and 8191 does not.
float SDLAxisDirectionToButtonMapping::ThresholdValue() const {
    int32_t percentage = kOtherAxisThresholdPercentage;
    const auto settings = ContextGlobalSDLDeviceSettings();
    if (settings != nullptr && AxisIsStick()) {
        percentage = settings->GetStickAxisThresholdPercentage();
    } else if (settings != nullptr && AxisIsTrigger()) {
        percentage = settings->GetTriggerAxisThresholdPercentage();
    }
    return static_cast<float>(percentage) / 100.0f * 32767.0f;
}

void SDLAxisDirectionToButtonMapping::UpdatePad(uint32_t& padButtons) {
    if (GamepadInputBlockedForMappings()) {
        return;
    }
    // Read anew on each call, so a changed setting applies from the next poll.
    const float threshold = ThresholdValue();
    for (const auto& [instanceId, gamepad] : GamepadsOfPort(mPortIndex)) {
        const auto value = static_cast<float>(SDLGamepadAxisValue(gamepad, mControllerAxis));
        // Both comparisons are strict, so an axis resting at 0 does not press the button even with
        // a threshold of 0 percent.
        if ((mAxisDirection == 1 && value > threshold) || (mAxisDirection == -1 && value < -threshold)) {
            // Setting the same bits again has no effect, so the loop can go on through the
            // remaining gamepads.
            padButtons |= mBitmask;
        }
    }
}

// The sign is part of the id, so the two halves of one axis can be mapped to the same button as
// separate records.
std::string SDLAxisDirectionToButtonMapping::GetButtonMappingId() {
    return StringHelper::Sprintf("P%d-B%d-SDLA%d-AD%s", mPortIndex, static_cast<int>(mBitmask), mControllerAxis,
                                 AxisDirectionIdMark(mAxisDirection));
}

void SDLAxisDirectionToButtonMapping::SaveToConfig() {
    SaveMappingRecord(MappingRecordKind::Button, GetButtonMappingId(), "SDLAxisDirectionToButtonMapping",
                      {{MappingField::Bitmask, static_cast<int32_t>(mBitmask)},
                       {MappingField::SDLControllerAxis, int32_t{mControllerAxis}},
                       {MappingField::AxisDirection, int32_t{mAxisDirection}}});
}

void SDLAxisDirectionToButtonMapping::EraseFromConfig() {
    EraseMappingRecord(MappingRecordKind::Button, GetButtonMappingId(),
                       {MappingField::Bitmask, MappingField::SDLControllerAxis, MappingField::AxisDirection});
}

}  // namespace Vuri
