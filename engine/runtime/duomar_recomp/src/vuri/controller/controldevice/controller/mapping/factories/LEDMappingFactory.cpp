#include "vuri/controller/controldevice/controller/mapping/factories/LEDMappingFactory.h"

#include "vuri/controller/controldevice/controller/mapping/factories/FactorySupport.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLLEDMapping.h"

namespace Vuri {

std::shared_ptr<ControllerLEDMapping> LEDMappingFactory::CreateLEDMappingFromConfig(uint8_t portIndex,
                                                                                    const std::string& id) {
    constexpr auto kind = MappingRecordKind::LED;
    const std::string key = MappingRecordKey(kind, id);
    const std::string className = ReadMappingClass(kind, key);
    const int32_t colorSource = ReadMappingInteger(key, MappingField::ColorSource);
    const Color_RGB8 savedColor = ReadMappingColor(key, MappingField::SavedColor);
    if (colorSource < kLedColorSourceOff || colorSource > kLedColorSourceGame) {
        RejectMappingRecord(kind, id);
        return nullptr;
    }
    if (className != "SDLLEDMapping") {
        return nullptr;
    }
    return std::make_shared<SDLLEDMapping>(portIndex, static_cast<uint8_t>(colorSource), savedColor);
}

std::shared_ptr<ControllerLEDMapping> LEDMappingFactory::CreateLEDMappingFromSDLInput(uint8_t portIndex) {
    const auto hasLed = [](SDL_GameController* gamepad) { return SDL_GameControllerHasLED(gamepad) == SDL_TRUE; };
    if (!FindHeldGamepadInput(portIndex, hasLed).has_value()) {
        return nullptr;
    }
    return std::make_shared<SDLLEDMapping>(portIndex, kLedColorSourceOff, Color_RGB8{0, 0, 0});
}

}  // namespace Vuri
