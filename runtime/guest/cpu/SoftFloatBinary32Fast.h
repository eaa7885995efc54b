#pragma once

// The binary32 fast paths of the soft float: normal operands whose result is a normal number. Each gives
// exactly the bits and flags of the general path in SoftFloat.cpp (only IXC can be raised there:
// flush-to-zero and default NaN touch neither normal operands nor normal results) and declines, returning
// false, everything else, which the caller then hands to the general path.
//
// The host's binary64 unit does the alignment and normalisation, and only ever exactly: a product of two
// 24-bit significands has at most 48 bits, and a sum of two 24-bit significands whose exponents are at most
// 28 apart at most 53. An exact result is the same in every host rounding mode, and with normal operands
// and results far above binary64's denormals the host's flush-to-zero settings never apply, so nothing the
// host's floating-point controls say can change a result. The guest's rounding is then done here, in
// integers, on the result's bits. Sums of operands further apart are aligned in 64-bit integers instead.
// Inline, so the entry points that know their format call them without a call of their own.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <type_traits>

#include "runtime/guest/cpu/SoftFloat.h"

namespace wexor::recomp::a32::binary32_fast {

inline constexpr std::uint32_t kSignBit = 0x80000000u;
inline constexpr std::uint32_t kFraction = 0x007FFFFFu;
inline constexpr std::uint32_t kHidden = 0x00800000u;

inline int BiasedExponent32(std::uint32_t bits) {
    return static_cast<int>((bits >> 23) & 0xFFu);
}

inline std::uint64_t Significand32(std::uint32_t bits) {
    return (bits & kFraction) | kHidden;
}

// The constant added below the kept bits before they are cut off: to nearest, half an ulp less one, plus
// one when the kept value is odd, so that ties go to even; a directed mode whose direction points away
// from zero for this sign, an ulp less one; otherwise nothing. The sign goes in through a mask: for
// random operands it is a coin toss.
template <RoundingMode kMode>
[[gnu::always_inline]] inline std::uint64_t RoundingConstant(bool sign, std::uint64_t below, std::uint64_t odd) {
    if constexpr (kMode == RoundingMode::ToNearest) {
        return (below >> 1) + odd;
    } else if constexpr (kMode == RoundingMode::TowardsPlusInfinity) {
        return below & (static_cast<std::uint64_t>(sign) - 1);
    } else if constexpr (kMode == RoundingMode::TowardsMinusInfinity) {
        return below & (0 - static_cast<std::uint64_t>(sign));
    } else {
        return 0;
    }
}

// Rounds the non-zero significand normalised to bit 62, standing for the biased exponent `biased`.
// Declines a tiny value (its underflow rules live in RoundPack) and an overflow. The round position is
// fixed, so no shift amount or mask is computed, and adding the rounding constant cannot carry out of 64
// bits. The significand keeps at least two bits below the round bit, so a sticky 1 jammed into its lowest
// bit rounds as the exact value would. The kept significand, hidden bit included, is added to the
// exponent field one below its value, so a carry out of the significand steps the exponent by itself. The
// inexact flag is left to the caller as the bits lost, `lost` (not zero when inexact), so a caller with
// two roundings tests both at once.
template <RoundingMode kMode>
[[gnu::always_inline]] inline bool RoundNormalized32(bool sign, std::uint64_t significand, int biased,
                                                     std::uint32_t& bits, std::uint64_t& lost) {
    if (biased < 1) {
        return false;
    }
    constexpr int kShift = 62 - 23;
    constexpr std::uint64_t kBelow = (std::uint64_t{1} << kShift) - 1;
    const std::uint64_t odd = (significand >> kShift) & 1;
    const std::uint64_t kept = (significand + RoundingConstant<kMode>(sign, kBelow, odd)) >> kShift;
    const std::uint64_t magnitude = (static_cast<std::uint64_t>(biased - 1) << 23) + kept;
    if (magnitude >= 0x7F800000u) {
        return false;
    }
    bits = (static_cast<std::uint32_t>(sign) << 31) | static_cast<std::uint32_t>(magnitude);
    lost = significand & kBelow;
    return true;
}

inline constexpr std::uint64_t kSign64 = 0x8000000000000000u;
// binary64 keeps 29 more fraction bits than binary32; its exponent bias is 896 larger.
inline constexpr int kExtraFraction64 = 52 - 23;
inline constexpr std::uint64_t kBelowBinary32In64 = (std::uint64_t{1} << kExtraFraction64) - 1;
inline constexpr std::uint64_t kBiasDifference64 = 1023 - 127;
// binary32's smallest normal and its overflow threshold, 2^128, as binary64 magnitudes.
inline constexpr std::uint64_t kSmallestNormal32In64 = (kBiasDifference64 + 1) << 52;
inline constexpr std::uint64_t kOverflow32In64 = (kBiasDifference64 + 255) << 52;

// Rounds the magnitude of the binary64 bits `value` to binary32's precision, still in binary64's layout
// (the lost bits cleared, a carry out of the fraction stepping the exponent by itself), and gives the bits
// lost in `lost` (not zero when inexact). Declines a value below binary32's smallest normal, whose
// underflow rules live in RoundPack (tininess is decided before rounding), and a result that overflows
// binary32.
template <RoundingMode kMode>
[[gnu::always_inline]] inline bool RoundToBinary32Precision(std::uint64_t value, std::uint64_t& kept,
                                                            std::uint64_t& lost) {
    const std::uint64_t magnitude = value & ~kSign64;
    if (magnitude < kSmallestNormal32In64) {
        return false;
    }
    const std::uint64_t odd = (magnitude >> kExtraFraction64) & 1;
    kept = (magnitude + RoundingConstant<kMode>((value >> 63) != 0, kBelowBinary32In64, odd)) & ~kBelowBinary32In64;
    lost = magnitude & kBelowBinary32In64;
    return kept < kOverflow32In64;
}

// The binary32 bits of a magnitude rounded to binary32's precision and range, with the sign of `sign_source`.
inline std::uint32_t Binary32Bits(std::uint64_t sign_source, std::uint64_t kept) {
    return (static_cast<std::uint32_t>(sign_source >> 32) & kSignBit) |
           static_cast<std::uint32_t>((kept >> kExtraFraction64) - (kBiasDifference64 << 23));
}

// A binary64 value rounded to binary32, as binary32 bits.
template <RoundingMode kMode>
[[gnu::always_inline]] inline bool RoundToBinary32(double value, std::uint32_t& bits, std::uint64_t& lost) {
    const auto value_bits = std::bit_cast<std::uint64_t>(value);
    std::uint64_t kept = 0;
    if (!RoundToBinary32Precision<kMode>(value_bits, kept, lost)) {
        return false;
    }
    bits = Binary32Bits(value_bits, kept);
    return true;
}

inline double Binary64Of(std::uint32_t bits) {
    return static_cast<double>(std::bit_cast<float>(bits));
}

// Whether two exponent fields are within 28 of each other.
inline bool ExponentsNear(int a_exponent, int b_exponent) {
    return static_cast<unsigned>(a_exponent - b_exponent + 28) <= 56u;
}

// Whether the sum of two binary32 values with these exponent fields is exact in binary64: neither field is
// 0 and they are near. Zeros and denormals (field 0) are left out: the host may be set to take them as
// zero. Infinities and NaNs may pass; their sum is not below binary32's overflow threshold, so the rounding
// declines it.
inline bool SumExactIn64(int a_exponent, int b_exponent) {
    return a_exponent != 0 && b_exponent != 0 && ExponentsNear(a_exponent, b_exponent);
}

// Significands placed at bit 61 leave 38 bits below the larger one's last bit, so only an operand shifted
// by two or more is truncated (with its lost bits jammed), and then the sum keeps its top at bit 60 or above.
// An operand shifted by up to 38 bits loses only those zeros; beyond 62 nothing but the jammed bit is left.
// Which operand is larger and whether the signs differ are coin tosses for random operands, so both are
// applied through masks rather than branches. The larger magnitude has the larger exponent field, so both
// operands are normal exactly when the smaller one's field is not zero and the larger one's not all ones;
// the check waits until the operands are sorted.
template <RoundingMode kMode>
[[gnu::always_inline]] inline bool AddShifted(std::uint32_t a, std::uint32_t b, std::uint32_t& bits,
                                              std::uint64_t& lost) {
    const std::uint32_t swap = (a ^ b) & (0u - static_cast<std::uint32_t>((a & ~kSignBit) < (b & ~kSignBit)));
    const std::uint32_t larger = a ^ swap;
    const std::uint32_t smaller = b ^ swap;
    const int larger_exponent = BiasedExponent32(larger);
    const int smaller_exponent = BiasedExponent32(smaller);
    if (smaller_exponent == 0 || larger_exponent == 0xFF) {
        return false;
    }
    constexpr int kGuard = 38;
    const std::uint64_t big = Significand32(larger) << kGuard;
    const std::uint64_t aligned = Significand32(smaller) << kGuard;
    const int difference = larger_exponent - smaller_exponent;
    std::uint64_t small = 0;
    if (difference <= kGuard) [[likely]] {
        small = aligned >> difference;
    } else {
        const int shift = std::min(difference, 63);
        const std::uint64_t lost = aligned & ((std::uint64_t{1} << shift) - 1);
        small = (aligned >> shift) | static_cast<std::uint64_t>(lost != 0);
    }
    const std::uint64_t negate = 0 - static_cast<std::uint64_t>((a ^ b) >> 31);
    const std::uint64_t sum = big + ((small ^ negate) - negate);
    if (sum == 0) {
        return false;  // exact cancellation: the zero's sign follows the rounding mode
    }
    // The sum's top is at bit 60 or above and below 63.
    const int leading = std::countl_zero(sum);
    return RoundNormalized32<kMode>((larger >> 31) != 0, sum << (leading - 1), 63 - leading + larger_exponent - 61,
                                    bits, lost);
}

// a + b, in binary64 where that is exact and otherwise shifted in integers.
template <RoundingMode kMode>
[[gnu::always_inline]] inline bool AddOperands(std::uint32_t a, std::uint32_t b, std::uint32_t& bits,
                                               std::uint64_t& lost) {
    if (SumExactIn64(BiasedExponent32(a), BiasedExponent32(b))) [[likely]] {
        return RoundToBinary32<kMode>(Binary64Of(a) + Binary64Of(b), bits, lost);
    }
    return AddShifted<kMode>(a, b, bits, lost);
}

// Stores a rounded result's bits, inexact when the rounding lost bits.
inline bool Finish(FloatResult& result, std::uint32_t bits, std::uint64_t lost) {
    result.bits = bits;
    result.flags = static_cast<std::uint32_t>(lost != 0) * kFloatInexact;
    return true;
}

// Factors whose exponent fields are not 0 have an exact binary64 product; an infinite or NaN factor gives a
// product the rounding declines.
inline bool BothExponentFieldsSet(std::uint32_t a, std::uint32_t b) {
    return (a & 0x7F800000u) != 0 && (b & 0x7F800000u) != 0;
}

// The multiply-accumulate family: the product rounded, then the sum, with the flags of both steps (inexact
// when either rounding lost bits). negate_product / negate_accumulator flip the sign bits before the
// addition, the product's after it was rounded. The rounded product goes into the addition as the binary64
// value it comes out of the rounding as; only when it and the accumulator are too far apart for an exact sum
// is it packed as binary32 bits for the integer addition.
template <RoundingMode kMode>
[[gnu::always_inline]] inline bool MultiplyAddOperands(std::uint32_t accumulator, std::uint32_t a, std::uint32_t b,
                                                       bool negate_accumulator, bool negate_product,
                                                       FloatResult& result) {
    const auto exact_product = std::bit_cast<std::uint64_t>(Binary64Of(a) * Binary64Of(b));
    std::uint64_t product_kept = 0;
    std::uint64_t product_lost = 0;
    if (!RoundToBinary32Precision<kMode>(exact_product, product_kept, product_lost)) {
        return false;
    }
    const std::uint64_t product = ((exact_product & kSign64) ^ (negate_product ? kSign64 : 0u)) | product_kept;
    const std::uint32_t base = accumulator ^ (negate_accumulator ? kSignBit : 0u);
    const auto product_exponent = static_cast<int>((product_kept >> 52) - kBiasDifference64);
    std::uint32_t bits = 0;
    std::uint64_t lost = 0;
    // The rounded product is normal, so only the accumulator's field can be 0.
    const int base_exponent = BiasedExponent32(base);
    if (base_exponent != 0 && ExponentsNear(base_exponent, product_exponent)) [[likely]] {
        if (!RoundToBinary32<kMode>(Binary64Of(base) + std::bit_cast<double>(product), bits, lost)) {
            return false;
        }
    } else if (!AddShifted<kMode>(base, Binary32Bits(product, product_kept), bits, lost)) {
        return false;
    }
    return Finish(result, bits, product_lost | lost);
}

// Runs `operation` with the rounding mode as a compile-time constant, so each mode's rounding is a few
// instructions instead of a selection among all four. A program keeps its mode for long stretches, so the
// switch is predicted.
template <typename Operation>
[[gnu::always_inline]] inline bool WithRoundingMode(RoundingMode mode, Operation&& operation) {
    if (mode == RoundingMode::ToNearest) [[likely]] {
        return operation(std::integral_constant<RoundingMode, RoundingMode::ToNearest>{});
    }
    switch (mode) {
        case RoundingMode::ToNearest:
        case RoundingMode::TowardsPlusInfinity:
            return operation(std::integral_constant<RoundingMode, RoundingMode::TowardsPlusInfinity>{});
        case RoundingMode::TowardsMinusInfinity:
            return operation(std::integral_constant<RoundingMode, RoundingMode::TowardsMinusInfinity>{});
        case RoundingMode::TowardsZero:
            return operation(std::integral_constant<RoundingMode, RoundingMode::TowardsZero>{});
    }
    return false;
}

[[gnu::always_inline]] inline bool Add(std::uint32_t a, std::uint32_t b, RoundingMode mode, FloatResult& result) {
    return WithRoundingMode(
        mode, [&](auto rounding) __attribute__((always_inline)) {
            std::uint32_t bits = 0;
            std::uint64_t lost = 0;
            return AddOperands<rounding()>(a, b, bits, lost) && Finish(result, bits, lost);
        });
}

[[gnu::always_inline]] inline bool Multiply(std::uint32_t a, std::uint32_t b, RoundingMode mode, FloatResult& result) {
    if (!BothExponentFieldsSet(a, b)) {
        return false;
    }
    return WithRoundingMode(
        mode, [&](auto rounding) __attribute__((always_inline)) {
            std::uint32_t bits = 0;
            std::uint64_t lost = 0;
            return RoundToBinary32<rounding()>(Binary64Of(a) * Binary64Of(b), bits, lost) && Finish(result, bits, lost);
        });
}

[[gnu::always_inline]] inline bool MultiplyAdd(std::uint32_t accumulator, std::uint32_t a, std::uint32_t b,
                                               bool negate_accumulator, bool negate_product, RoundingMode mode,
                                               FloatResult& result) {
    if (!BothExponentFieldsSet(a, b)) {
        return false;
    }
    return WithRoundingMode(
        mode, [&](auto rounding) __attribute__((always_inline)) {
            return MultiplyAddOperands<rounding()>(accumulator, a, b, negate_accumulator, negate_product, result);
        });
}

}  // namespace wexor::recomp::a32::binary32_fast
