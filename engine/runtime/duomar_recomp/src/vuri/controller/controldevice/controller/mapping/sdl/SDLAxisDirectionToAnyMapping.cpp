/*
 * Describes one half of a gamepad axis, given as an SDL axis number and a sign, and sorts axes
 * into sticks and triggers. The display name depends on both values for sticks, but on the axis
 * alone for triggers.
 */
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLAxisDirectionToAnyMapping.h"

#include "vuri/controller/controldevice/controller/mapping/sdl/IconFontGlyphs.h"
#include "vuri/utils/StringHelper.h"

namespace Vuri {

SDLAxisDirectionToAnyMapping::SDLAxisDirectionToAnyMapping(int sdlControllerAxis, int axisDirection)
    : ControllerInputMapping(PhysicalDeviceType::SDLGamepad),
      mControllerAxis(sdlControllerAxis),
      mAxisDirection(axisDirection) {}

std::string SDLAxisDirectionToAnyMapping::GetPhysicalInputName() {
    // Any direction other than -1 is named as the positive half.
    const bool negative = mAxisDirection == -1;
    const char* horizontal = negative ? IconFontGlyph::kArrowLeft : IconFontGlyph::kArrowRight;
    // Negative means up because SDL's stick y axis grows downwards.
    const char* vertical = negative ? IconFontGlyph::kArrowUp : IconFontGlyph::kArrowDown;
    switch (mControllerAxis) {
        case 0:
            return StringHelper::Sprintf("Left Stick %s", horizontal);
        case 1:
            return StringHelper::Sprintf("Left Stick %s", vertical);
        case 2:
            return StringHelper::Sprintf("Right Stick %s", horizontal);
        case 3:
            return StringHelper::Sprintf("Right Stick %s", vertical);
        case 4:
            return "LT";
        case 5:
            return "RT";
        default:
            // Numbers past the known axes still get a name: axis 6 shows as "Axis 6" with a plus
            // or minus glyph.
            return StringHelper::Sprintf("Axis %d %s", mControllerAxis,
                                         negative ? IconFontGlyph::kMinus : IconFontGlyph::kPlus);
    }
}

bool SDLAxisDirectionToAnyMapping::AxisIsStick() const {
    // The cast turns negative numbers into very large ones, so a single comparison accepts just 0
    // to 3.
    return static_cast<unsigned>(mControllerAxis) <= 3u;
}

bool SDLAxisDirectionToAnyMapping::AxisIsTrigger() const {
    return mControllerAxis == 4 || mControllerAxis == 5;
}

}  // namespace Vuri
