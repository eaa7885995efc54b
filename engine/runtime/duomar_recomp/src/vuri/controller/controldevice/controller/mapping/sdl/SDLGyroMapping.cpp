/*
 * Turns a gamepad's gyro readings into an x and y motion for a port. Both polling and
 * recalibration read the sensor through ReadGyro; recalibration stores the reading as the neutral
 * point, which polling subtracts. Neutral values and sensitivity are saved with the mapping.
 */
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLGyroMapping.h"

#include "vuri/controller/controldevice/controller/mapping/MappingRecord.h"
#include "vuri/controller/controldevice/controller/mapping/MappingServices.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLSensorCalls.h"
#include "vuri/utils/StringHelper.h"

namespace Vuri {

SDLGyroMapping::SDLGyroMapping(uint8_t portIndex, float sensitivity, float neutralPitch, float neutralYaw,
                               float neutralRoll)
    : ControllerInputMapping(PhysicalDeviceType::SDLGamepad),
      ControllerGyroMapping(PhysicalDeviceType::SDLGamepad, portIndex, sensitivity),
      mNeutralPitch(neutralPitch),
      mNeutralYaw(neutralYaw),
      mNeutralRoll(neutralRoll) {}

// Uses the first gamepad of the port that has a gyro and ignores later ones. False means that none
// has one, and data is then left unwritten.
bool SDLGyroMapping::ReadGyro(float (&data)[3]) const {
    const SDLSensorCalls& sdl = GetSDLSensorCalls();
    for (const auto& [instanceId, gamepad] : GamepadsOfPort(mPortIndex)) {
        if (sdl.hasSensor(gamepad, SDL_SENSOR_GYRO) != SDL_TRUE) {
            continue;
        }
        // SDL delivers sensor data only once the sensor is enabled, so this has to come before the
        // read.
        sdl.setSensorEnabled(gamepad, SDL_SENSOR_GYRO, SDL_TRUE);
        sdl.getSensorData(gamepad, SDL_SENSOR_GYRO, data, 3);
        return true;
    }
    return false;
}

void SDLGyroMapping::UpdatePad(float& x, float& y) {
    float data[3] = {};
    if (GamepadInputBlockedForMappings() || !ReadGyro(data)) {
        // Both outputs are written on this path too, so no motion from an earlier poll lingers.
        x = 0.0f;
        y = 0.0f;
        return;
    }
    // A reading of 0.5 with a neutral of 0.1 and a sensitivity of 2 gives 0.8. Roll is stored but
    // not used here.
    x = (data[0] - mNeutralPitch) * mSensitivity;
    y = (data[1] - mNeutralYaw) * mSensitivity;
}

void SDLGyroMapping::Recalibrate() {
    float data[3] = {};
    if (!ReadGyro(data)) {
        // Without a gyro the neutral point goes back to zero instead of keeping the old one.
        data[0] = data[1] = data[2] = 0.0f;
    }
    mNeutralPitch = data[0];
    mNeutralYaw = data[1];
    mNeutralRoll = data[2];
}

// Holds the port alone, so a port has a single gyro record.
std::string SDLGyroMapping::GetGyroMappingId() {
    return StringHelper::Sprintf("P%d", mPortIndex);
}

void SDLGyroMapping::SaveToConfig() {
    SaveMappingRecord(MappingRecordKind::Gyro, GetGyroMappingId(), "SDLGyroMapping",
                      {{MappingField::Sensitivity, mSensitivity},
                       {MappingField::NeutralPitch, mNeutralPitch},
                       {MappingField::NeutralYaw, mNeutralYaw},
                       {MappingField::NeutralRoll, mNeutralRoll}});
}

void SDLGyroMapping::EraseFromConfig() {
    EraseMappingRecord(
        MappingRecordKind::Gyro, GetGyroMappingId(),
        {MappingField::Sensitivity, MappingField::NeutralPitch, MappingField::NeutralYaw, MappingField::NeutralRoll});
}

}  // namespace Vuri
