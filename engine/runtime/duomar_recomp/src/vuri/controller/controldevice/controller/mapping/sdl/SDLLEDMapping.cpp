/*
 * Sets the LED color of a port's gamepads, choosing between off, a saved color and the color the
 * caller passes in, and stores that choice in the config by port.
 */
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLLEDMapping.h"

#include <SDL_gamecontroller.h>

#include "vuri/controller/controldevice/controller/mapping/MappingRecord.h"
#include "vuri/controller/controldevice/controller/mapping/MappingServices.h"
#include "vuri/utils/StringHelper.h"

namespace Vuri {

SDLLEDMapping::SDLLEDMapping(uint8_t portIndex, uint8_t colorSource, Color_RGB8 savedColor)
    : ControllerLEDMapping(PhysicalDeviceType::SDLGamepad, portIndex, colorSource, savedColor) {}

// The color source decides first: off and saved both override the argument, and any other source
// lets it through.
void SDLLEDMapping::SetLEDColor(Color_RGB8 color) {
    Color_RGB8 shown = color;
    if (mColorSource == kLedColorSourceOff) {
        shown = Color_RGB8{0, 0, 0};
    } else if (mColorSource == kLedColorSourceSaved) {
        shown = mSavedColor;
    }
    for (const auto& [instanceId, gamepad] : GamepadsOfPort(mPortIndex)) {
        // Gamepads without an LED are skipped, so a port may mix both kinds.
        if (SDL_GameControllerHasLED(gamepad) == SDL_TRUE) {
            SDL_JoystickSetLED(SDL_GameControllerGetJoystick(gamepad), shown.r, shown.g, shown.b);
        }
    }
}

// Built from the port number alone, so saving again for the same port uses the same id whatever
// the color source.
std::string SDLLEDMapping::GetLEDMappingId() {
    return StringHelper::Sprintf("P%d", mPortIndex);
}

void SDLLEDMapping::SaveToConfig() {
    SaveMappingRecord(MappingRecordKind::LED, GetLEDMappingId(), "SDLLEDMapping",
                      {{MappingField::ColorSource, int32_t{mColorSource}}, {MappingField::SavedColor, mSavedColor}});
}

void SDLLEDMapping::EraseFromConfig() {
    EraseMappingRecord(MappingRecordKind::LED, GetLEDMappingId(),
                       {MappingField::ColorSource, MappingField::SavedColor});
}

}  // namespace Vuri
