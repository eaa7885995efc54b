/*
 * Applies a colour to the LED when the colour source or the saved colour changes, then saves the
 * mapping.
 */
#include "vuri/controller/controldevice/controller/mapping/ControllerLEDMapping.h"

namespace Vuri {

// A source other than off or saved leaves the LED's present colour alone.
void ControllerLEDMapping::SetColorSource(uint8_t colorSource) {
    mColorSource = colorSource;
    if (colorSource == kLedColorSourceOff) {
        SetLEDColor(Color_RGB8{0, 0, 0});
    } else if (colorSource == kLedColorSourceSaved) {
        SetLEDColor(mSavedColor);
    }
    SaveToConfig();
}

void ControllerLEDMapping::SetSavedColor(Color_RGB8 color) {
    mSavedColor = color;
    if (mColorSource == kLedColorSourceSaved) {
        SetLEDColor(color);
    }
    SaveToConfig();
}

}  // namespace Vuri
