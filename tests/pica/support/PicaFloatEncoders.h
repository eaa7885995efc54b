#pragma once

// Encoders for the number formats of PICA registers, to write test inputs. Mantissas are truncated;
// values too small become signed zero (binary16 keeps subnormals), too large become infinity.

#include <array>
#include <cstdint>

namespace wexor::test {

std::uint32_t EncodeFloat24(float value);
std::uint16_t EncodeBinary16(float value);
std::uint32_t EncodeFloat20(float value);

// Four 24-bit floats packed into the three words of a vector upload, first word first.
std::array<std::uint32_t, 3> PackFloat24Vector(float x, float y, float z, float w);

}  // namespace wexor::test
