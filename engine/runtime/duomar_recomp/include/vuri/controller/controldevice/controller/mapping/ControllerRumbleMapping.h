/*
 * Stores the port and the two motor intensities, and leaves running the motors and persisting the
 * record to concrete subclasses. Intensity changes pass through virtual setters, so a subclass can
 * keep its motor strengths in step with the percentages.
 */
#pragma once
// A gamepad's two rumble motors with their intensities in percent (default 50 each).
#include <cstdint>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerMapping.h"

namespace Vuri {

class ControllerRumbleMapping : public ControllerMapping {
public:
    static constexpr uint8_t kDefaultIntensityPercentage = 50;

    // Fills the percentages directly, without the virtual setters, so a subclass that derives
    // motor strengths from them must also compute those in its own constructor.
    ControllerRumbleMapping(PhysicalDeviceType physicalDeviceType, uint8_t portIndex, uint8_t lowFrequencyIntensity,
                            uint8_t highFrequencyIntensity)
        : ControllerMapping(physicalDeviceType),
          mPortIndex(portIndex),
          mLowFrequencyIntensityPercentage(lowFrequencyIntensity),
          mHighFrequencyIntensityPercentage(highFrequencyIntensity) {}
    ~ControllerRumbleMapping() override = default;

    std::string GetPhysicalDeviceName() override { return "Unknown"; }
    virtual void StartRumble() = 0;
    virtual void StopRumble() = 0;
    // Concrete mappings extend these to scale their motors.
    virtual void SetLowFrequencyIntensity(uint8_t intensity) { mLowFrequencyIntensityPercentage = intensity; }
    // An override has to store the percentage too, or call this version, because the getter and
    // the default check read the field. The value is kept as given, with no limit at 100.
    virtual void SetHighFrequencyIntensity(uint8_t intensity) { mHighFrequencyIntensityPercentage = intensity; }
    virtual std::string GetRumbleMappingId() = 0;
    virtual void SaveToConfig() = 0;
    virtual void EraseFromConfig() = 0;

    // Goes through the virtual setter so that an override also rescales its motor; assigning the
    // field alone would leave the old strength in use.
    void ResetLowFrequencyIntensityToDefault() { SetLowFrequencyIntensity(kDefaultIntensityPercentage); }
    void ResetHighFrequencyIntensityToDefault() { SetHighFrequencyIntensity(kDefaultIntensityPercentage); }
    uint8_t GetLowFrequencyIntensityPercentage() const { return mLowFrequencyIntensityPercentage; }
    uint8_t GetHighFrequencyIntensityPercentage() const { return mHighFrequencyIntensityPercentage; }
    // Compares values only, so an intensity explicitly set to 50 also counts as default.
    bool LowFrequencyIntensityIsDefault() const {
        return mLowFrequencyIntensityPercentage == kDefaultIntensityPercentage;
    }
    bool HighFrequencyIntensityIsDefault() const {
        return mHighFrequencyIntensityPercentage == kDefaultIntensityPercentage;
    }
    void SetPortIndex(uint8_t portIndex) { mPortIndex = portIndex; }

protected:
    uint8_t mPortIndex;
    uint8_t mLowFrequencyIntensityPercentage;
    uint8_t mHighFrequencyIntensityPercentage;
};

}  // namespace Vuri
