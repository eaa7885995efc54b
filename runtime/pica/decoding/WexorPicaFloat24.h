#pragma once

// The PICA's 24-bit float format, as register and uniform words carry it.

#include <array>
#include <cstdint>

namespace WexorNativeGame {

// A 24-bit PICA float (sign bit 23, 7-bit exponent biased by 63, 16-bit mantissa) as an IEEE single.
// No denormals: a zero exponent with a non-zero mantissa is read like any other exponent.
float DecodeWexorPicaFloat24(std::uint32_t value);

// Four 24-bit floats packed in three words, w0 being the first word written. Returns x, y, z, w.
std::array<float, 4> DecodePackedFloat24(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2);

}  // namespace WexorNativeGame
