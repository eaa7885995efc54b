#pragma once
// The gyroscope of the first gyro-capable gamepad of a port driving the controller's gyro pair ("P%d"):
// the reading less a neutral reading taken by Recalibrate, times the sensitivity factor. Pitch and yaw
// are passed on in SDL's units and orientation; roll is kept as a neutral value only.
#include <cstdint>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerGyroMapping.h"

namespace Vuri {

class SDLGyroMapping final : public ControllerGyroMapping {
public:
    SDLGyroMapping(uint8_t portIndex, float sensitivity, float neutralPitch, float neutralYaw, float neutralRoll);

    // (0, 0) while gamepad input is blocked (SDL is not touched) or without a gyro-capable gamepad.
    void UpdatePad(float& x, float& y) override;
    void SaveToConfig() override;
    void EraseFromConfig() override;
    // Takes the current reading as rest, whether or not input is blocked; zeros without a gamepad.
    void Recalibrate() override;
    std::string GetGyroMappingId() override;
    std::string GetPhysicalDeviceName() override { return "SDL Gamepad"; }

private:
    // Enables the gyroscope of the first capable gamepad and reads it; false when there is none.
    bool ReadGyro(float (&data)[3]) const;

    float mNeutralPitch;
    float mNeutralYaw;
    float mNeutralRoll;
};

}  // namespace Vuri
