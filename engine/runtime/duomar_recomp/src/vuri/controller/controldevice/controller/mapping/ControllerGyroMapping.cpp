/*
 * Base for gyro mappings that keeps the sensitivity twice, as a percentage and as the factor
 * derived from it. Both setters update the pair together and then save the mapping, whereas
 * constructing one saves nothing.
 */
#include "vuri/controller/controldevice/controller/mapping/ControllerGyroMapping.h"

namespace Vuri {

ControllerGyroMapping::ControllerGyroMapping(PhysicalDeviceType physicalDeviceType, uint8_t portIndex,
                                             float sensitivity)
    : ControllerInputMapping(physicalDeviceType),
      mPortIndex(portIndex),
      // Single precision, truncated: 0.015 gives 1, not 2.
      mSensitivityPercent(static_cast<uint8_t>(static_cast<int>(sensitivity * 100.0f))),
      mSensitivity(sensitivity) {}

// 150 gives a factor of 1.5, and 0 gives 0.
void ControllerGyroMapping::SetSensitivity(uint8_t sensitivityPercent) {
    mSensitivityPercent = sensitivityPercent;
    mSensitivity = static_cast<float>(sensitivityPercent) / 100.0f;
    SaveToConfig();
}

void ControllerGyroMapping::ResetSensitivityToDefault() {
    mSensitivityPercent = 100;
    mSensitivity = 1.0f;
    SaveToConfig();
}

}  // namespace Vuri
