#include "vuri/controller/controldevice/controller/mapping/factories/RumbleMappingFactory.h"

#include "vuri/controller/controldevice/controller/mapping/factories/FactorySupport.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLRumbleMapping.h"

namespace Vuri {
namespace {

bool IsPercentage(int32_t value) {
    return value >= 0 && value <= 100;
}

}  // namespace

std::shared_ptr<ControllerRumbleMapping> RumbleMappingFactory::CreateRumbleMappingFromConfig(uint8_t portIndex,
                                                                                             const std::string& id) {
    constexpr auto kind = MappingRecordKind::Rumble;
    const std::string key = MappingRecordKey(kind, id);
    const std::string className = ReadMappingClass(kind, key);
    const int32_t low = ReadMappingInteger(key, MappingField::LowFrequencyIntensity);
    const int32_t high = ReadMappingInteger(key, MappingField::HighFrequencyIntensity);
    if (!IsPercentage(low) || !IsPercentage(high)) {
        RejectMappingRecord(kind, id);
        return nullptr;
    }
    if (className != "SDLRumbleMapping") {
        return nullptr;
    }
    return std::make_shared<SDLRumbleMapping>(portIndex, static_cast<uint8_t>(low), static_cast<uint8_t>(high));
}

std::vector<std::shared_ptr<ControllerRumbleMapping>> RumbleMappingFactory::CreateDefaultSDLRumbleMappings(
    PhysicalDeviceType /*physicalDeviceType*/, uint8_t portIndex) {
    return {std::make_shared<SDLRumbleMapping>(portIndex, ControllerRumbleMapping::kDefaultIntensityPercentage,
                                               ControllerRumbleMapping::kDefaultIntensityPercentage)};
}

std::shared_ptr<ControllerRumbleMapping> RumbleMappingFactory::CreateRumbleMappingFromSDLInput(uint8_t portIndex) {
    const auto hasRumble = [](SDL_GameController* gamepad) { return SDL_GameControllerHasRumble(gamepad) == SDL_TRUE; };
    if (!FindHeldGamepadInput(portIndex, hasRumble).has_value()) {
        return nullptr;
    }
    return std::make_shared<SDLRumbleMapping>(portIndex, ControllerRumbleMapping::kDefaultIntensityPercentage,
                                              ControllerRumbleMapping::kDefaultIntensityPercentage);
}

}  // namespace Vuri
