#pragma once
// The source half of every SDL gamepad axis mapping: SDL's game-controller axis number and the half of
// it that counts (+1 positive, -1 negative), named as the GUI shows it ("Left Stick" with an arrow
// glyph, "LT", "Axis 7" with a plus or minus glyph).
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerInputMapping.h"

namespace Vuri {

class SDLAxisDirectionToAnyMapping : virtual public ControllerInputMapping {
public:
    SDLAxisDirectionToAnyMapping(int sdlControllerAxis, int axisDirection);
    ~SDLAxisDirectionToAnyMapping() override = default;

    std::string GetPhysicalInputName() override;
    std::string GetPhysicalDeviceName() override { return "SDL Gamepad"; }
    // Axes 0 to 3 (a negative axis is no stick) and axes 4 and 5.
    bool AxisIsStick() const;
    bool AxisIsTrigger() const;

protected:
    int mControllerAxis;
    int mAxisDirection;
};

}  // namespace Vuri
