// Decoding of the PICA's 24-bit floats.

#include "runtime/pica/decoding/WexorPicaFloat24.h"

#include <bit>

namespace WexorNativeGame {

// Widens 24-bit PICA floats to IEEE singles by moving bit fields, with no rounding; the packed
// form cuts three words into four such values first.
float DecodeWexorPicaFloat24(std::uint32_t value) {
    const std::uint32_t sign = (value >> 23) & 1u;
    if ((value & 0x7FFFFFu) == 0) {
        return std::bit_cast<float>(sign << 31);
    }
    const std::uint32_t exponent = (value >> 16) & 0x7Fu;
    const std::uint32_t mantissa = value & 0xFFFFu;
    // Rebiasing adds 127 - 63 = 64: 0x3F0000 has exponent 63, becomes 127 and reads as 1.0.
    const std::uint32_t ieee_exponent = exponent == 0x7F ? 0xFFu : exponent + 64u;
    return std::bit_cast<float>((sign << 31) | (ieee_exponent << 23) | (mantissa << 7));
}

std::array<float, 4> DecodePackedFloat24(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2) {
    const std::uint32_t x = w2 & 0xFFFFFFu;
    // y straddles two words: low byte from w2, upper 16 bits from w1.
    const std::uint32_t y = ((w1 & 0xFFFFu) << 8) | (w2 >> 24);
    const std::uint32_t z = ((w0 & 0xFFu) << 16) | (w1 >> 16);
    const std::uint32_t w = w0 >> 8;
    return {DecodeWexorPicaFloat24(x), DecodeWexorPicaFloat24(y), DecodeWexorPicaFloat24(z), DecodeWexorPicaFloat24(w)};
}

}  // namespace WexorNativeGame
