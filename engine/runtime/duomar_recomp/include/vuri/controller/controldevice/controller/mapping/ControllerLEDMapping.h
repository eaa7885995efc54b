#pragma once
// A gamepad LED that shows black, the mapping's saved colour or the colour the game sets.
#include <cstdint>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerMapping.h"
#include "vuri/utils/Color.h"

namespace Vuri {

class ControllerLEDMapping : public ControllerMapping {
public:
    ControllerLEDMapping(PhysicalDeviceType physicalDeviceType, uint8_t portIndex, uint8_t colorSource,
                         Color_RGB8 savedColor)
        : ControllerMapping(physicalDeviceType),
          mPortIndex(portIndex),
          mColorSource(colorSource),
          mSavedColor(savedColor) {}
    ~ControllerLEDMapping() override = default;

    std::string GetPhysicalDeviceName() override { return "Unknown"; }
    virtual void SetLEDColor(Color_RGB8 color) = 0;
    virtual std::string GetLEDMappingId() = 0;
    virtual void SaveToConfig() = 0;
    virtual void EraseFromConfig() = 0;

    // Off shows black at once and the saved colour shows it at once; the game's colour waits for the
    // next SetLEDColor. Saves in every case.
    void SetColorSource(uint8_t colorSource);
    uint8_t GetColorSource() const { return mColorSource; }
    void SetSavedColor(Color_RGB8 color);
    Color_RGB8 GetSavedColor() const { return mSavedColor; }
    void SetPortIndex(uint8_t portIndex) { mPortIndex = portIndex; }

protected:
    uint8_t mPortIndex;
    uint8_t mColorSource;
    Color_RGB8 mSavedColor;
};

}  // namespace Vuri
