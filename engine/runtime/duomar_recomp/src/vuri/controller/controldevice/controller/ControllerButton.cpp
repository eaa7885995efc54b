/*
 * Keeps the mappings of one button in a table by id, along with a console variable that lists
 * those ids, while each mapping saves and erases its own record. Changes to the table therefore
 * have to be followed by a save of the list, or a reload brings back the old set. For a new
 * binding, the event methods note the pressed key or mouse button and
 * AddOrEditButtonMappingFromRawPress, called until it succeeds, turns it into a mapping.
 */
#include "vuri/controller/controldevice/controller/ControllerButton.h"

#include <utility>

#include "vuri/Context.h"
#include "vuri/controller/controldeck/ControlDeck.h"
#include "vuri/controller/controldevice/controller/ComponentConfig.h"
#include "vuri/controller/controldevice/controller/mapping/factories/ButtonMappingFactory.h"
#include "vuri/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseButtonToButtonMapping.h"

namespace Vuri {

ControllerButton::ControllerButton(uint8_t portIndex, uint32_t bitmask) : mPortIndex(portIndex), mBitmask(bitmask) {}

ControllerButton::~ControllerButton() = default;

std::shared_ptr<ControllerButtonMapping> ControllerButton::GetButtonMappingById(const std::string& id) {
    const auto found = mButtonMappings.find(id);
    return found == mButtonMappings.end() ? nullptr : found->second;
}

// Changes only the table; saving is up to the caller. A mapping with the same id is replaced. The
// id is read first because the move empties the pointer, which must not be null.
void ControllerButton::AddButtonMapping(std::shared_ptr<ControllerButtonMapping> mapping) {
    const std::string id = mapping->GetButtonMappingId();
    mButtonMappings[id] = std::move(mapping);
}

// Leaves the mapping's own record in place, unlike ClearButtonMapping, which erases it too.
void ControllerButton::ClearButtonMappingId(const std::string& id) {
    mButtonMappings.erase(id);
    SaveButtonMappingIdsToConfig();
}

void ControllerButton::ClearButtonMapping(const std::string& id) {
    EraseMapping(mButtonMappings, id);
    SaveButtonMappingIdsToConfig();
}

void ControllerButton::ClearButtonMapping(const std::shared_ptr<ControllerButtonMapping>& mapping) {
    ClearButtonMapping(mapping->GetButtonMappingId());
}

// Only keyboard and SDL gamepad have button defaults. Other types, the mouse among them, add
// nothing, yet the present mappings and the id list are still saved.
void ControllerButton::AddDefaultMappings(PhysicalDeviceType physicalDeviceType) {
    std::vector<std::shared_ptr<ControllerButtonMapping>> defaults;
    if (physicalDeviceType == PhysicalDeviceType::Keyboard) {
        defaults = ButtonMappingFactory::CreateDefaultKeyboardButtonMappings(mPortIndex, mBitmask);
    } else if (physicalDeviceType == PhysicalDeviceType::SDLGamepad) {
        defaults = ButtonMappingFactory::CreateDefaultSDLButtonMappings(mPortIndex, mBitmask);
    }
    for (auto& mapping : defaults) {
        AddButtonMapping(std::move(mapping));
    }
    for (const auto& entry : mButtonMappings) {
        entry.second->SaveToConfig();
    }
    SaveButtonMappingIdsToConfig();
}

void ControllerButton::LoadButtonMappingFromConfig(const std::string& id) {
    if (auto mapping = ButtonMappingFactory::CreateButtonMappingFromConfig(mPortIndex, id)) {
        AddButtonMapping(std::move(mapping));
    }
}

void ControllerButton::SaveButtonMappingIdsToConfig() {
    StoreMappingIdList(IdListVariableName(), JoinMappingIds(mButtonMappings));
    SaveConsoleVariables();
}

// An id whose record gives no mapping is skipped but stays in the stored list until the next save,
// which writes the list anew from the table.
void ControllerButton::ReloadAllMappingsFromConfig() {
    mButtonMappings.clear();
    for (const std::string& id : SplitMappingIds(ReadStringVariable(IdListVariableName(), ""))) {
        LoadButtonMappingFromConfig(id);
    }
}

void ControllerButton::ClearAllButtonMappings() {
    EraseAllMappings(mButtonMappings);
    SaveButtonMappingIdsToConfig();
}

void ControllerButton::ClearAllButtonMappingsForDeviceType(PhysicalDeviceType physicalDeviceType) {
    EraseMappingsOfDeviceType(mButtonMappings, physicalDeviceType);
    SaveButtonMappingIdsToConfig();
}

bool ControllerButton::HasMappingsForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType) {
    return AnyMappingOfDeviceType(mButtonMappings, physicalDeviceType);
}

void ControllerButton::UpdatePad(uint32_t& padButtons) {
    for (const auto& entry : mButtonMappings) {
        entry.second->UpdatePad(padButtons);
    }
}

// During a capture a key press is only noted and counts as handled, so it does not also trigger an
// existing mapping. A release forgets the noted key and goes on to the mappings, so the key must
// still be down when the capture is polled.
bool ControllerButton::ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode) {
    if (mUseEventInputToCreateNewMapping) {
        if (eventType == KbEventType::KeyDown) {
            mKeyboardScancodeForNewMapping = scancode;
            return true;
        }
        mKeyboardScancodeForNewMapping = 0;
    }
    return OfferEventToMappings<KeyboardKeyToButtonMapping>(
        mButtonMappings, MappingType::Keyboard,
        [&](KeyboardKeyToButtonMapping& keyboard) { return keyboard.ProcessKeyboardEvent(eventType, scancode); });
}

// Works like the keyboard capture, with kNoMouseButton standing for no button held.
bool ControllerButton::ProcessMouseButtonEvent(bool isPressed, MouseBtn button) {
    if (mUseEventInputToCreateNewMapping) {
        if (isPressed) {
            mMouseButtonForNewMapping = button;
            return true;
        }
        mMouseButtonForNewMapping = kNoMouseButton;
    }
    return OfferEventToMappings<MouseButtonToButtonMapping>(
        mButtonMappings, MappingType::Mouse,
        [&](MouseButtonToButtonMapping& mouse) { return mouse.ProcessMouseButtonEvent(isPressed, button); });
}

// A held key wins over the mouse, and the mouse over SDL input. Button and wheel count only with
// the pointer over the capture popup; if neither gives a mapping, SDL input is tried. Null means
// nothing was pressed yet.
std::shared_ptr<ControllerButtonMapping> ControllerButton::MappingFromCapture(uint32_t bitmask) {
    if (mKeyboardScancodeForNewMapping != 0) {
        return std::make_shared<KeyboardKeyToButtonMapping>(mPortIndex, bitmask, mKeyboardScancodeForNewMapping);
    }
    std::shared_ptr<ControllerButtonMapping> mapping;
    if (PointerOverCapturePopup()) {
        mapping = mMouseButtonForNewMapping == kNoMouseButton
                      ? ButtonMappingFactory::CreateButtonMappingFromMouseWheelInput(mPortIndex, bitmask)
                      : std::make_shared<MouseButtonToButtonMapping>(mPortIndex, bitmask, mMouseButtonForNewMapping);
    }
    if (mapping == nullptr) {
        mapping = ButtonMappingFactory::CreateButtonMappingFromSDLInput(mPortIndex, bitmask);
    }
    return mapping;
}

// Meant to be called again until it returns true: a call without input switches the capture on and
// leaves it on. The bitmask should be this button's own, as the mapping is made for it while the
// id list is stored under mBitmask.
bool ControllerButton::AddOrEditButtonMappingFromRawPress(uint32_t bitmask, std::string id) {
    mUseEventInputToCreateNewMapping = true;
    auto mapping = MappingFromCapture(bitmask);
    if (mapping == nullptr) {
        return false;
    }
    mKeyboardScancodeForNewMapping = 0;
    mMouseButtonForNewMapping = kNoMouseButton;
    mUseEventInputToCreateNewMapping = false;
    // The old mapping goes before the new one is added. If both have the same id, the reverse
    // order would erase the new one.
    if (!id.empty()) {
        ClearButtonMapping(id);
    }
    AddButtonMapping(mapping);
    mapping->SaveToConfig();
    SaveButtonMappingIdsToConfig();
    MarkPortConfigured(mPortIndex);
    return true;
}

std::string ControllerButton::GetConfigNameFromBitmask(uint32_t bitmask) {
    Context* context = Context::GetRawInstance();
    const auto deck = context == nullptr ? nullptr : context->GetControlDeck();
    return deck == nullptr ? std::to_string(bitmask) : deck->GetButtonNameForBitmask(bitmask);
}

// Port index 0 and the name "A" give ".Controllers.Port1.Buttons.AButtonMappingIds".
std::string ControllerButton::IdListVariableName() {
    return PortVariableName(mPortIndex, "Buttons." + GetConfigNameFromBitmask(mBitmask) + "ButtonMappingIds");
}

}  // namespace Vuri
