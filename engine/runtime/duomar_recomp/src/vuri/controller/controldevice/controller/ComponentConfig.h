#pragma once
// How the controller components keep their settings in console variables: id lists ("a,b," with a
// comma after every id, the variable cleared rather than left empty), the port's "HasConfig" flag, and
// the table operations the button, stick, LED and rumble components share. Without a context every
// read gives its default and every write does nothing.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vuri/controller/controldevice/controller/mapping/ControllerInputTypes.h"

namespace Vuri {

// ".Controllers.Port<port + 1>." followed by the rest.
std::string PortVariableName(uint8_t portIndex, const std::string& rest);

// The pieces between commas in text order; the empty remainder after a trailing comma, and an empty
// text, give no piece, while two commas in a row give an empty one.
std::vector<std::string> SplitMappingIds(const std::string& text);

// Stores the text as a string variable, or clears the variable when the text is empty. No save.
void StoreMappingIdList(const std::string& name, const std::string& text);
std::string ReadStringVariable(const std::string& name, const char* defaultValue);
int32_t ReadIntegerVariable(const std::string& name, int32_t defaultValue);
void StoreIntegerVariable(const std::string& name, int32_t value);
void SaveConsoleVariables();
// Marks the port as configured by the user (the controller then reloads instead of adding defaults)
// and saves.
void MarkPortConfigured(uint8_t portIndex);

// The GUI's view of the pointer while a capture waits for input: over the open binding popup and over
// no item of it. False without a GUI.
bool PointerOverCapturePopup();

template <typename Mapping>
using MappingTable = std::map<std::string, std::shared_ptr<Mapping>>;

template <typename Mapping>
std::string JoinMappingIds(const MappingTable<Mapping>& table) {
    std::string text;
    for (const auto& entry : table) {
        text += entry.first + ",";
    }
    return text;
}

template <typename Mapping>
void EraseAllMappings(MappingTable<Mapping>& table) {
    for (const auto& entry : table) {
        entry.second->EraseFromConfig();
    }
    table.clear();
}

template <typename Mapping>
void EraseMappingsOfDeviceType(MappingTable<Mapping>& table, PhysicalDeviceType type) {
    std::vector<std::string> erased;
    for (const auto& [id, mapping] : table) {
        if (mapping->GetPhysicalDeviceType() == type) {
            mapping->EraseFromConfig();
            erased.push_back(id);
        }
    }
    for (const std::string& id : erased) {
        table.erase(id);
    }
}

template <typename Mapping>
bool AnyMappingOfDeviceType(const MappingTable<Mapping>& table, PhysicalDeviceType type) {
    for (const auto& entry : table) {
        if (entry.second->GetPhysicalDeviceType() == type) {
            return true;
        }
    }
    return false;
}

// Erases the record of the mapping stored under the id, if any, and drops it.
template <typename Mapping>
void EraseMapping(MappingTable<Mapping>& table, const std::string& id) {
    if (const auto found = table.find(id); found != table.end()) {
        found->second->EraseFromConfig();
        table.erase(found);
    }
}

// Offers an event to every mapping of one kind, over a copy of the table: a mapping may not outlive a
// change of the table made while it handles the event. Only mappings of the class `Concrete` take it (a
// wheel mapping is of the mouse too, but takes no button events). True when any of them used it.
template <typename Concrete, typename Mapping, typename Offer>
bool OfferEventToMappings(const MappingTable<Mapping>& table, MappingType type, Offer offer) {
    bool handled = false;
    for (const auto& [id, mapping] : MappingTable<Mapping>(table)) {
        if (mapping->GetMappingType() != type) {
            continue;
        }
        if (const auto concrete = std::dynamic_pointer_cast<Concrete>(mapping)) {
            handled = offer(*concrete) || handled;
        }
    }
    return handled;
}

}  // namespace Vuri
