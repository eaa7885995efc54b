/*
 * Keeps one port's LED mappings in a map keyed by mapping id and mirrors those ids into a console
 * variable of the port. A reload reads the id list and has the factory rebuild each mapping from
 * its own stored settings, so a mapping comes back only if its id is in the list and the factory
 * accepts it. Clearing and capturing from raw input both write the list again, while AddLEDMapping
 * changes memory alone.
 */
#include "vuri/controller/controldevice/controller/ControllerLED.h"

#include <utility>

#include "vuri/controller/controldevice/controller/ComponentConfig.h"
#include "vuri/controller/controldevice/controller/mapping/factories/LEDMappingFactory.h"

namespace Vuri {
namespace {

std::string IdListVariableName(uint8_t portIndex) {
    return PortVariableName(portIndex, "LEDMappingIds");
}

}  // namespace

ControllerLED::ControllerLED(uint8_t portIndex) : mPortIndex(portIndex) {}

ControllerLED::~ControllerLED() = default;

// The mapping must not be null, because its id is read first. One with an id already in the map
// replaces the earlier entry.
void ControllerLED::AddLEDMapping(std::shared_ptr<ControllerLEDMapping> mapping) {
    const std::string id = mapping->GetLEDMappingId();
    mLEDMappings[id] = std::move(mapping);
}

void ControllerLED::ClearLEDMappingId(const std::string& id) {
    mLEDMappings.erase(id);
    SaveLEDMappingIdsToConfig();
}

void ControllerLED::ClearLEDMapping(const std::string& id) {
    EraseMapping(mLEDMappings, id);
    SaveLEDMappingIdsToConfig();
}

void ControllerLED::SaveLEDMappingIdsToConfig() {
    StoreMappingIdList(IdListVariableName(mPortIndex), JoinMappingIds(mLEDMappings));
    SaveConsoleVariables();
}

void ControllerLED::LoadLEDMappingFromConfig(const std::string& id) {
    if (auto mapping = LEDMappingFactory::CreateLEDMappingFromConfig(mPortIndex, id)) {
        AddLEDMapping(std::move(mapping));
    }
}

// Mappings in memory are dropped first, so one whose id was never stored is lost. An id the
// factory returns null for is skipped, but stays in the stored list.
void ControllerLED::ReloadAllMappingsFromConfig() {
    mLEDMappings.clear();
    for (const std::string& id : SplitMappingIds(ReadStringVariable(IdListVariableName(mPortIndex), ""))) {
        LoadLEDMappingFromConfig(id);
    }
}

void ControllerLED::ClearAllMappings() {
    EraseAllMappings(mLEDMappings);
    SaveLEDMappingIdsToConfig();
}

void ControllerLED::ClearAllMappingsForDeviceType(PhysicalDeviceType physicalDeviceType) {
    EraseMappingsOfDeviceType(mLEDMappings, physicalDeviceType);
    SaveLEDMappingIdsToConfig();
}

bool ControllerLED::HasMappingsForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType) {
    return AnyMappingOfDeviceType(mLEDMappings, physicalDeviceType);
}

bool ControllerLED::AddLEDMappingFromRawPress() {
    auto mapping = LEDMappingFactory::CreateLEDMappingFromSDLInput(mPortIndex);
    if (mapping == nullptr) {
        return false;
    }
    // Handed over as a copy, since the pointer is still needed to save the mapping's own settings.
    AddLEDMapping(mapping);
    mapping->SaveToConfig();
    SaveLEDMappingIdsToConfig();
    MarkPortConfigured(mPortIndex);
    return true;
}

void ControllerLED::SetLEDColor(Color_RGB8 color) {
    for (const auto& entry : mLEDMappings) {
        entry.second->SetLEDColor(color);
    }
}

}  // namespace Vuri
