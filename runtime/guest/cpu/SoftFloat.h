#pragma once

// IEEE 754 binary32 and binary64 arithmetic built on integer arithmetic only, so the guest's floating
// point gives the same bits and the same cumulative flags as the console's processor whatever the host's
// floating-point unit does. Operands and results are raw bit patterns (binary32 in the low 32 bits).

#include <cstdint>

namespace wexor::recomp::a32 {

// Exception flags, at the positions of FPSCR's cumulative flags.
inline constexpr std::uint32_t kFloatInvalid = 0x01;        // IOC
inline constexpr std::uint32_t kFloatDivideByZero = 0x02;   // DZC
inline constexpr std::uint32_t kFloatOverflow = 0x04;       // OFC
inline constexpr std::uint32_t kFloatUnderflow = 0x08;      // UFC
inline constexpr std::uint32_t kFloatInexact = 0x10;        // IXC
inline constexpr std::uint32_t kFloatInputDenormal = 0x80;  // IDC
inline constexpr std::uint32_t kFloatCumulativeMask = 0x9F;

enum class RoundingMode : std::uint8_t {
    ToNearest = 0,
    TowardsPlusInfinity = 1,
    TowardsMinusInfinity = 2,
    TowardsZero = 3,
};

// The controls of one operation, as FPSCR holds them.
struct Control {
    RoundingMode rounding = RoundingMode::ToNearest;
    bool default_nan = false;    // FPSCR bit 25
    bool flush_to_zero = false;  // FPSCR bit 24

    static constexpr Control FromFpscr(std::uint32_t fpscr) {
        Control control;
        control.rounding = static_cast<RoundingMode>((fpscr >> 22) & 3u);
        control.default_nan = ((fpscr >> 25) & 1u) != 0;
        control.flush_to_zero = ((fpscr >> 24) & 1u) != 0;
        return control;
    }
};

// What the generic rounding step needs to know of a format.
struct FloatFormat {
    int precision;     // significand bits, the hidden bit included
    int min_exponent;  // exponent of the smallest normal number
    int max_exponent;  // exponent of the largest finite number
    int bias;
    std::uint64_t sign_mask;
    std::uint64_t fraction_mask;
    std::uint64_t infinity;  // bits of +infinity
    std::uint64_t largest;   // bits of the largest finite number
    std::uint64_t default_nan;
};

inline constexpr FloatFormat kBinary32{
    24, -126, 127, 127, 0x80000000ull, 0x007FFFFFull, 0x7F800000ull, 0x7F7FFFFFull, 0x7FC00000ull};
inline constexpr FloatFormat kBinary64{53,
                                       -1022,
                                       1023,
                                       1023,
                                       0x8000000000000000ull,
                                       0x000FFFFFFFFFFFFFull,
                                       0x7FF0000000000000ull,
                                       0x7FEFFFFFFFFFFFFFull,
                                       0x7FF8000000000000ull};

struct FloatResult {
    std::uint64_t bits = 0;
    std::uint32_t flags = 0;
};

// NZCV of a comparison in bits 3..0 (N = 8, Z = 4, C = 2, V = 1).
struct CompareResult {
    std::uint32_t nzcv = 0;
    std::uint32_t flags = 0;
};

inline constexpr std::uint32_t kCompareUnordered = 0x3;
inline constexpr std::uint32_t kCompareEqual = 0x6;
inline constexpr std::uint32_t kCompareLess = 0x8;
inline constexpr std::uint32_t kCompareGreater = 0x2;

// Flips the sign bit; NaNs included.
constexpr std::uint64_t FloatNegate(const FloatFormat& format, std::uint64_t bits) {
    return bits ^ format.sign_mask;
}

FloatResult FloatAdd(const FloatFormat& format, std::uint64_t a, std::uint64_t b, Control control);
FloatResult FloatSubtract(const FloatFormat& format, std::uint64_t a, std::uint64_t b, Control control);
FloatResult FloatMultiply(const FloatFormat& format, std::uint64_t a, std::uint64_t b, Control control);
FloatResult FloatDivide(const FloatFormat& format, std::uint64_t a, std::uint64_t b, Control control);
FloatResult FloatSquareRoot(const FloatFormat& format, std::uint64_t a, Control control);

// Multiply-accumulate family: the product is rounded, then the sum; the flags of both steps are reported.
// negate_product / negate_accumulator flip the sign bits before the addition (NaNs included).
FloatResult FloatMultiplyAdd(const FloatFormat& format, std::uint64_t accumulator, std::uint64_t a, std::uint64_t b,
                             bool negate_accumulator, bool negate_product, Control control);

// The same operations on the general path alone, without the binary32 fast path that the ones above take
// for normal operands with a normal result: the reference that path is checked against.
namespace general {
FloatResult FloatAdd(const FloatFormat& format, std::uint64_t a, std::uint64_t b, Control control);
FloatResult FloatSubtract(const FloatFormat& format, std::uint64_t a, std::uint64_t b, Control control);
FloatResult FloatMultiply(const FloatFormat& format, std::uint64_t a, std::uint64_t b, Control control);
FloatResult FloatMultiplyAdd(const FloatFormat& format, std::uint64_t accumulator, std::uint64_t a, std::uint64_t b,
                             bool negate_accumulator, bool negate_product, Control control);
}  // namespace general

// Never flushes and never raises IDC; unordered raises IOC when signal_on_quiet_nan or a NaN is signalling.
CompareResult FloatCompare(const FloatFormat& format, std::uint64_t a, std::uint64_t b, bool signal_on_quiet_nan);

// 32-bit integer to float, rounded by the mode.
FloatResult FloatFromInt32(const FloatFormat& format, std::uint32_t value, bool is_signed, Control control);

// Float to 32-bit integer towards zero, saturating; only flush_to_zero of the controls is used.
FloatResult FloatToInt32(const FloatFormat& format, std::uint64_t a, bool is_signed, Control control);

FloatResult Binary32ToBinary64(std::uint32_t a, Control control);
FloatResult Binary64ToBinary32(std::uint64_t a, Control control);

}  // namespace wexor::recomp::a32
