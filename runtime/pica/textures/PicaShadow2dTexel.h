#pragma once

// The arithmetic of Shadow2D texels (depth in bits 8..31, intensity in bits 0..7): packing, the PICA200
// shadow write rule, the comparison a sampling draw makes, and the half floats the guest stores its
// attenuation constants in. Pure functions over plain 32-bit words; every input, guest-made or not, has a
// defined answer.

#include <cstdint>

namespace Frelk::Wexor {

inline constexpr std::uint32_t kPicaShadow2dMaxDepth = 0xFFFFFF;
inline constexpr std::uint32_t kPicaShadow2dMaxIntensity = 0xFF;

// Depth and intensity saturate at their field widths.
std::uint32_t PackPicaShadow2d(std::uint32_t depth, std::uint32_t intensity);

// The write of a fragment of `depth` and `intensity` over the stored texel: a fragment at or behind the
// stored depth changes nothing; a hard fragment (intensity 0) takes the depth and keeps the stored
// intensity; a soft one keeps the stored depth and lowers the intensity to its attenuated value
// intensity / (constant + linear * depth / stored depth). The attenuated value converts with saturation
// (NaN and non-positive to 0, beyond 32 bits to the largest value), so no constant pair is undefined.
std::uint32_t UpdatePicaShadow2d(std::uint32_t texel, std::uint32_t depth, std::uint32_t intensity, float constant,
                                 float linear);

// The stored intensity / 255 when `depth` lies in front of the stored depth, else 0 (equal depths shadow).
float ComparePicaShadow2d(std::uint32_t texel, std::uint32_t depth);

// IEEE 754 binary16 to binary32, exactly: infinities and NaNs keep their mantissa, subnormals are
// normalised, zeros keep their sign.
float DecodePicaFloat16(std::uint16_t half);

}  // namespace Frelk::Wexor
