#pragma once
// One virtual button bit of a port's controller and the mappings that press it, keyed by each mapping's
// own id. The ids persist in ".Controllers.Port<n>.Buttons.<name>ButtonMappingIds" (the deck's name for
// the bitmask), each followed by a comma; the mappings' records are their own. While a raw-press
// capture waits, key-downs and mouse presses are taken for the capture instead of reaching a mapping.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerButtonMapping.h"

namespace Vuri {

class ControllerButton {
public:
    using Mappings = std::map<std::string, std::shared_ptr<ControllerButtonMapping>>;

    ControllerButton(uint8_t portIndex, uint32_t bitmask);
    ~ControllerButton();

    std::shared_ptr<ControllerButtonMapping> GetButtonMappingById(const std::string& id);
    Mappings GetAllButtonMappings() { return mButtonMappings; }
    // Replaces a mapping of the same id. No save.
    void AddButtonMapping(std::shared_ptr<ControllerButtonMapping> mapping);
    // Drops the id and saves the list; the record stays.
    void ClearButtonMappingId(const std::string& id);
    // Erases the record, drops the mapping and saves the list.
    void ClearButtonMapping(const std::string& id);
    void ClearButtonMapping(const std::shared_ptr<ControllerButtonMapping>& mapping);
    // Adds the deck's defaults of the type (none for the mouse), then saves every record and the list.
    void AddDefaultMappings(PhysicalDeviceType physicalDeviceType);

    void LoadButtonMappingFromConfig(const std::string& id);
    void SaveButtonMappingIdsToConfig();
    // Rebuilds the table from the stored list; ids that give no mapping stay in the list.
    void ReloadAllMappingsFromConfig();
    void ClearAllButtonMappings();
    void ClearAllButtonMappingsForDeviceType(PhysicalDeviceType physicalDeviceType);
    bool HasMappingsForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType);

    void UpdatePad(uint32_t& padButtons);
    // True when a keyboard (mouse-button) mapping used the event, or a capture took it.
    bool ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode);
    bool ProcessMouseButtonEvent(bool isPressed, MouseBtn button);

    // Called until it answers true: binds the captured key, else (with the pointer over the binding
    // popup) the captured mouse button or the wheel, else the port's held gamepad input. A non-empty id
    // names the mapping the new one replaces.
    bool AddOrEditButtonMappingFromRawPress(uint32_t bitmask, std::string id);
    std::string GetConfigNameFromBitmask(uint32_t bitmask);

private:
    std::string IdListVariableName();
    std::shared_ptr<ControllerButtonMapping> MappingFromCapture(uint32_t bitmask);

    uint8_t mPortIndex;
    uint32_t mBitmask;
    Mappings mButtonMappings;
    bool mUseEventInputToCreateNewMapping = false;
    KbScancode mKeyboardScancodeForNewMapping = 0;
    MouseBtn mMouseButtonForNewMapping = kNoMouseButton;
};

}  // namespace Vuri
