#pragma once

// One sample of the console's standard inputs, as the input layer hands it to the HID service once per
// guest refresh.

#include <cstdint>

namespace DuomarRecomp::Input {

struct HidState {
    std::uint32_t buttons = 0;  // console button bits; the HID service keeps bits 0-13
    std::int16_t circle_pad_x = 0;
    std::int16_t circle_pad_y = 0;
    std::uint16_t touch_x = 0;
    std::uint16_t touch_y = 0;
    std::uint32_t touch_active = 0;  // non-zero while touched
    float accelerometer_x = 0.0f;    // scaled by 512 into raw samples
    float accelerometer_y = 0.0f;
    float accelerometer_z = 0.0f;
    float gyroscope_x = 0.0f;  // scaled by the configured raw-per-degree-per-second coefficient
    float gyroscope_y = 0.0f;
    float gyroscope_z = 0.0f;
};

}  // namespace DuomarRecomp::Input
