#pragma once
// The LED output of a port's controller and the mappings that show its colour, keyed by each mapping's
// own id; the ids persist in ".Controllers.Port<n>.LEDMappingIds", each followed by a comma.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerLEDMapping.h"
#include "vuri/utils/Color.h"

namespace Vuri {

class ControllerLED {
public:
    using Mappings = std::map<std::string, std::shared_ptr<ControllerLEDMapping>>;

    explicit ControllerLED(uint8_t portIndex);
    ~ControllerLED();

    Mappings GetAllLEDMappings() { return mLEDMappings; }
    // Every mapping applies its own colour source to the colour.
    void SetLEDColor(Color_RGB8 color);
    // Replaces a mapping of the same id. No save.
    void AddLEDMapping(std::shared_ptr<ControllerLEDMapping> mapping);
    void ClearLEDMappingId(const std::string& id);
    void ClearLEDMapping(const std::string& id);
    void SaveLEDMappingIdsToConfig();
    void LoadLEDMappingFromConfig(const std::string& id);
    void ReloadAllMappingsFromConfig();
    void ClearAllMappings();
    void ClearAllMappingsForDeviceType(PhysicalDeviceType physicalDeviceType);
    bool HasMappingsForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType);
    // Binds the first LED-capable gamepad of the port that shows input.
    bool AddLEDMappingFromRawPress();

private:
    uint8_t mPortIndex;
    Mappings mLEDMappings;
};

}  // namespace Vuri
