#pragma once

// What each console model offers and how each digital control reaches it. Nothing in the runtime asks
// these yet (the HID service reads the frame and keeps the pad word's low 14 bits itself); they are the
// vocabulary's answers and compute exactly what is stated.

#include <cstdint>

#include "game/input/InputVocabulary.h"

namespace DuomarRecomp::Input {

// The pad bits a model reports and its inputs; only `has_c_stick` (the second analog stick, with ZL and
// ZR) differs between models.
struct HardwareCapabilities {
    std::uint32_t button_mask = 0x3fff;
    bool has_circle_pad = true;
    bool has_c_stick = false;
    bool has_touch_screen = true;
    bool has_accelerometer = true;
    bool has_gyroscope = true;

    friend bool operator==(const HardwareCapabilities&, const HardwareCapabilities&) = default;
};

inline constexpr std::uint32_t kStandardHidMask = 0x3fff;
inline constexpr std::uint32_t kExtraHidMask = 0xc000;

// Profiles 1 and 2: mask 0xffff with the c-stick; profile 0 and any unknown value: mask 0x3fff without.
HardwareCapabilities CapabilitiesFor(HardwareProfile profile);

// The control's route; { None, 1, 0 } for a value outside the table.
NativeRoute NativeRouteFor(DigitalControl control);

// Whether the model can show the control: HID bits within its mask, the circle pad everywhere, the
// c-stick only on the models that have it; false for unknown controls and routes.
bool IsDigitalControlSupported(HardwareProfile profile, DigitalControl control);

}  // namespace DuomarRecomp::Input
