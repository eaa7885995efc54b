/*
 * Turns rumble percentages into SDL motor strengths and sends them to the gamepads assigned to one
 * port. Each intensity exists twice: the percentage, which is written to the configuration, and a
 * scaled 16-bit value, which is what SDL receives. The setters therefore have to update both.
 * Gamepads are looked up again on each start and stop, so no handle is kept here.
 */
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLRumbleMapping.h"

#include <SDL_gamecontroller.h>

#include "vuri/controller/controldevice/controller/mapping/MappingRecord.h"
#include "vuri/controller/controldevice/controller/mapping/MappingServices.h"
#include "vuri/utils/StringHelper.h"

namespace Vuri {

// The fraction is cut off, not rounded: 25 gives 16383.75 and returns 16383, while 100 gives
// exactly 65535.
uint16_t SDLRumbleMapping::SDLIntensity(uint8_t percentage) {
    const float intensity = static_cast<float>(percentage) / 100.0f * 65535.0f;
    // Beyond 100 % the product no longer fits the 16-bit field.
    return intensity >= 65535.0f ? uint16_t{65535} : static_cast<uint16_t>(intensity);
}

SDLRumbleMapping::SDLRumbleMapping(uint8_t portIndex, uint8_t lowFrequencyIntensity, uint8_t highFrequencyIntensity)
    : ControllerRumbleMapping(PhysicalDeviceType::SDLGamepad, portIndex, lowFrequencyIntensity, highFrequencyIntensity),
      mLowFrequencyIntensity(SDLIntensity(lowFrequencyIntensity)),
      mHighFrequencyIntensity(SDLIntensity(highFrequencyIntensity)) {}

void SDLRumbleMapping::RumbleAll(uint16_t low, uint16_t high) {
    for (const auto& [instanceId, gamepad] : GamepadsOfPort(mPortIndex)) {
        // A duration of 0 sets no expiry, so the motors keep running until another call changes
        // them.
        SDL_GameControllerRumble(gamepad, low, high, 0);
    }
}

void SDLRumbleMapping::StartRumble() {
    RumbleAll(mLowFrequencyIntensity, mHighFrequencyIntensity);
}

void SDLRumbleMapping::StopRumble() {
    RumbleAll(0, 0);
}

void SDLRumbleMapping::SetLowFrequencyIntensity(uint8_t intensity) {
    ControllerRumbleMapping::SetLowFrequencyIntensity(intensity);
    mLowFrequencyIntensity = SDLIntensity(intensity);
}

void SDLRumbleMapping::SetHighFrequencyIntensity(uint8_t intensity) {
    ControllerRumbleMapping::SetHighFrequencyIntensity(intensity);
    mHighFrequencyIntensity = SDLIntensity(intensity);
}

// The id depends on the port alone, so two rumble mappings of port 0 share "P0" and the same saved
// record.
std::string SDLRumbleMapping::GetRumbleMappingId() {
    return StringHelper::Sprintf("P%d", mPortIndex);
}

void SDLRumbleMapping::SaveToConfig() {
    SaveMappingRecord(MappingRecordKind::Rumble, GetRumbleMappingId(), "SDLRumbleMapping",
                      {{MappingField::LowFrequencyIntensity, int32_t{mLowFrequencyIntensityPercentage}},
                       {MappingField::HighFrequencyIntensity, int32_t{mHighFrequencyIntensityPercentage}}});
}

// The fields listed here must match those written by SaveToConfig, or part of the record stays
// behind.
void SDLRumbleMapping::EraseFromConfig() {
    EraseMappingRecord(MappingRecordKind::Rumble, GetRumbleMappingId(),
                       {MappingField::LowFrequencyIntensity, MappingField::HighFrequencyIntensity});
}

}  // namespace Vuri
