#pragma once
// The rumble motors of a port's gamepads ("P%d"), with SDL's 16-bit intensities derived from the
// percentages at all times (a percentage above 100 gives the full 65535). Neither start nor stop asks
// whether a gamepad can rumble or whether input is blocked.
#include <cstdint>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerRumbleMapping.h"

namespace Vuri {

class SDLRumbleMapping final : public ControllerRumbleMapping {
public:
    SDLRumbleMapping(uint8_t portIndex, uint8_t lowFrequencyIntensity, uint8_t highFrequencyIntensity);

    std::string GetPhysicalDeviceName() override { return "SDL Gamepad"; }
    void StartRumble() override;
    void StopRumble() override;
    void SetLowFrequencyIntensity(uint8_t intensity) override;
    void SetHighFrequencyIntensity(uint8_t intensity) override;
    std::string GetRumbleMappingId() override;
    void SaveToConfig() override;
    void EraseFromConfig() override;

    // p / 100 * 65535 in single precision, truncated.
    static uint16_t SDLIntensity(uint8_t percentage);

private:
    void RumbleAll(uint16_t low, uint16_t high);

    uint16_t mLowFrequencyIntensity;
    uint16_t mHighFrequencyIntensity;
};

}  // namespace Vuri
