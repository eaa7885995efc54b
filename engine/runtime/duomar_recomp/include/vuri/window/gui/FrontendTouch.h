#pragma once
// The front end's touch sample as the GUI and the input polling read it: the touch buttons, two sticks
// and whether a touch control is in use. This build has no touch layer yet, so the sample is always
// empty and never active.
#include <array>
#include <cstdint>

namespace SolvaneFrontend {

struct TouchSample {
    std::uint32_t buttons = 0;  // bits 0-13: a, b, x, y, l, r, zl, zr, select, start, up, down, left, right
    std::array<float, 2> leftStick{};
    std::array<float, 2> rightStick{};
    bool active = false;
};

// The current sample; with `consume`, pressed bits are cleared after reading.
TouchSample SampleTouch(bool consume);

}  // namespace SolvaneFrontend
