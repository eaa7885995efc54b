#pragma once

// The binary32 fast paths of the soft float: normal operands whose result is a normal number, computed in
// 64-bit integers. Each gives exactly the bits and flags of the general path in SoftFloat.cpp (only IXC can
// be raised there: flush-to-zero and default NaN touch neither normal operands nor normal results) and
// declines, returning false, everything else, which the caller then hands to the general path.
// Inline, so the entry points that know their format call them without a call of their own.

#include <bit>
#include <cstdint>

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

// 1 when the rounding mode takes the kept significand one step away from zero. Bit operations instead of
// branches: random operands make every one of these conditions unpredictable.
[[gnu::always_inline]] inline std::uint64_t RoundingIncrement(RoundingMode mode, bool sign, bool round_bit, bool sticky,
                                                              bool odd) {
    const bool inexact = round_bit | sticky;
    switch (mode) {
        case RoundingMode::ToNearest:
            return round_bit & (sticky | odd);
        case RoundingMode::TowardsPlusInfinity:
            return !sign & inexact;
        case RoundingMode::TowardsMinusInfinity:
            return sign & inexact;
        case RoundingMode::TowardsZero:
            return 0;
    }
    return 0;
}

// Rounds the non-zero significand whose top bit t stands for the biased exponent t + offset. Declines a
// tiny value (its underflow rules live in RoundPack) and an overflow. The significand keeps at least two
// bits below the round bit, so a sticky 1 jammed into its lowest bit rounds as the exact value would.
[[gnu::always_inline]] inline bool RoundNormal32(bool sign, std::uint64_t significand, int offset, RoundingMode mode,
                                                 FloatResult& result) {
    const int top = 63 - std::countl_zero(significand);
    int biased = top + offset;
    if (biased < 1) {
        return false;
    }
    const int shift = top - 23;
    std::uint64_t kept = significand >> shift;
    const std::uint64_t rest = significand & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    kept += RoundingIncrement(mode, sign, (rest & half) != 0, (rest & (half - 1)) != 0, (kept & 1) != 0);
    const auto carry = static_cast<int>(kept >> 24);  // rounded up to the next power of two
    kept >>= carry;
    biased += carry;
    if (biased > 254) {
        return false;
    }
    result.bits =
        (static_cast<std::uint64_t>(sign) << 31) | (static_cast<std::uint64_t>(biased) << 23) | (kept & kFraction);
    result.flags = static_cast<std::uint32_t>(rest != 0) * kFloatInexact;
    return true;
}

// Significands placed at bit 61 leave 38 bits below the larger one's last bit, so only an operand shifted
// by two or more is truncated (with its lost bits jammed), and then the sum keeps its top at bit 60 or above.
[[gnu::always_inline]] inline bool Add(std::uint32_t a, std::uint32_t b, RoundingMode mode, FloatResult& result) {
    if (!IsNormal32(a) || !IsNormal32(b)) {
        return false;
    }
    const bool b_larger = (a & ~kSignBit) < (b & ~kSignBit);
    const std::uint32_t larger = b_larger ? b : a;
    const std::uint32_t smaller = b_larger ? a : b;
    constexpr int kGuard = 38;
    const std::uint64_t big = Significand32(larger) << kGuard;
    const std::uint64_t aligned = Significand32(smaller) << kGuard;
    const int difference = BiasedExponent32(larger) - BiasedExponent32(smaller);
    std::uint64_t small = 1;
    if (difference < 63) {
        const std::uint64_t lost = aligned & ((std::uint64_t{1} << difference) - 1);
        small = (aligned >> difference) | static_cast<std::uint64_t>(lost != 0);
    }
    const bool opposite = ((a ^ b) & kSignBit) != 0;
    const std::uint64_t sum = big + (opposite ? 0 - small : small);
    if (sum == 0) {
        return false;  // exact cancellation: the zero's sign follows the rounding mode
    }
    return RoundNormal32((larger & kSignBit) != 0, sum, BiasedExponent32(larger) - 23 - kGuard, mode, result);
}

[[gnu::always_inline]] inline bool Multiply(std::uint32_t a, std::uint32_t b, RoundingMode mode, FloatResult& result) {
    if (!IsNormal32(a) || !IsNormal32(b)) {
        return false;
    }
    const std::uint64_t product = Significand32(a) * Significand32(b);
    const bool sign = ((a ^ b) & kSignBit) != 0;
    return RoundNormal32(sign, product, BiasedExponent32(a) + BiasedExponent32(b) - 127 - 2 * 23, mode, result);
}

// The multiply-accumulate family: the product rounded, then the sum, with the flags of both steps.
// negate_product / negate_accumulator flip the sign bits before the addition.
[[gnu::always_inline]] inline bool MultiplyAdd(std::uint32_t accumulator, std::uint32_t a, std::uint32_t b,
                                               bool negate_accumulator, bool negate_product, RoundingMode mode,
                                               FloatResult& result) {
    FloatResult product;
    if (!Multiply(a, b, mode, product)) {
        return false;
    }
    const auto addend = static_cast<std::uint32_t>(product.bits) ^ (negate_product ? kSignBit : 0u);
    if (!Add(accumulator ^ (negate_accumulator ? kSignBit : 0u), addend, mode, result)) {
        return false;
    }
    result.flags |= product.flags;
    return true;
}

}  // namespace wexor::recomp::a32::binary32_fast
