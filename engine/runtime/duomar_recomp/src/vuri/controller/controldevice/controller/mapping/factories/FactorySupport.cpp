#include "vuri/controller/controldevice/controller/mapping/factories/FactorySupport.h"

#include "vuri/Context.h"
#include "vuri/controller/controldeck/ControlDeck.h"
#include "vuri/controller/controldevice/controller/mapping/MappingServices.h"
#include "vuri/cvar/ConsoleVariable.h"
#include "vuri/window/WindowLink.h"

namespace Vuri {
namespace {

constexpr int kLastPolledButton = 20;
constexpr int kLastPolledAxis = 5;
constexpr float kHeldAxisFraction = 0.7f;

std::optional<HeldGamepadInput> HeldButton(SDL_GameController* gamepad) {
    for (int button = 0; button <= kLastPolledButton; ++button) {
        if (SDL_GameControllerGetButton(gamepad, static_cast<SDL_GameControllerButton>(button)) != 0) {
            return HeldGamepadInput{.isButton = true, .button = button};
        }
    }
    return std::nullopt;
}

std::optional<HeldGamepadInput> HeldAxis(SDL_GameController* gamepad) {
    for (int axis = 0; axis <= kLastPolledAxis; ++axis) {
        const float fraction =
            static_cast<float>(SDL_GameControllerGetAxis(gamepad, static_cast<SDL_GameControllerAxis>(axis))) /
            32767.0f;
        if (fraction < -kHeldAxisFraction) {
            return HeldGamepadInput{.axis = axis, .axisDirection = -1};
        }
        if (fraction > kHeldAxisFraction) {
            return HeldGamepadInput{.axis = axis, .axisDirection = 1};
        }
    }
    return std::nullopt;
}

}  // namespace

void RejectMappingRecord(MappingRecordKind kind, const std::string& id) {
    const auto variables = ContextConsoleVariables();
    if (variables == nullptr) {
        return;
    }
    variables->ClearVariable(MappingRecordKey(kind, id).c_str());
    variables->Save();
}

bool IsWheelTurnDirection(int32_t direction) {
    return direction >= static_cast<int32_t>(WheelDirection::Left) &&
           direction <= static_cast<int32_t>(WheelDirection::Down);
}

std::shared_ptr<ControllerDefaultMappings> DeckDefaultMappings() {
    Context* context = Context::GetRawInstance();
    const auto deck = context == nullptr ? nullptr : context->GetControlDeck();
    return deck == nullptr ? nullptr : deck->GetControllerDefaultMappings();
}

std::optional<HeldGamepadInput> FindHeldGamepadInput(uint8_t portIndex, GamepadCapability capability) {
    std::optional<HeldGamepadInput> result;
    for (const auto& [instanceId, gamepad] : GamepadsOfPort(portIndex)) {
        if (capability != nullptr && !capability(gamepad)) {
            continue;
        }
        if (const auto button = HeldButton(gamepad)) {
            return button;
        }
        if (result.has_value()) {
            return result;
        }
        result = HeldAxis(gamepad);
    }
    return result;
}

}  // namespace Vuri
