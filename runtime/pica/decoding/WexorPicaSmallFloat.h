#pragma once

// The small IEEE-style floats of PICA registers: binary16 (shadow bias terms, light positions) and the
// 20-bit float of light attenuation (7-bit exponent biased by 63, 12-bit mantissa). Both keep
// subnormals (a zero exponent gives the mantissa x 2^(1 - bias - mantissa bits)) and read an all-ones
// exponent as infinity (mantissa 0) or NaN. Bits above the format's width are ignored.
//
// The procedural texture's 16-bit floats follow another rule (exponent 0 is a normal number) and are not
// decoded here.

#include <cstdint>

namespace WexorNativeGame {

float DecodeWexorPicaBinary16(std::uint32_t bits);
float DecodeWexorPicaFloat20(std::uint32_t bits);

}  // namespace WexorNativeGame
