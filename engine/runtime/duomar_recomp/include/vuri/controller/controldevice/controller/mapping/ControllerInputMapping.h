#pragma once
// The base every input mapping shares once: a concrete mapping derives from a source class (the
// physical input) and a target class (what it drives on the controller), both virtually from this one.
#include "vuri/controller/controldevice/controller/mapping/ControllerMapping.h"

namespace Vuri {

class ControllerInputMapping : public ControllerMapping {
public:
    explicit ControllerInputMapping(PhysicalDeviceType physicalDeviceType) : ControllerMapping(physicalDeviceType) {}

    std::string GetPhysicalDeviceName() override { return "Unknown"; }
    virtual std::string GetPhysicalInputName() { return "Unknown"; }
};

}  // namespace Vuri
