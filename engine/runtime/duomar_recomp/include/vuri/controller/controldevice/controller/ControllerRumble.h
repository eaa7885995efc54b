#pragma once
// The rumble output of a port's controller and the mappings that drive the motors, keyed by each
// mapping's own id; the ids persist in ".Controllers.Port<n>.RumbleMappingIds", each followed by a comma.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerRumbleMapping.h"

namespace Vuri {

class ControllerRumble {
public:
    using Mappings = std::map<std::string, std::shared_ptr<ControllerRumbleMapping>>;

    explicit ControllerRumble(uint8_t portIndex);
    ~ControllerRumble();

    Mappings GetAllRumbleMappings() { return mRumbleMappings; }
    void StartRumble();
    void StopRumble();
    // Replaces a mapping of the same id. No save.
    void AddRumbleMapping(std::shared_ptr<ControllerRumbleMapping> mapping);
    void ClearRumbleMappingId(const std::string& id);
    void ClearRumbleMapping(const std::string& id);
    void SaveRumbleMappingIdsToConfig();
    void LoadRumbleMappingFromConfig(const std::string& id);
    void ReloadAllMappingsFromConfig();
    void ClearAllMappings();
    void ClearAllMappingsForDeviceType(PhysicalDeviceType physicalDeviceType);
    bool HasMappingsForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType);
    // Adds the default rumble mapping (whatever the type), then saves every record and the list.
    void AddDefaultMappings(PhysicalDeviceType physicalDeviceType);
    // Binds the first rumble-capable gamepad of the port that shows input.
    bool AddRumbleMappingFromRawPress();

private:
    uint8_t mPortIndex;
    Mappings mRumbleMappings;
};

}  // namespace Vuri
