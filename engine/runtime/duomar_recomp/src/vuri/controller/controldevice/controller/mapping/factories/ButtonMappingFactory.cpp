#include "vuri/controller/controldevice/controller/mapping/factories/ButtonMappingFactory.h"

#include "vuri/controller/controldevice/controller/mapping/ControllerDefaultMappings.h"
#include "vuri/controller/controldevice/controller/mapping/factories/FactorySupport.h"
#include "vuri/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseButtonToButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseWheelToButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/WheelHandler.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLAxisDirectionToButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLButtonToButtonMapping.h"

namespace Vuri {
std::shared_ptr<ControllerButtonMapping> ButtonMappingFactory::CreateButtonMappingFromConfig(uint8_t portIndex,
                                                                                             std::string id) {
    constexpr auto kind = MappingRecordKind::Button;
    const std::string key = MappingRecordKey(kind, id);
    const std::string className = ReadMappingClass(kind, key);
    const auto bitmask = static_cast<uint32_t>(ReadMappingInteger(key, MappingField::Bitmask));
    if (bitmask == 0) {
        RejectMappingRecord(kind, id);
        return nullptr;
    }
    if (className == "SDLButtonToButtonMapping") {
        const int32_t button = ReadMappingInteger(key, MappingField::SDLControllerButton);
        if (button != -1) {
            return std::make_shared<SDLButtonToButtonMapping>(portIndex, bitmask, button);
        }
    } else if (className == "SDLAxisDirectionToButtonMapping") {
        const int32_t axis = ReadMappingInteger(key, MappingField::SDLControllerAxis);
        const int32_t axisDirection = ReadMappingInteger(key, MappingField::AxisDirection);
        if (axis != -1 && IsAxisHalf(axisDirection)) {
            return std::make_shared<SDLAxisDirectionToButtonMapping>(portIndex, bitmask, axis, axisDirection);
        }
    } else if (className == "KeyboardKeyToButtonMapping") {
        return std::make_shared<KeyboardKeyToButtonMapping>(portIndex, bitmask,
                                                            ReadMappingInteger(key, MappingField::KeyboardScancode));
    } else if (className == "MouseButtonToButtonMapping") {
        return std::make_shared<MouseButtonToButtonMapping>(portIndex, bitmask,
                                                            ReadMappingInteger(key, MappingField::MouseButton));
    } else if (className == "MouseWheelToButtonMapping") {
        const int32_t direction = ReadMappingInteger(key, MappingField::WheelDirection);
        if (IsWheelTurnDirection(direction)) {
            return std::make_shared<MouseWheelToButtonMapping>(portIndex, bitmask,
                                                               static_cast<WheelDirection>(direction));
        }
    } else {
        return nullptr;
    }
    RejectMappingRecord(kind, id);
    return nullptr;
}

std::vector<std::shared_ptr<ControllerButtonMapping>> ButtonMappingFactory::CreateDefaultKeyboardButtonMappings(
    uint8_t portIndex, uint32_t bitmask) {
    std::vector<std::shared_ptr<ControllerButtonMapping>> mappings;
    const auto defaults = DeckDefaultMappings();
    if (defaults == nullptr) {
        return mappings;
    }
    const auto table = defaults->GetDefaultKeyboardKeyToButtonMappings();
    if (const auto entry = table.find(bitmask); entry != table.end()) {
        for (const KbScancode scancode : entry->second) {
            mappings.push_back(std::make_shared<KeyboardKeyToButtonMapping>(portIndex, bitmask, scancode));
        }
    }
    return mappings;
}

std::vector<std::shared_ptr<ControllerButtonMapping>> ButtonMappingFactory::CreateDefaultSDLButtonMappings(
    uint8_t portIndex, uint32_t bitmask) {
    std::vector<std::shared_ptr<ControllerButtonMapping>> mappings;
    const auto defaults = DeckDefaultMappings();
    if (defaults == nullptr) {
        return mappings;
    }
    const auto buttons = defaults->GetDefaultSDLButtonToButtonMappings();
    if (const auto entry = buttons.find(bitmask); entry != buttons.end()) {
        for (const SDL_GameControllerButton button : entry->second) {
            mappings.push_back(std::make_shared<SDLButtonToButtonMapping>(portIndex, bitmask, button));
        }
    }
    const auto axes = defaults->GetDefaultSDLAxisDirectionToButtonMappings();
    if (const auto entry = axes.find(bitmask); entry != axes.end()) {
        for (const auto& [axis, axisDirection] : entry->second) {
            mappings.push_back(
                std::make_shared<SDLAxisDirectionToButtonMapping>(portIndex, bitmask, axis, axisDirection));
        }
    }
    return mappings;
}

std::shared_ptr<ControllerButtonMapping> ButtonMappingFactory::CreateButtonMappingFromSDLInput(uint8_t portIndex,
                                                                                               uint32_t bitmask) {
    const auto held = FindHeldGamepadInput(portIndex);
    if (!held.has_value()) {
        return nullptr;
    }
    if (held->isButton) {
        return std::make_shared<SDLButtonToButtonMapping>(portIndex, bitmask, held->button);
    }
    return std::make_shared<SDLAxisDirectionToButtonMapping>(portIndex, bitmask, held->axis, held->axisDirection);
}

std::shared_ptr<ControllerButtonMapping> ButtonMappingFactory::CreateButtonMappingFromMouseWheelInput(
    uint8_t portIndex, uint32_t bitmask) {
    const WheelDirectionPair directions = WheelHandler::GetInstance()->GetDirections();
    const WheelDirection direction = directions.x != WheelDirection::None ? directions.x : directions.y;
    if (direction == WheelDirection::None) {
        return nullptr;
    }
    return std::make_shared<MouseWheelToButtonMapping>(portIndex, bitmask, direction);
}

}  // namespace Vuri
