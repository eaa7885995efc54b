#pragma once
// The gyro pair of a port's controller and the one gyro mapping that drives it, whose id persists in
// ".Controllers.Port<n>.Gyro.GyroMappingId" (a single id, no comma).
#include <cstdint>
#include <memory>

#include "vuri/controller/controldevice/controller/mapping/ControllerGyroMapping.h"

namespace Vuri {

class ControllerGyro {
public:
    explicit ControllerGyro(uint8_t portIndex);
    ~ControllerGyro();

    std::shared_ptr<ControllerGyroMapping> GetGyroMapping() { return mGyroMapping; }
    // No save.
    void SetGyroMapping(std::shared_ptr<ControllerGyroMapping> mapping) { mGyroMapping = std::move(mapping); }
    // Binds the first gyro-capable gamepad of the port that shows input.
    bool SetGyroMappingFromRawPress();
    void SaveGyroMappingIdToConfig();
    // An empty stored id, or one whose record gives no mapping, leaves the gyro unmapped and saves
    // nothing; otherwise the record's mapping is taken and its record and id are written back.
    void ReloadGyroMappingFromConfig();
    void ClearGyroMapping();
    // Without a mapping x and y keep their values.
    void UpdatePad(float& x, float& y);
    bool HasMappingForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType);

private:
    uint8_t mPortIndex;
    std::shared_ptr<ControllerGyroMapping> mGyroMapping;
};

}  // namespace Vuri
