#pragma once
// One sample of one control port as the game reads it. Callers hand the deck an array of these, one per
// port in port order, through an untyped pointer, so the layout is fixed: 20 bytes, little-endian.
#include <cstddef>
#include <cstdint>

namespace DuomarRecomp::Legacy {

struct OSContPad {
    uint32_t button = 0;  // OR of the bitmasks of the pressed buttons
    int8_t stick_x = 0;   // left stick
    int8_t stick_y = 0;
    uint8_t unused_6[2] = {};
    float gyro_x = 0.0f;
    float gyro_y = 0.0f;
    int8_t right_stick_x = 0;
    int8_t right_stick_y = 0;
    uint8_t unused_18[2] = {};
};

static_assert(offsetof(OSContPad, button) == 0);
static_assert(offsetof(OSContPad, stick_x) == 4);
static_assert(offsetof(OSContPad, stick_y) == 5);
static_assert(offsetof(OSContPad, gyro_x) == 8);
static_assert(offsetof(OSContPad, gyro_y) == 12);
static_assert(offsetof(OSContPad, right_stick_x) == 16);
static_assert(offsetof(OSContPad, right_stick_y) == 17);
static_assert(sizeof(OSContPad) == 20);

}  // namespace DuomarRecomp::Legacy
