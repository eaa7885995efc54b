/*
 * Holds the rumble mappings of one port by id and fans start and stop requests out to all of them.
 * What persists is split in two: each mapping saves its own settings, and this class saves the
 * list of ids that a reload starts from. After AddRumbleMapping, a caller that wants the mapping
 * kept must therefore save both parts, as the raw press and default paths do.
 */
#include "vuri/controller/controldevice/controller/ControllerRumble.h"

#include <utility>

#include "vuri/controller/controldevice/controller/ComponentConfig.h"
#include "vuri/controller/controldevice/controller/mapping/factories/RumbleMappingFactory.h"

namespace Vuri {
namespace {

std::string IdListVariableName(uint8_t portIndex) {
    return PortVariableName(portIndex, "RumbleMappingIds");
}

}  // namespace

ControllerRumble::ControllerRumble(uint8_t portIndex) : mPortIndex(portIndex) {}

ControllerRumble::~ControllerRumble() = default;

// The id is the key, so adding a second mapping with the same id replaces the first instead of
// making both motors run twice.
void ControllerRumble::AddRumbleMapping(std::shared_ptr<ControllerRumbleMapping> mapping) {
    const std::string id = mapping->GetRumbleMappingId();
    mRumbleMappings[id] = std::move(mapping);
}

// Takes the entry out of the map and the id out of the stored list; the mapping object itself is
// not asked to do anything.
void ControllerRumble::ClearRumbleMappingId(const std::string& id) {
    mRumbleMappings.erase(id);
    SaveRumbleMappingIdsToConfig();
}

void ControllerRumble::ClearRumbleMapping(const std::string& id) {
    EraseMapping(mRumbleMappings, id);
    SaveRumbleMappingIdsToConfig();
}

void ControllerRumble::SaveRumbleMappingIdsToConfig() {
    StoreMappingIdList(IdListVariableName(mPortIndex), JoinMappingIds(mRumbleMappings));
    SaveConsoleVariables();
}

void ControllerRumble::LoadRumbleMappingFromConfig(const std::string& id) {
    if (auto mapping = RumbleMappingFactory::CreateRumbleMappingFromConfig(mPortIndex, id)) {
        AddRumbleMapping(std::move(mapping));
    }
}

// Starts from an empty map, then adds one mapping per listed id. An empty list leaves the port
// without rumble, and ids that yield no mapping are passed over.
void ControllerRumble::ReloadAllMappingsFromConfig() {
    mRumbleMappings.clear();
    for (const std::string& id : SplitMappingIds(ReadStringVariable(IdListVariableName(mPortIndex), ""))) {
        LoadRumbleMappingFromConfig(id);
    }
}

void ControllerRumble::ClearAllMappings() {
    EraseAllMappings(mRumbleMappings);
    SaveRumbleMappingIdsToConfig();
}

void ControllerRumble::ClearAllMappingsForDeviceType(PhysicalDeviceType physicalDeviceType) {
    EraseMappingsOfDeviceType(mRumbleMappings, physicalDeviceType);
    SaveRumbleMappingIdsToConfig();
}

bool ControllerRumble::HasMappingsForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType) {
    return AnyMappingOfDeviceType(mRumbleMappings, physicalDeviceType);
}

// Returns false, with nothing changed or stored, while the factory finds no input to build a
// mapping from.
bool ControllerRumble::AddRumbleMappingFromRawPress() {
    auto mapping = RumbleMappingFactory::CreateRumbleMappingFromSDLInput(mPortIndex);
    if (mapping == nullptr) {
        return false;
    }
    AddRumbleMapping(mapping);
    mapping->SaveToConfig();
    SaveRumbleMappingIdsToConfig();
    MarkPortConfigured(mPortIndex);
    return true;
}

void ControllerRumble::StartRumble() {
    for (const auto& entry : mRumbleMappings) {
        entry.second->StartRumble();
    }
}

void ControllerRumble::StopRumble() {
    for (const auto& entry : mRumbleMappings) {
        entry.second->StopRumble();
    }
}

// Defaults are added to what the port already has; a default replaces an existing mapping only
// when their ids match.
void ControllerRumble::AddDefaultMappings(PhysicalDeviceType physicalDeviceType) {
    for (auto& mapping : RumbleMappingFactory::CreateDefaultSDLRumbleMappings(physicalDeviceType, mPortIndex)) {
        AddRumbleMapping(std::move(mapping));
    }
    // Runs over the whole map, so mappings that were there before the defaults are saved again
    // too.
    for (const auto& entry : mRumbleMappings) {
        entry.second->SaveToConfig();
    }
    SaveRumbleMappingIdsToConfig();
}

}  // namespace Vuri
