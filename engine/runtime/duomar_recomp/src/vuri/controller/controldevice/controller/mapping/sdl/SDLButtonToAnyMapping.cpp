/*
 * Keeps the SDL button number of a mapping and turns it into a display name, from a table for
 * known buttons and from the number itself for others.
 */
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLButtonToAnyMapping.h"

#include <array>
#include <cstddef>

#include "vuri/controller/controldevice/controller/mapping/sdl/IconFontGlyphs.h"
#include "vuri/utils/StringHelper.h"

namespace Vuri {
namespace {

// Buttons 0 to 19 in SDL's numbering; the d-pad's four take their arrow after "D-Pad ".
const std::array<std::string, 20> kButtonNames = {
    "A",
    "B",
    "X",
    "Y",
    "View",
    "Xbox",
    IconFontGlyph::kBars,
    "LS",
    "RS",
    "LB",
    "RB",
    std::string("D-Pad ") + IconFontGlyph::kArrowUp,
    std::string("D-Pad ") + IconFontGlyph::kArrowDown,
    std::string("D-Pad ") + IconFontGlyph::kArrowLeft,
    std::string("D-Pad ") + IconFontGlyph::kArrowRight,
    "Share",
    "P1",
    "P2",
    "P3",
    "P4",
};

}  // namespace

// The number is stored unchecked, so later uses have to allow for values outside SDL's range.
SDLButtonToAnyMapping::SDLButtonToAnyMapping(int sdlControllerButton)
    : ControllerInputMapping(PhysicalDeviceType::SDLGamepad), mControllerButton(sdlControllerButton) {}

std::string SDLButtonToAnyMapping::GetPhysicalInputName() {
    // The sign is tested before the cast to size_t. Button 11 gives "D-Pad " with the up arrow,
    // while 20 is past the table and falls through to "B20".
    if (mControllerButton >= 0 && static_cast<std::size_t>(mControllerButton) < kButtonNames.size()) {
        return kButtonNames[static_cast<std::size_t>(mControllerButton)];
    }
    return GetGenericButtonName();
}

std::string SDLButtonToAnyMapping::GetGenericButtonName() {
    return StringHelper::Sprintf("B%d", mControllerButton);
}

}  // namespace Vuri
