/*
 * Holds at most one gyro mapping for a port and keeps its id in a console variable, while the
 * mapping saves its own record. Setting, clearing and a successful reload each write the id back,
 * so the variable follows the mapping in memory.
 */
#include "vuri/controller/controldevice/controller/ControllerGyro.h"

#include <string>

#include "vuri/controller/controldevice/controller/ComponentConfig.h"
#include "vuri/controller/controldevice/controller/mapping/factories/GyroMappingFactory.h"

namespace Vuri {
namespace {

std::string GyroIdVariableName(uint8_t portIndex) {
    return PortVariableName(portIndex, "Gyro.GyroMappingId");
}

}  // namespace

ControllerGyro::ControllerGyro(uint8_t portIndex) : mPortIndex(portIndex) {}

ControllerGyro::~ControllerGyro() = default;

// Without SDL input to bind it returns false and keeps the present mapping, so it can be called
// repeatedly.
bool ControllerGyro::SetGyroMappingFromRawPress() {
    auto mapping = GyroMappingFactory::CreateGyroMappingFromSDLInput(mPortIndex);
    if (mapping == nullptr) {
        return false;
    }
    mGyroMapping = std::move(mapping);
    mGyroMapping->SaveToConfig();
    SaveGyroMappingIdToConfig();
    MarkPortConfigured(mPortIndex);
    return true;
}

void ControllerGyro::SaveGyroMappingIdToConfig() {
    // No mapping gives an empty text, which clears the variable.
    StoreMappingIdList(GyroIdVariableName(mPortIndex), mGyroMapping == nullptr ? "" : mGyroMapping->GetGyroMappingId());
    SaveConsoleVariables();
}

void ControllerGyro::ReloadGyroMappingFromConfig() {
    const std::string id = ReadStringVariable(GyroIdVariableName(mPortIndex), "");
    if (id.empty()) {
        mGyroMapping = nullptr;
        return;
    }
    mGyroMapping = GyroMappingFactory::CreateGyroMappingFromConfig(mPortIndex, id);
    // A record that gives no mapping leaves the gyro unmapped and the stored id as it was, as the id
    // lists of the other components keep theirs.
    if (mGyroMapping == nullptr) {
        return;
    }
    mGyroMapping->SaveToConfig();
    SaveGyroMappingIdToConfig();
}

// With nothing mapped it returns early, so an id kept after a failed reload survives this call.
void ControllerGyro::ClearGyroMapping() {
    if (mGyroMapping == nullptr) {
        return;
    }
    mGyroMapping->EraseFromConfig();
    mGyroMapping = nullptr;
    SaveGyroMappingIdToConfig();
}

// Unmapped, it leaves x and y untouched, so the caller must give them starting values.
void ControllerGyro::UpdatePad(float& x, float& y) {
    if (mGyroMapping != nullptr) {
        mGyroMapping->UpdatePad(x, y);
    }
}

bool ControllerGyro::HasMappingForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType) {
    return mGyroMapping != nullptr && mGyroMapping->GetPhysicalDeviceType() == physicalDeviceType;
}

}  // namespace Vuri
