#pragma once

// The to-nearest forms of the binary32 fast paths that the native entry points take first, returning the
// result bits in bits 31..0 and the flags in bits 63..32 as those entry points do. They accept what the
// fast paths in SoftFloatBinary32Fast.h accept, or less, and give exactly their bits and flags (only IXC
// can be raised); everything else they decline, returning false.
//
// The entry points are called in long runs of independent operations, which the processor overlaps only
// as far as it can hold them: what bounds them is how many instructions each one issues and how long its
// chain of dependent steps is. Where the host has SSE2 the rounding, the conversion to binary32 bits and
// the inexact flag therefore stay in the vector register the host's exact binary64 result comes out of,
// and only the checks on the operands, the range check on the result's high word and the packed result
// pass through general registers; the multiply-accumulate checks a window in which its sum needs no range
// check at all.

#include <cstdint>

#include "runtime/guest/cpu/SoftFloat.h"
#include "runtime/guest/cpu/SoftFloatBinary32Fast.h"

namespace wexor::recomp::a32::binary32_fast {

constexpr std::uint64_t Packed(std::uint32_t bits, std::uint32_t flags) {
    return (static_cast<std::uint64_t>(flags) << 32) | bits;
}

// The exponent field of binary32 bits where it sits, masked, and 1 in that field.
inline constexpr std::uint32_t kExponentField = 0x7F800000u;
inline constexpr std::uint32_t kExponentOne = 1u << 23;

// Twice the high word of a binary64 value (the sign bit shifted out) from binary32's smallest normal up,
// and the span above it below twice 0x47EFFFFF: a magnitude below 0x47EFFFFF00000000 rounds to at most that
// value, whose low word is zero, so never overflows binary32, in any rounding mode. The few ulps between
// it and binary32's overflow threshold are declined with the tiny values, zeros, infinities and NaNs.
inline constexpr std::uint32_t kSmallestNormal32High2 = static_cast<std::uint32_t>(kSmallestNormal32In64 >> 31);
inline constexpr std::uint32_t kRoundableHigh2Span = 0x47EFFFFFu * 2 - kSmallestNormal32High2;

inline bool InRoundableRange(std::uint32_t high) {
    return static_cast<std::uint32_t>(high * 2 - kSmallestNormal32High2) < kRoundableHigh2Span;
}

#if defined(__SSE2__) && defined(__x86_64__)

// The binary64 bits in the low lane rounded to nearest at binary32's precision, still in binary64's
// layout, the sign kept (a carry out of the fraction steps the exponent and stops below the sign): the
// rounding constant is half an ulp less one plus the kept value's lowest bit. The runs of operations are
// bounded by how long each one's chain is as much as by its instructions, so the half ulp is added while
// the lowest bit is extracted, and only its addition and the mask follow. Spelled out, because the compiler
// would load the constants into registers beforehand; here they are memory operands, each in a lane of its
// own, 16-byte aligned as memory operands must be, in a table of internal linkage that the instructions
// address relative to themselves.
alignas(16) static constexpr std::uint64_t kNearestRounding[6] = {1, 0, kBelowBinary32In64 >> 1, 0, ~kBelowBinary32In64,
                                                                  0};

inline __m128i RoundedToNearest32(__m128i value) {
    __m128i rounded;
    __m128i odd;
    asm("movdqa %[value], %[odd]\n\t"
        "movdqa %[value], %[rounded]\n\t"
        "psrlq $29, %[odd]\n\t"
        "paddq 16+%[constants], %[rounded]\n\t"
        "pand %[constants], %[odd]\n\t"
        "paddq %[odd], %[rounded]\n\t"
        "pand 32+%[constants], %[rounded]"
        : [rounded] "=&x"(rounded), [odd] "=&x"(odd)
        : [value] "x"(value), [constants] "m"(kNearestRounding));
    return rounded;
}

// Rounds the binary64 value in the low lane, known to be zero or in binary32's normal range with a
// rounding that stays in it, to nearest binary32 and packs it, inexact when it or `before` (the binary64
// bits of an earlier rounding's input, rounded at the same place) has bits below binary32's precision. The
// host converts the rounded value, which binary32 holds exactly, so its rounding and flush-to-zero
// settings never apply; it converts into a cleared register, which leaves bits 63..32 of the low lane zero
// for the flag. The flag is taken from the bits below the rounding place, not from a comparison with the
// rounded value, so it waits on no rounding: those bits plus all ones below them carry into the place
// (bit 29) exactly when one of them is set, and the carry is shifted to IXC's place in the flags' word.
inline std::uint64_t RoundInRangeToNearestPacked(__m128d value, __m128i before) {
    const __m128i value_bits = _mm_castpd_si128(value);
    const __m128d kept = _mm_castsi128_pd(RoundedToNearest32(value_bits));
    const __m128i below = _mm_cvtsi32_si128(static_cast<int>(kBelowBinary32In64));
    const __m128i lost = _mm_and_si128(_mm_or_si128(value_bits, before), below);
    const __m128i carried = _mm_slli_epi64(_mm_add_epi64(lost, below), 32 + 4 - kExtraFraction64);
    const __m128i flags = _mm_and_si128(carried, _mm_cvtsi64_si128(static_cast<long long>(Packed(0, kFloatInexact))));
    const __m128i bits = _mm_castps_si128(_mm_cvtsd_ss(_mm_setzero_ps(), kept));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_or_si128(bits, flags)));
}

// The same for any binary64 value, declining one out of range.
inline bool RoundToNearestPacked(__m128d value, std::uint64_t& packed) {
    const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(_mm_castpd_si128(value), 1)));
    if (!InRoundableRange(high)) {
        return false;
    }
    packed = RoundInRangeToNearestPacked(value, _mm_setzero_si128());
    return true;
}

#endif

// AddNear to nearest.
[[gnu::always_inline]] inline bool AddToNearestPacked(std::uint32_t a, std::uint32_t b, std::uint64_t& packed) {
#if defined(__SSE2__) && defined(__x86_64__)
    return SumExactIn64(a, b) && RoundToNearestPacked(_mm_add_sd(Binary64VectorOf(a), Binary64VectorOf(b)), packed);
#else
    FloatResult result;
    if (!AddNear<RoundingMode::ToNearest>(a, b, result)) {
        return false;
    }
    packed = Packed(static_cast<std::uint32_t>(result.bits), result.flags);
    return true;
#endif
}

// Multiply to nearest: factors whose exponent fields are not 0 have an exact binary64 product; an infinite
// or NaN factor gives one out of range.
[[gnu::always_inline]] inline bool MultiplyToNearestPacked(std::uint32_t a, std::uint32_t b, std::uint64_t& packed) {
#if defined(__SSE2__) && defined(__x86_64__)
    return BothExponentFieldsSet(a, b) &&
           RoundToNearestPacked(_mm_mul_sd(Binary64VectorOf(a), Binary64VectorOf(b)), packed);
#else
    FloatResult result;
    if (!Multiply(a, b, RoundingMode::ToNearest, result)) {
        return false;
    }
    packed = Packed(static_cast<std::uint32_t>(result.bits), result.flags);
    return true;
#endif
}

// MultiplyAddNear to nearest, on a narrower window checked on the exponent fields where they sit in the
// bits, so the sum needs no range check: the product's field (the sum of the factors' less the bias) from
// 51 to 226, the factors' fields at most 155 apart, so both normal (a factor's field of 0 or 255 would
// leave the other's at least 178 or at most 98 away), and the accumulator's within 27 of the product's,
// so from 24 to 253. The binary64 sum is then exact, as in MultiplyAddNear; its magnitude is below
// 2^127 + 2^102, so its rounding cannot overflow; and it is a multiple of the smaller operand's ulp, at
// least 2^-126, so it is normal or zero. A zero sum is declined after the
// rounding, its sign following the rounding mode; products outside the window take the other forms.
[[gnu::always_inline]] inline bool MultiplyAddToNearestPacked(std::uint32_t accumulator, std::uint32_t a,
                                                              std::uint32_t b, bool negate_accumulator,
                                                              bool negate_product, std::uint64_t& packed) {
#if defined(__SSE2__) && defined(__x86_64__)
    const std::uint32_t base = accumulator ^ (negate_accumulator ? kSignBit : 0u);
    const std::uint32_t a_field = a & kExponentField;
    const std::uint32_t b_field = b & kExponentField;
    const std::uint32_t product_field = a_field + b_field - 127 * kExponentOne;
    if (product_field - 51 * kExponentOne > 175 * kExponentOne ||
        a_field - b_field + 155 * kExponentOne > 310 * kExponentOne ||
        (base & kExponentField) - product_field + 27 * kExponentOne > 54 * kExponentOne) {
        return false;
    }
    const __m128d exact = _mm_mul_sd(Binary64VectorOf(a), Binary64VectorOf(b));
    const __m128d product = _mm_castsi128_pd(RoundedToNearest32(_mm_castpd_si128(exact)));
    const __m128d sign_flip =
        _mm_castsi128_pd(_mm_cvtsi64_si128(static_cast<long long>(negate_product ? kSign64 : 0u)));
    const __m128d sum = _mm_add_sd(Binary64VectorOf(base), _mm_xor_pd(product, sign_flip));
    packed = RoundInRangeToNearestPacked(sum, _mm_castpd_si128(exact));
    if ((static_cast<std::uint32_t>(packed) & ~kSignBit) == 0) [[unlikely]] {
        return false;
    }
    return true;
#else
    FloatResult result;
    if (!MultiplyAddNear<RoundingMode::ToNearest>(accumulator, a, b, negate_accumulator, negate_product, result)) {
        return false;
    }
    packed = Packed(static_cast<std::uint32_t>(result.bits), result.flags);
    return true;
#endif
}

}  // namespace wexor::recomp::a32::binary32_fast
