/*
 * Holds the target side of a stick binding, namely the port, stick and direction, and leaves the
 * current deflection, the id and the stored record to concrete subclasses.
 */
#pragma once
// A physical input that deflects one direction of one virtual stick, 0 to kMaxAxisRange.
#include <cstdint>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerInputMapping.h"

namespace Vuri {

class ControllerAxisDirectionMapping : virtual public ControllerInputMapping {
public:
    // The input base is inherited virtually, so a concrete class must call its constructor itself;
    // the call in this initialiser list is skipped when a subclass is being built.
    ControllerAxisDirectionMapping(PhysicalDeviceType physicalDeviceType, uint8_t portIndex, StickIndex stickIndex,
                                   Direction direction)
        : ControllerInputMapping(physicalDeviceType),
          mPortIndex(portIndex),
          mStickIndex(stickIndex),
          mDirection(direction) {}
    ~ControllerAxisDirectionMapping() override = default;

    virtual float GetNormalizedAxisDirectionValue() = 0;
    virtual MappingType GetMappingType() { return MappingType::Unspecified; }
    virtual std::string GetAxisDirectionMappingId() = 0;
    virtual void SaveToConfig() = 0;
    virtual void EraseFromConfig() = 0;

    Direction GetDirection() const { return mDirection; }
    // Changes the member only; writing the record remains a separate SaveToConfig call.
    void SetPortIndex(uint8_t portIndex) { mPortIndex = portIndex; }

protected:
    uint8_t mPortIndex;
    StickIndex mStickIndex;
    Direction mDirection;
};

}  // namespace Vuri
