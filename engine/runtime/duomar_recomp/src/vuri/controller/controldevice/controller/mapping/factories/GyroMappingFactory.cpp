#include "vuri/controller/controldevice/controller/mapping/factories/GyroMappingFactory.h"

#include "vuri/controller/controldevice/controller/mapping/factories/FactorySupport.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLGyroMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLSensorCalls.h"

namespace Vuri {

std::shared_ptr<ControllerGyroMapping> GyroMappingFactory::CreateGyroMappingFromConfig(uint8_t portIndex,
                                                                                       const std::string& id) {
    constexpr auto kind = MappingRecordKind::Gyro;
    const std::string key = MappingRecordKey(kind, id);
    const std::string className = ReadMappingClass(kind, key);
    const float sensitivity = ReadMappingFloat(key, MappingField::Sensitivity);
    if (sensitivity < 0.0f || sensitivity > 1.0f) {
        RejectMappingRecord(kind, id);
        return nullptr;
    }
    if (className != "SDLGyroMapping") {
        return nullptr;
    }
    return std::make_shared<SDLGyroMapping>(portIndex, sensitivity, ReadMappingFloat(key, MappingField::NeutralPitch),
                                            ReadMappingFloat(key, MappingField::NeutralYaw),
                                            ReadMappingFloat(key, MappingField::NeutralRoll));
}

std::shared_ptr<ControllerGyroMapping> GyroMappingFactory::CreateGyroMappingFromSDLInput(uint8_t portIndex) {
    const auto hasGyro = [](SDL_GameController* gamepad) {
        return GetSDLSensorCalls().hasSensor(gamepad, SDL_SENSOR_GYRO) == SDL_TRUE;
    };
    if (!FindHeldGamepadInput(portIndex, hasGyro).has_value()) {
        return nullptr;
    }
    auto mapping = std::make_shared<SDLGyroMapping>(portIndex, 1.0f, 0.0f, 0.0f, 0.0f);
    mapping->Recalibrate();
    return mapping;
}

}  // namespace Vuri
