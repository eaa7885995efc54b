#pragma once
// The source half of every SDL gamepad button mapping: SDL's game-controller button number, named as
// the GUI shows it ("A", "LB", "D-Pad" with an arrow glyph, ...).
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerInputMapping.h"

namespace Vuri {

class SDLButtonToAnyMapping : virtual public ControllerInputMapping {
public:
    explicit SDLButtonToAnyMapping(int sdlControllerButton);
    ~SDLButtonToAnyMapping() override = default;

    // A number without a name of its own (20 and above, negative ones) is "B<number>".
    std::string GetPhysicalInputName() override;
    std::string GetPhysicalDeviceName() override { return "SDL Gamepad"; }
    std::string GetGenericButtonName();

protected:
    int mControllerButton;
};

}  // namespace Vuri
