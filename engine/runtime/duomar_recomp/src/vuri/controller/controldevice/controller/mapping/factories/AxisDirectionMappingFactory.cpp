#include "vuri/controller/controldevice/controller/mapping/factories/AxisDirectionMappingFactory.h"

#include "vuri/controller/controldevice/controller/mapping/ControllerDefaultMappings.h"
#include "vuri/controller/controldevice/controller/mapping/factories/FactorySupport.h"
#include "vuri/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseButtonToAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseWheelToAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/WheelHandler.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLAxisDirectionToAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLButtonToAxisDirectionMapping.h"

namespace Vuri {
namespace {

using Mapping = std::shared_ptr<ControllerAxisDirectionMapping>;

// The mapping a valid record of a known class describes; none when its source fields fail their
// checks. The direction is already known to be valid.
Mapping FromRecord(const std::string& className, const std::string& key, uint8_t portIndex, StickIndex stick,
                   Direction direction) {
    if (className == "SDLAxisDirectionToAxisDirectionMapping") {
        const int32_t axis = ReadMappingInteger(key, MappingField::SDLControllerAxis);
        const int32_t axisDirection = ReadMappingInteger(key, MappingField::AxisDirection);
        if (axis == -1 || !IsAxisHalf(axisDirection)) {
            return nullptr;
        }
        return std::make_shared<SDLAxisDirectionToAxisDirectionMapping>(portIndex, stick, direction, axis,
                                                                        axisDirection);
    }
    if (className == "SDLButtonToAxisDirectionMapping") {
        const int32_t button = ReadMappingInteger(key, MappingField::SDLControllerButton);
        return button == -1 ? nullptr
                            : std::make_shared<SDLButtonToAxisDirectionMapping>(portIndex, stick, direction, button);
    }
    if (className == "KeyboardKeyToAxisDirectionMapping") {
        return std::make_shared<KeyboardKeyToAxisDirectionMapping>(
            portIndex, stick, direction, ReadMappingInteger(key, MappingField::KeyboardScancode));
    }
    if (className == "MouseButtonToAxisDirectionMapping") {
        return std::make_shared<MouseButtonToAxisDirectionMapping>(portIndex, stick, direction,
                                                                   ReadMappingInteger(key, MappingField::MouseButton));
    }
    const int32_t wheel = ReadMappingInteger(key, MappingField::WheelDirection);
    return IsWheelTurnDirection(wheel) ? std::make_shared<MouseWheelToAxisDirectionMapping>(
                                             portIndex, stick, direction, static_cast<WheelDirection>(wheel))
                                       : nullptr;
}

bool IsAxisDirectionClass(const std::string& className) {
    return className == "SDLAxisDirectionToAxisDirectionMapping" || className == "SDLButtonToAxisDirectionMapping" ||
           className == "KeyboardKeyToAxisDirectionMapping" || className == "MouseButtonToAxisDirectionMapping" ||
           className == "MouseWheelToAxisDirectionMapping";
}

}  // namespace

Mapping AxisDirectionMappingFactory::CreateAxisDirectionMappingFromConfig(uint8_t portIndex, StickIndex stickIndex,
                                                                          std::string id) {
    constexpr auto kind = MappingRecordKind::AxisDirection;
    const std::string key = MappingRecordKey(kind, id);
    const std::string className = ReadMappingClass(kind, key);
    if (!IsAxisDirectionClass(className)) {
        return nullptr;
    }
    const int32_t direction = ReadMappingInteger(key, MappingField::Direction);
    Mapping mapping;
    if (direction >= static_cast<int32_t>(Direction::Left) && direction <= static_cast<int32_t>(Direction::Down)) {
        mapping = FromRecord(className, key, portIndex, stickIndex, static_cast<Direction>(direction));
    }
    if (mapping == nullptr) {
        RejectMappingRecord(kind, id);
    }
    return mapping;
}

std::vector<Mapping> AxisDirectionMappingFactory::CreateDefaultKeyboardAxisDirectionMappings(uint8_t portIndex,
                                                                                             StickIndex stickIndex) {
    std::vector<Mapping> mappings;
    const auto defaults = DeckDefaultMappings();
    if (defaults == nullptr) {
        return mappings;
    }
    const auto table = defaults->GetDefaultKeyboardKeyToAxisDirectionMappings();
    if (const auto entry = table.find(stickIndex); entry != table.end()) {
        for (const auto& [direction, scancode] : entry->second) {
            mappings.push_back(
                std::make_shared<KeyboardKeyToAxisDirectionMapping>(portIndex, stickIndex, direction, scancode));
        }
    }
    return mappings;
}

std::vector<Mapping> AxisDirectionMappingFactory::CreateDefaultSDLAxisDirectionMappings(uint8_t portIndex,
                                                                                        StickIndex stickIndex) {
    std::vector<Mapping> mappings;
    const auto defaults = DeckDefaultMappings();
    if (defaults == nullptr) {
        return mappings;
    }
    const auto buttons = defaults->GetDefaultSDLButtonToAxisDirectionMappings();
    if (const auto entry = buttons.find(stickIndex); entry != buttons.end()) {
        for (const auto& [direction, button] : entry->second) {
            mappings.push_back(
                std::make_shared<SDLButtonToAxisDirectionMapping>(portIndex, stickIndex, direction, button));
        }
    }
    const auto axes = defaults->GetDefaultSDLAxisDirectionToAxisDirectionMappings();
    if (const auto entry = axes.find(stickIndex); entry != axes.end()) {
        for (const auto& [direction, axis] : entry->second) {
            mappings.push_back(std::make_shared<SDLAxisDirectionToAxisDirectionMapping>(
                portIndex, stickIndex, direction, axis.first, axis.second));
        }
    }
    return mappings;
}

Mapping AxisDirectionMappingFactory::CreateAxisDirectionMappingFromSDLInput(uint8_t portIndex, StickIndex stickIndex,
                                                                            Direction direction) {
    const auto held = FindHeldGamepadInput(portIndex);
    if (!held.has_value()) {
        return nullptr;
    }
    if (held->isButton) {
        return std::make_shared<SDLButtonToAxisDirectionMapping>(portIndex, stickIndex, direction, held->button);
    }
    return std::make_shared<SDLAxisDirectionToAxisDirectionMapping>(portIndex, stickIndex, direction, held->axis,
                                                                    held->axisDirection);
}

Mapping AxisDirectionMappingFactory::CreateAxisDirectionMappingFromMouseWheelInput(uint8_t portIndex,
                                                                                   StickIndex stickIndex,
                                                                                   Direction direction) {
    const WheelDirectionPair directions = WheelHandler::GetInstance()->GetDirections();
    const WheelDirection wheel = directions.x != WheelDirection::None ? directions.x : directions.y;
    if (wheel == WheelDirection::None) {
        return nullptr;
    }
    return std::make_shared<MouseWheelToAxisDirectionMapping>(portIndex, stickIndex, direction, wheel);
}

}  // namespace Vuri
