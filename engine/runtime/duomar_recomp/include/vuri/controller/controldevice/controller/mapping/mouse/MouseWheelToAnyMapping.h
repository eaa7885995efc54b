#pragma once
// The source half of every mouse-wheel mapping: the wheel direction it reads from the wheel handler.
#include <array>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerInputMapping.h"

namespace Vuri {

inline constexpr std::array<const char*, 6> wheelDirectionNames = {
    "JOV_WHEEL_NONE", "WheelLeft", "WheelRight", "WheelUp", "WheelDown", "JOV_WHEEL_UNKNOWN",
};

// The table's name; a direction outside it is "JOV_WHEEL_UNKNOWN".
const char* WheelDirectionName(WheelDirection direction);

class MouseWheelToAnyMapping : virtual public ControllerInputMapping {
public:
    explicit MouseWheelToAnyMapping(WheelDirection wheelDirection);
    ~MouseWheelToAnyMapping() override = default;

    std::string GetPhysicalInputName() override { return WheelDirectionName(mWheelDirection); }
    std::string GetPhysicalDeviceName() override { return "Mouse"; }

protected:
    WheelDirection mWheelDirection;
};

}  // namespace Vuri
