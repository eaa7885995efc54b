#pragma once

// One sample of the console's standard inputs, as the input layer hands it to the HID service once per
// guest refresh. The HID service reads the pad word's low 14 bits; the input model's frames extend this
// record with the c-stick.

#include <array>
#include <cstdint>

namespace DuomarRecomp::Input {

struct HidState {
    std::uint32_t buttons = 0;      // the console pad word; bits 14 and 15 (ZL, ZR) belong to the extra report
    std::int16_t circle_pad_x = 0;  // -154..154, right positive
    std::int16_t circle_pad_y = 0;  // -154..154, up positive
    std::uint16_t touch_x = 0;      // 0..319
    std::uint16_t touch_y = 0;      // 0..239
    bool touch_pressed = false;
    std::array<float, 3> accelerometer{0.0f, 0.0f, 0.0f};  // g; scaled by 512 into raw samples
    std::array<float, 3> gyroscope{0.0f, 0.0f, 0.0f};      // degrees per second; scaled by the raw-per-dps coefficient
    bool accelerometer_valid = false;
    bool gyroscope_valid = false;

    friend bool operator==(const HidState&, const HidState&) = default;
};

}  // namespace DuomarRecomp::Input
