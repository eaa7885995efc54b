#pragma once

// The binary32 fast paths of the soft float: normal operands whose result is a normal number, computed in
// 64-bit integers. Each gives exactly the bits and flags of the general path in SoftFloat.cpp (only IXC can
// be raised there: flush-to-zero and default NaN touch neither normal operands nor normal results) and
// declines, returning false, everything else, which the caller then hands to the general path.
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

inline bool IsNormal32(std::uint32_t bits) {
    return static_cast<unsigned>(BiasedExponent32(bits) - 1) < 0xFEu;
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

// Significands placed at bit 61 leave 38 bits below the larger one's last bit, so only an operand shifted
// by two or more is truncated (with its lost bits jammed), and then the sum keeps its top at bit 60 or above.
// An operand shifted by up to 38 bits loses only those zeros; beyond 62 nothing but the jammed bit is left.
// Which operand is larger and whether the signs differ are coin tosses for random operands, so both are
// applied through masks rather than branches. The larger magnitude has the larger exponent field, so both
// operands are normal exactly when the smaller one's field is not zero and the larger one's not all ones;
// the check waits until the operands are sorted, and a caller that has checked both (kBothNormal) skips it.
template <RoundingMode kMode, bool kBothNormal = false>
[[gnu::always_inline]] inline bool AddOperands(std::uint32_t a, std::uint32_t b, std::uint32_t& bits,
                                               std::uint64_t& lost) {
    const std::uint32_t swap = (a ^ b) & (0u - static_cast<std::uint32_t>((a & ~kSignBit) < (b & ~kSignBit)));
    const std::uint32_t larger = a ^ swap;
    const std::uint32_t smaller = b ^ swap;
    const int larger_exponent = BiasedExponent32(larger);
    const int smaller_exponent = BiasedExponent32(smaller);
    if (!kBothNormal && (smaller_exponent == 0 || larger_exponent == 0xFF)) {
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

// Runs a rounding step that gives its bits and the bits it lost, as a result that is inexact when bits
// were lost.
template <typename Step>
[[gnu::always_inline]] inline bool Rounded(FloatResult& result, Step&& step) {
    std::uint32_t bits = 0;
    std::uint64_t lost = 0;
    if (!step(bits, lost)) {
        return false;
    }
    result.bits = bits;
    result.flags = static_cast<std::uint32_t>(lost != 0) * kFloatInexact;
    return true;
}

// The product of two significands has its top at bit 46 or 47; moved to bit 62 either way, it is rounded
// at the fixed position.
template <RoundingMode kMode>
[[gnu::always_inline]] inline bool MultiplyOperands(std::uint32_t a, std::uint32_t b, std::uint32_t& bits,
                                                    std::uint64_t& lost) {
    const std::uint64_t product = Significand32(a) * Significand32(b);
    const auto high = static_cast<int>(product >> 47);
    const bool sign = ((a ^ b) & kSignBit) != 0;
    return RoundNormalized32<kMode>(sign, product << (16 - high),
                                    BiasedExponent32(a) + BiasedExponent32(b) - 127 + high, bits, lost);
}

// The multiply-accumulate family: the product rounded, then the sum, with the flags of both steps (inexact
// when either rounding lost bits). negate_product / negate_accumulator flip the sign bits before the
// addition. The rounded product is normal by construction and goes into the addition as it comes out of
// the rounding; the accumulator was checked with the factors, before the multiply, so the addition, on
// the path every result waits for, checks neither.
template <RoundingMode kMode>
[[gnu::always_inline]] inline bool MultiplyAddNormal(std::uint32_t accumulator, std::uint32_t a, std::uint32_t b,
                                                     bool negate_accumulator, bool negate_product,
                                                     FloatResult& result) {
    std::uint32_t product = 0;
    std::uint64_t product_lost = 0;
    if (!MultiplyOperands<kMode>(a, b, product, product_lost)) {
        return false;
    }
    const auto addend = product ^ (negate_product ? kSignBit : 0u);
    std::uint32_t bits = 0;
    std::uint64_t lost = 0;
    if (!AddOperands<kMode, true>(accumulator ^ (negate_accumulator ? kSignBit : 0u), addend, bits, lost)) {
        return false;
    }
    result.bits = bits;
    result.flags = static_cast<std::uint32_t>((product_lost | lost) != 0) * kFloatInexact;
    return true;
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
            return Rounded(result, [&](std::uint32_t& bits, std::uint64_t& lost) {
                return AddOperands<rounding()>(a, b, bits, lost);
            });
        });
}

[[gnu::always_inline]] inline bool Multiply(std::uint32_t a, std::uint32_t b, RoundingMode mode, FloatResult& result) {
    if (!IsNormal32(a) || !IsNormal32(b)) {
        return false;
    }
    return WithRoundingMode(
        mode, [&](auto rounding) __attribute__((always_inline)) {
            return Rounded(result, [&](std::uint32_t& bits, std::uint64_t& lost) {
                return MultiplyOperands<rounding()>(a, b, bits, lost);
            });
        });
}

[[gnu::always_inline]] inline bool MultiplyAdd(std::uint32_t accumulator, std::uint32_t a, std::uint32_t b,
                                               bool negate_accumulator, bool negate_product, RoundingMode mode,
                                               FloatResult& result) {
    if (!IsNormal32(a) || !IsNormal32(b) || !IsNormal32(accumulator)) {
        return false;
    }
    return WithRoundingMode(
        mode, [&](auto rounding) __attribute__((always_inline)) {
            return MultiplyAddNormal<rounding()>(accumulator, a, b, negate_accumulator, negate_product, result);
        });
}

}  // namespace wexor::recomp::a32::binary32_fast
