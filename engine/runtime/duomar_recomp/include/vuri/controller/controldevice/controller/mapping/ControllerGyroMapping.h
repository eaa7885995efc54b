#pragma once
// A gamepad gyroscope driving the virtual controller's gyro pair, scaled by a sensitivity.
#include <cstdint>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerInputMapping.h"

namespace Vuri {

class ControllerGyroMapping : virtual public ControllerInputMapping {
public:
    ControllerGyroMapping(PhysicalDeviceType physicalDeviceType, uint8_t portIndex, float sensitivity);
    ~ControllerGyroMapping() override = default;

    virtual void UpdatePad(float& x, float& y) = 0;
    virtual void SaveToConfig() = 0;
    virtual void EraseFromConfig() = 0;
    virtual void Recalibrate() = 0;
    virtual std::string GetGyroMappingId() = 0;

    // Stores the percent and its fraction, then saves.
    void SetSensitivity(uint8_t sensitivityPercent);
    uint8_t GetSensitivityPercent() const { return mSensitivityPercent; }
    float GetSensitivity() const { return mSensitivity; }
    void ResetSensitivityToDefault();
    bool SensitivityIsDefault() const { return mSensitivityPercent == 100; }
    void SetPortIndex(uint8_t portIndex) { mPortIndex = portIndex; }

protected:
    uint8_t mPortIndex;
    uint8_t mSensitivityPercent;
    float mSensitivity;
};

}  // namespace Vuri
