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
// Inline, so the entry points that know their format call them without a call of their own. Beside them,
// at the end, the short forms for zero, infinite and NaN operands, which need the controls.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__) && defined(__x86_64__)
// The binary64 value of binary32 bits in the low lane of a vector register, the high lane 0. The
// conversion of both lanes writes the whole register, where converting the low lane alone would keep the
// high one from the destination's earlier value and the compiler would first clear or copy a register
// for it, a step more for every operand.
inline __m128d Binary64VectorOf(std::uint32_t bits) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(bits))));
}
#endif

inline double Binary64Of(std::uint32_t bits) {
#if defined(__SSE2__) && defined(__x86_64__)
    return _mm_cvtsd_f64(Binary64VectorOf(bits));
#else
    return static_cast<double>(std::bit_cast<float>(bits));
#endif
}

// Whether two exponent fields are within 28 of each other.
inline bool ExponentsNear(int a_exponent, int b_exponent) {
    return static_cast<unsigned>(a_exponent - b_exponent + 28) <= 56u;
}

// Whether the sum of two binary32 values with these exponent fields is exact in binary64: neither field is
// 0 and they are near. Zeros and denormals (field 0) are left out: the host may be set to take them as
// zero. Infinities and NaNs may pass; their sum is not below binary32's overflow threshold, so the rounding
// declines it. The fields are compared where they sit in the operands' bits, masked, not shifted down.
inline bool SumExactIn64(std::uint32_t a, std::uint32_t b) {
    constexpr std::uint32_t kField = 0x7F800000u;
    constexpr std::uint32_t kFieldOne = 1u << 23;
    const std::uint32_t a_field = a & kField;
    const std::uint32_t b_field = b & kField;
    return a_field != 0 && b_field != 0 && a_field - b_field + 28 * kFieldOne <= 56 * kFieldOne;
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
    if (SumExactIn64(a, b)) [[likely]] {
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

// The native entry points take the common case in a few instructions and leave the rest to calls of their
// own, so that the common case needs no saved registers: the near half of the sum alone, the shifted sum
// behind it, and a multiply-accumulate that checks every range it relies on before it starts.
template <RoundingMode kMode>
[[gnu::always_inline]] inline bool AddNear(std::uint32_t a, std::uint32_t b, FloatResult& result) {
    std::uint32_t bits = 0;
    std::uint64_t lost = 0;
    return SumExactIn64(a, b) && RoundToBinary32<kMode>(Binary64Of(a) + Binary64Of(b), bits, lost) &&
           Finish(result, bits, lost);
}

template <RoundingMode kMode>
inline bool AddFar(std::uint32_t a, std::uint32_t b, FloatResult& result) {
    std::uint32_t bits = 0;
    std::uint64_t lost = 0;
    return AddShifted<kMode>(a, b, bits, lost) && Finish(result, bits, lost);
}

// Rounds a product known to stay normal and finite to binary32's precision on its signed binary64 bits (a
// carry stops below the sign bit), the sign flipped when `negate`, and gives the bits lost.
template <RoundingMode kMode>
[[gnu::always_inline]] inline double RoundProductPortable(double exact, bool sign, bool negate, std::uint64_t& lost) {
    const auto value = std::bit_cast<std::uint64_t>(exact);
    const std::uint64_t odd = (value >> kExtraFraction64) & 1;
    lost = value & kBelowBinary32In64;
    const std::uint64_t kept = (value + RoundingConstant<kMode>(sign, kBelowBinary32In64, odd)) & ~kBelowBinary32In64;
    return std::bit_cast<double>(kept ^ (negate ? kSign64 : 0u));
}

// The same steps; the product goes straight on into the addition, so where the host has SSE2 they run in
// the vector register the product already sits in, instead of a round trip through a general register.
template <RoundingMode kMode>
[[gnu::always_inline]] inline double RoundProduct(double exact, bool sign, bool negate, std::uint64_t& lost) {
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128i value = _mm_castpd_si128(_mm_set_sd(exact));
    lost = static_cast<std::uint64_t>(_mm_cvtsi128_si64(value)) & kBelowBinary32In64;
    const __m128i below = _mm_cvtsi32_si128(static_cast<int>(kBelowBinary32In64));
    const __m128i sign_flip = _mm_cvtsi64_si128(static_cast<long long>(negate ? kSign64 : 0u));
    __m128i rounded;
    if constexpr (kMode == RoundingMode::ToNearest) {
        const __m128i odd = _mm_and_si128(_mm_srli_epi64(value, kExtraFraction64), _mm_cvtsi32_si128(1));
        const __m128i half = _mm_cvtsi32_si128(static_cast<int>(kBelowBinary32In64 >> 1));
        rounded = _mm_add_epi64(_mm_add_epi64(value, half), odd);
    } else {
        const auto constant = static_cast<long long>(RoundingConstant<kMode>(sign, kBelowBinary32In64, 0));
        rounded = _mm_add_epi64(value, _mm_cvtsi64_si128(constant));
    }
    return _mm_cvtsd_f64(_mm_castsi128_pd(_mm_xor_si128(_mm_andnot_si128(below, rounded), sign_flip)));
#else
    return RoundProductPortable<kMode>(exact, sign, negate, lost);
#endif
}

// The multiply-accumulate of MultiplyAddOperands with its ranges checked on the exponent fields first:
// both factors normal, the product's field (the exact product's is `product_field` or one above) at least
// 1 and at most 253, so the rounded product is normal and finite whatever its rounding (a product in
// [2, 4) x 2^e never rounds up to 4 x 2^e), and the accumulator not zero or denormal and within 27 of
// `product_field`, so within 28 of the rounded product's field and their binary64 sum exact. The product
// is then rounded on its signed binary64 bits (its sign is the factors' and a carry stops below the sign
// bit), with no checks between the multiplication and the addition. Declines everything else, which
// the stepwise forms then take; an infinite or NaN accumulator gives a sum the rounding declines.
template <RoundingMode kMode>
[[gnu::always_inline]] inline bool MultiplyAddNear(std::uint32_t accumulator, std::uint32_t a, std::uint32_t b,
                                                   bool negate_accumulator, bool negate_product, FloatResult& result) {
    const int a_exponent = BiasedExponent32(a);
    const int b_exponent = BiasedExponent32(b);
    const int product_field = a_exponent + b_exponent - 127;
    const std::uint32_t base = accumulator ^ (negate_accumulator ? kSignBit : 0u);
    const int base_exponent = BiasedExponent32(base);
    if (static_cast<unsigned>(a_exponent - 1) > 253u || static_cast<unsigned>(b_exponent - 1) > 253u ||
        static_cast<unsigned>(product_field - 1) > 252u || base_exponent == 0 ||
        static_cast<unsigned>(base_exponent - product_field + 27) > 54u) {
        return false;
    }
    const double exact = Binary64Of(a) * Binary64Of(b);
    const bool product_sign = ((a ^ b) >> 31) != 0;
    std::uint64_t product_lost = 0;
    const double addend = RoundProduct<kMode>(exact, product_sign, negate_product, product_lost);
    std::uint32_t bits = 0;
    std::uint64_t lost = 0;
    return RoundToBinary32<kMode>(Binary64Of(base) + addend, bits, lost) && Finish(result, bits, product_lost | lost);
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

// Operands that are not both finite and non-zero, after flushing: what the general path does for them
// takes a few comparisons of the bits, so the general path's unpacking into classes, whose branches
// mispredict when such operands come at random, is left to the finite operands. Each gives exactly the
// general path's bits and flags, declining (false) when both operands are finite and non-zero.
inline constexpr std::uint32_t kInfinity = 0x7F800000u;
inline constexpr std::uint32_t kQuietBit = 0x00400000u;
inline constexpr std::uint32_t kDefaultNaN = 0x7FC00000u;

// Under flush-to-zero a denormal becomes +0 (its sign dropped) and raises IDC.
inline std::uint32_t FlushDenormal(std::uint32_t bits, std::uint32_t& flags) {
    if ((bits & kInfinity) == 0 && (bits & kFraction) != 0) {
        flags |= kFloatInputDenormal;
        return 0;
    }
    return bits;
}

// At least one of a, b (flushed) is a NaN. A signalling NaN raises IOC; the first signalling NaN wins,
// else the first quiet one, returned quiet, unless default NaN is set.
inline FloatResult PropagateNaN(std::uint32_t a, std::uint32_t b, bool default_nan, std::uint32_t flags) {
    const bool a_nan = (a & ~kSignBit) > kInfinity;
    const bool a_signalling = a_nan && (a & kQuietBit) == 0;
    const bool b_signalling = (b & ~kSignBit) > kInfinity && (b & kQuietBit) == 0;
    if (a_signalling || b_signalling) {
        flags |= kFloatInvalid;
    }
    if (default_nan) {
        return {kDefaultNaN, flags};
    }
    const std::uint32_t chosen = a_signalling ? a : (b_signalling ? b : (a_nan ? a : b));
    return {chosen | kQuietBit, flags};
}

// The first steps both short forms share: flushes the operands when the control says so, then settles a
// NaN operand; true when `result` holds the answer.
[[gnu::always_inline]] inline bool FlushAndSettleNaN(std::uint32_t& a, std::uint32_t& b, Control control,
                                                     std::uint32_t& flags, FloatResult& result) {
    if (control.flush_to_zero) {
        a = FlushDenormal(a, flags);
        b = FlushDenormal(b, flags);
    }
    if ((a & ~kSignBit) > kInfinity || (b & ~kSignBit) > kInfinity) {
        result = PropagateNaN(a, b, control.default_nan, flags);
        return true;
    }
    return false;
}

// a + b, or a - b when `subtract` (b's sign flipped after flushing and after the NaN check, as the general
// path does: x - denormal is x - (+0), and a NaN subtrahend keeps its sign).
[[gnu::always_inline]] inline bool AddSpecial(std::uint32_t a, std::uint32_t b, bool subtract, Control control,
                                              FloatResult& result) {
    std::uint32_t flags = 0;
    if (FlushAndSettleNaN(a, b, control, flags, result)) {
        return true;
    }
    const std::uint32_t a_magnitude = a & ~kSignBit;
    const std::uint32_t b_magnitude = b & ~kSignBit;
    b ^= subtract ? kSignBit : 0u;
    std::uint32_t bits = 0;
    if (a_magnitude == kInfinity || b_magnitude == kInfinity) {
        if (a_magnitude == b_magnitude && ((a ^ b) & kSignBit) != 0) {
            result = {kDefaultNaN, flags | kFloatInvalid};
            return true;
        }
        bits = a_magnitude == kInfinity ? a : b;
    } else if (a_magnitude == 0) {
        // Zeros of opposite signs sum to -0 only when rounding towards minus infinity.
        const bool opposite = ((a ^ b) & kSignBit) != 0;
        bits = b_magnitude != 0
                   ? b
                   : (opposite ? (control.rounding == RoundingMode::TowardsMinusInfinity ? kSignBit : 0u) : a);
    } else if (b_magnitude == 0) {
        bits = a;
    } else {
        return false;
    }
    result = {bits, flags};
    return true;
}

[[gnu::always_inline]] inline bool MultiplySpecial(std::uint32_t a, std::uint32_t b, Control control,
                                                   FloatResult& result) {
    std::uint32_t flags = 0;
    if (FlushAndSettleNaN(a, b, control, flags, result)) {
        return true;
    }
    const std::uint32_t a_magnitude = a & ~kSignBit;
    const std::uint32_t b_magnitude = b & ~kSignBit;
    const std::uint32_t sign = (a ^ b) & kSignBit;
    if (a_magnitude == kInfinity || b_magnitude == kInfinity) {
        if (a_magnitude == 0 || b_magnitude == 0) {
            result = {kDefaultNaN, flags | kFloatInvalid};
        } else {
            result = {sign | kInfinity, flags};
        }
        return true;
    }
    if (a_magnitude == 0 || b_magnitude == 0) {
        result = {sign, flags};
        return true;
    }
    return false;
}

}  // namespace wexor::recomp::a32::binary32_fast
