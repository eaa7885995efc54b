/*
 * Ties a port and a button bitmask to an input that a concrete subclass reads, identifies and
 * persists.
 */
#pragma once
// A physical input that presses one virtual button bit.
#include <cstdint>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerInputMapping.h"

namespace Vuri {

class ControllerButtonMapping : virtual public ControllerInputMapping {
public:
    ControllerButtonMapping(PhysicalDeviceType physicalDeviceType, uint8_t portIndex, uint32_t bitmask)
        : ControllerInputMapping(physicalDeviceType), mPortIndex(portIndex), mBitmask(bitmask) {}
    ~ControllerButtonMapping() override = default;

    virtual std::string GetButtonMappingId() = 0;
    // The button word is passed by reference, so several mappings can contribute to the same one
    // in turn.
    virtual void UpdatePad(uint32_t& padButtons) = 0;
    virtual MappingType GetMappingType() { return MappingType::Unspecified; }
    virtual void SaveToConfig() = 0;
    virtual void EraseFromConfig() = 0;

    uint32_t GetBitmask() const { return mBitmask; }
    void SetPortIndex(uint8_t portIndex) { mPortIndex = portIndex; }

protected:
    uint8_t mPortIndex;
    // Has no setter here, so binding the input to another button takes a new mapping.
    uint32_t mBitmask;
};

}  // namespace Vuri
