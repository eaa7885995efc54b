// Encoders of the PICA's small float formats.

#include "tests/pica/support/PicaFloatEncoders.h"

#include <bit>
#include <cmath>

namespace wexor::test {

namespace {

// Encodes into sign | exponent (bias `bias`, `exp_bits` wide) | mantissa (`mant_bits` wide).
// With `subnormals` a zero exponent holds mantissa x 2^(1 - bias - mant_bits).
std::uint32_t EncodeSmallFloat(float value, int exp_bits, int mant_bits, int bias, bool subnormals) {
    // The sign is taken from the bits, not from a comparison, so negative zero keeps it.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t sign = bits >> 31;
    const std::uint32_t sign_bit = sign << (exp_bits + mant_bits);
    const std::uint32_t max_exp = (1u << exp_bits) - 1;
    if (std::isnan(value)) {
        return sign_bit | (max_exp << mant_bits) | 1u;
    }
    if (std::isinf(value)) {
        return sign_bit | (max_exp << mant_bits);
    }
    if (value == 0.0f) {
        return sign_bit;
    }
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(static_cast<double>(value)), &exponent);  // [0.5, 1)
    // frexp yields a fraction in [0.5, 1) while the format counts from [1, 2), hence the minus one
    // here and the doubling below. For 1.5 as float24 the biased exponent is 63 and the mantissa
    // 0x8000, giving 0x3F8000.
    int biased = exponent - 1 + bias;
    // The all-ones exponent is kept for infinity and NaN.
    if (biased >= static_cast<int>(max_exp)) {
        return sign_bit | (max_exp << mant_bits);
    }
    if (biased <= 0) {
        if (!subnormals) {
            return sign_bit;
        }
        // Inverts the subnormal formula: in binary16, 2^-24 times 2^24 gives mantissa 1.
        const double scaled = std::ldexp(std::fabs(static_cast<double>(value)), bias - 1 + mant_bits);
        return sign_bit | static_cast<std::uint32_t>(scaled);
    }
    const double mantissa = (fraction * 2.0 - 1.0) * static_cast<double>(1u << mant_bits);
    return sign_bit | (static_cast<std::uint32_t>(biased) << mant_bits) | static_cast<std::uint32_t>(mantissa);
}

}  // namespace

// Has no subnormals: magnitudes below 2^-62 become signed zero.
std::uint32_t EncodeFloat24(float value) {
    return EncodeSmallFloat(value, 7, 16, 63, false);
}

std::uint16_t EncodeBinary16(float value) {
    return static_cast<std::uint16_t>(EncodeSmallFloat(value, 5, 10, 15, true));
}

// Keeps subnormals below 2^-62, unlike EncodeFloat24.
std::uint32_t EncodeFloat20(float value) {
    return EncodeSmallFloat(value, 7, 12, 63, true);
}

// Packs from w down to x, with z and y split across words. Bits shifted out on the left are
// already in the previous word. Four times 1.0 (0x3F0000) gives 0x3F00003F, 0x00003F00,
// 0x003F0000.
std::array<std::uint32_t, 3> PackFloat24Vector(float x, float y, float z, float w) {
    const std::uint32_t fx = EncodeFloat24(x);
    const std::uint32_t fy = EncodeFloat24(y);
    const std::uint32_t fz = EncodeFloat24(z);
    const std::uint32_t fw = EncodeFloat24(w);
    const std::uint32_t w0 = (fw << 8) | (fz >> 16);
    const std::uint32_t w1 = (fz << 16) | (fy >> 8);
    const std::uint32_t w2 = (fy << 24) | fx;
    return {w0, w1, w2};
}

}  // namespace wexor::test
