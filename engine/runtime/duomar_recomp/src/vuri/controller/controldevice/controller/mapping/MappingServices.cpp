#include "vuri/controller/controldevice/controller/mapping/MappingServices.h"

#include <memory>

#include "vuri/Context.h"
#include "vuri/controller/controldeck/ControlDeck.h"

namespace Vuri {
namespace {

std::shared_ptr<ControlDeck> Deck() {
    Context* context = Context::GetRawInstance();
    return context == nullptr ? nullptr : context->GetControlDeck();
}

}  // namespace

bool KeyboardInputBlockedForMappings() {
    const auto deck = Deck();
    return deck != nullptr && deck->KeyboardGameInputBlocked();
}

bool MouseInputBlockedForMappings() {
    const auto deck = Deck();
    return deck != nullptr && deck->MouseGameInputBlocked();
}

bool GamepadInputBlockedForMappings() {
    const auto deck = Deck();
    return deck != nullptr && deck->GamepadGameInputBlocked();
}

ConnectedPhysicalDeviceManager::GamepadMap GamepadsOfPort(uint8_t portIndex) {
    const auto deck = Deck();
    const auto manager = deck == nullptr ? nullptr : deck->GetConnectedPhysicalDeviceManager();
    return manager == nullptr ? ConnectedPhysicalDeviceManager::GamepadMap{}
                              : manager->GetConnectedSDLGamepadsForPort(portIndex);
}

std::shared_ptr<GlobalSDLDeviceSettings> ContextGlobalSDLDeviceSettings() {
    const auto deck = Deck();
    return deck == nullptr ? nullptr : deck->GetGlobalSDLDeviceSettings();
}

}  // namespace Vuri
