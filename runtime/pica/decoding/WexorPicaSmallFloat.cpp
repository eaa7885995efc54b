/*
 * Expands two narrow register float formats to single precision through one shared routine, which
 * takes the field widths and bias as arguments. Each public decoder only supplies its layout.
 */
#include "runtime/pica/decoding/WexorPicaSmallFloat.h"

#include <bit>
#include <cmath>
#include <limits>

namespace WexorNativeGame {

namespace {

std::uint32_t Bits(std::uint32_t word, unsigned low, unsigned count) {
    return (word >> low) & ((1u << count) - 1u);
}

// Sign | exponent (`exponent_bits` wide, biased by `bias`) | mantissa (`mantissa_bits` wide).
float DecodeSmallFloat(std::uint32_t bits, unsigned exponent_bits, unsigned mantissa_bits, int bias) {
    const std::uint32_t sign = Bits(bits, exponent_bits + mantissa_bits, 1);
    const std::uint32_t exponent = Bits(bits, mantissa_bits, exponent_bits);
    const std::uint32_t mantissa = Bits(bits, 0, mantissa_bits);
    float magnitude;
    if (exponent == (1u << exponent_bits) - 1) {
        magnitude = mantissa == 0 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
    } else if (exponent == 0) {
        // Subnormals have no implicit leading one, so the mantissa is scaled directly: binary16
        // 0x0001 gives 1 x 2^(1 - 15 - 10) = 2^-24.
        magnitude = std::ldexp(static_cast<float>(mantissa), 1 - bias - static_cast<int>(mantissa_bits));
    } else {
        // Binary16 0x3C00 has exponent 15, rebiased to 127, so it gives 1.0.
        const auto biased = static_cast<std::uint32_t>(static_cast<int>(exponent) - bias + 127);
        magnitude = std::bit_cast<float>(biased << 23 | mantissa << (23 - mantissa_bits));
    }
    // Negating last keeps the sign on zero and infinity too.
    return sign != 0 ? -magnitude : magnitude;
}

}  // namespace

float DecodeWexorPicaBinary16(std::uint32_t bits) {
    return DecodeSmallFloat(bits, 5, 10, 15);
}

float DecodeWexorPicaFloat20(std::uint32_t bits) {
    return DecodeSmallFloat(bits, 7, 12, 63);
}

}  // namespace WexorNativeGame
