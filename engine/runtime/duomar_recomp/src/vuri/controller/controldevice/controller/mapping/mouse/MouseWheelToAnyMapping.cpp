/*
 * Stores the wheel direction that a mapping listens to, and names directions through a table
 * lookup.
 */
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseWheelToAnyMapping.h"

#include <cstddef>

namespace Vuri {

const char* WheelDirectionName(WheelDirection direction) {
    const auto index = static_cast<int32_t>(direction);
    // The index is tested before the table is read, so an out-of-range direction gets the fallback
    // name.
    if (index < 0 || static_cast<std::size_t>(index) >= wheelDirectionNames.size()) {
        return "JOV_WHEEL_UNKNOWN";
    }
    return wheelDirectionNames[static_cast<std::size_t>(index)];
}

MouseWheelToAnyMapping::MouseWheelToAnyMapping(WheelDirection wheelDirection)
    : ControllerInputMapping(PhysicalDeviceType::Mouse), mWheelDirection(wheelDirection) {}

}  // namespace Vuri
