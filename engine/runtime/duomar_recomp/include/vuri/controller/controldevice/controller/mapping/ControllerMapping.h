#pragma once
// The root of every engine mapping: which kind of physical device it reads or drives.
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerInputTypes.h"

namespace Vuri {

class ControllerMapping {
public:
    explicit ControllerMapping(PhysicalDeviceType physicalDeviceType) : mPhysicalDeviceType(physicalDeviceType) {}
    virtual ~ControllerMapping() = default;

    virtual std::string GetPhysicalDeviceName() { return "Unknown"; }
    PhysicalDeviceType GetPhysicalDeviceType() const { return mPhysicalDeviceType; }

protected:
    PhysicalDeviceType mPhysicalDeviceType;
};

}  // namespace Vuri
